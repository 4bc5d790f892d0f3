// `hearthkit new` makes a package that builds and runs; `hearthkit dev` runs a package source
// and reloads an edited script in the running game.

#include "CliTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hk
{
namespace
{
namespace fs = std::filesystem;

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

class NewPackageTest : public testing::Test
{
protected:
    fs::path New(const std::string& name)
    {
        test::ProcessResult r = test::RunHearthkit({"new", name, "--dir", m_dir.path().string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return m_dir.path() / name;
    }

    test::TempDir m_dir;
};

TEST_F(NewPackageTest, ANewPackageBuildsAndRuns)
{
    const fs::path package = New("demo2");
    ASSERT_EQ(test::RunProcess({"/usr/bin/make", "-C", package.string()}).status, 0);
    for (const char* archive : {"normal_cfg.bundle", "baseres.bundle", "lua.bundle"})
        EXPECT_TRUE(fs::is_regular_file(package / "StreamingAssets/res" / archive)) << archive;
    EXPECT_EQ(test::RunHearthkit({"check", package.string()}).status, 0);

    // As `make run` runs it: in device mode, through the hot update against the dev servers.
    test::ProcessResult r = test::RunHearthkit({"dev", package.string(), "--device", "--headless", "--frames", "70",
                                                "--data-dir", (m_dir.path() / "data").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The localised label, the table and the tick all reached the log.
    for (const char* line : {"Main.Init: ", "Meadow, 3 enemies", "Main.Start", "Main.Tick: 60 frames"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    // Every table, template and object a service looks for is there: the only error-level lines
    // are the hot update's progress lines, which it writes at that level.
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.starts_with("[Error]"))
        {
            EXPECT_TRUE(line == "[Error] 没有任何更新" || line == "[Error] 更新进度条") << line;
        }
    }
}

TEST_F(NewPackageTest, EachPackageHasItsOwnKeysAndAPrivateKeyOnlyItsOwnerReads)
{
    const fs::path a = New("first");
    const fs::path b = New("second");
    const nlohmann::json sa = nlohmann::json::parse(test::ReadFile(a / "settings.json"));
    const nlohmann::json sb = nlohmann::json::parse(test::ReadFile(b / "settings.json"));
    for (const char* key : {"ScriptKey", "PacketUnwrapKey", "PacketPublicKey", "LuaSecretKey"})
    {
        ASSERT_TRUE(sa.contains(key) && sb.contains(key)) << key;
        EXPECT_NE(sa[key], sb[key]) << key;
    }
    for (const char* key : {"server-private-key.pem", "server-private-key.pem.sign.pem"})
    {
        struct stat st
        {
        };
        ASSERT_EQ(::stat((a / key).c_str(), &st), 0) << key;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << key;
    }
}

TEST_F(NewPackageTest, BadNamesAndTakenFoldersWriteNothing)
{
    for (const char* name : {"../escape", "has space", "", "9lives"})
        EXPECT_EQ(test::RunHearthkit({"new", name, "--dir", m_dir.path().string()}).status, 2) << name;
    fs::create_directory(m_dir.path() / "taken");
    EXPECT_EQ(test::RunHearthkit({"new", "taken", "--dir", m_dir.path().string()}).status, 1);
    EXPECT_TRUE(fs::is_empty(m_dir.path() / "taken"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "no half-written package is left behind";
}

TEST_F(NewPackageTest, DevReloadsAnEditedScriptWhileTheGameRunsAndKeepsItsState)
{
    const fs::path package = New("live");
    const fs::path main = package / "Hearthkit/Lua/Main.lua";
    const std::string original = test::ReadFile(main);
    test::ChildProcess dev(
        {HK_CLI_PATH, "dev", package.string(), "--headless", "--data-dir", (m_dir.path() / "data").string()});
    ASSERT_TRUE(dev.started());
    ASSERT_TRUE(dev.WaitForOutput("Main.Tick: 60 frames"));

    // The edited file runs again in the same state: Main and its frame count stay.
    const std::string report = "\nMain.reloads = (Main.reloads or 0) + 1\n"
                               "Util.Log(\"reload \" .. Main.reloads .. \" after \" .. Main.frames .. \" frames\")\n";
    test::WriteFile(main, original + report);
    // The script's own line comes first, then the host's line for the reload.
    ASSERT_TRUE(dev.WaitForOutput("reload 1 after "));
    ASSERT_TRUE(dev.WaitForOutput("Reload: Main.lua"));

    // A syntax error is shown, and the game goes on with the last good scripts.
    test::WriteFile(main, original + "\nfunction Main.Broken(\n");
    ASSERT_TRUE(dev.WaitForOutput("Main.lua was not reloaded"));
    ASSERT_TRUE(dev.WaitForOutput("Main.Tick: "));
    test::WriteFile(main, original + report);
    ASSERT_TRUE(dev.WaitForOutput("reload 2 after "));

    dev.Signal(SIGINT);
    test::ProcessResult r = dev.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    std::smatch reloads;
    const std::string all = r.err;
    ASSERT_TRUE(std::regex_search(all, reloads, std::regex(R"(reload 1 after (\d+) frames)")));
    EXPECT_GT(std::stoi(reloads[1]), 0) << "the frame count survived the reload";
    std::smatch ports;
    ASSERT_TRUE(std::regex_search(
        all, ports, std::regex(R"(game server on 127\.0\.0\.1:(\d+), update server on 127\.0\.0\.1:(\d+))")));
    EXPECT_FALSE(Accepts(std::stoi(ports[1]))) << "the game server ended with dev";
    EXPECT_FALSE(Accepts(std::stoi(ports[2]))) << "the update server ended with dev";
}

TEST(DevCommand, ASourceWithoutScriptsIsAUsageError)
{
    test::TempDir dir;
    test::ProcessResult r = test::RunHearthkit({"dev", dir.path().string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("SOURCE"), std::string::npos) << r.err;
}
} // namespace
} // namespace hk
