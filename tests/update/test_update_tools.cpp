// `hearthkit make-update`, `serve-update` and `update` carry a changed archive from one build
// of the demo to the update folder, where the archive loader then finds it.

#ifdef HK_CLI_PATH

#include "engine/assets/Asset.h"
#include "engine/core/Application.h"
#include "engine/services/Signature.h"
#include "res/AssetBundleMgr.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace hk::test
{
namespace
{
namespace fs = std::filesystem;

using ToolResult = ProcessResult;

// The program path must be the first argument. The vector is taken by value, so a caller can use
// its own list again.
std::vector<std::string> WithTool(std::vector<std::string> args)
{
    args.insert(args.begin(), HK_CLI_PATH);
    return args;
}

// A hearthkit process with its standard output and error on pipes.
class Tool : public ChildProcess
{
public:
    // For a command that keeps running beside the test, such as the server: its first line can be
    // read while it runs, and Stop gives its status and output.
    explicit Tool(const std::vector<std::string>& args) : ChildProcess(WithTool(args)) {}
};

// For commands that end by themselves: waits for the end and returns status, output and error text
// together.
ToolResult RunTool(const std::vector<std::string>& args)
{
    return RunProcess(WithTool(args));
}

// Each test starts from two built packages, "old" and "new", an empty served folder and a data
// folder that does not exist yet.
class UpdateToolsTest : public ::testing::Test
{
protected:
    // Builds both packages with the real pack command. A failed ASSERT here also keeps the test
    // body from running, so no test works on half a package.
    void SetUp() override
    {
        ::setenv("no_proxy", "127.0.0.1", 1);
        ::setenv("NO_PROXY", "127.0.0.1", 1);
        const fs::path demo = HK_DEMO_SOURCE;
        // Two builds of the demo: the new one adds an asset to the BaseRes archive.
        fs::copy(demo / "res", m_dir.path() / "res-old", fs::copy_options::recursive);
        fs::copy(demo / "res", m_dir.path() / "res-new", fs::copy_options::recursive);
        // Written only into the new tree. BaseRes therefore differs between the builds while
        // Normal_cfg is packed from equal files, which is why one changed file is expected later.
        WriteFile(m_dir.path() / "res-new/BaseRes/news.txt", "the changed asset");
        for (const char* build : {"old", "new"})
        {
            const fs::path package = m_dir.path() / build;
            fs::create_directories(package / "StreamingAssets/res");
            fs::copy(demo / "Resources", package / "Resources", fs::copy_options::recursive);
            fs::copy_file(demo / "settings.json", package / "settings.json");
            // The first element spells out std::pair so that the type of the list can be deduced;
            // the second then needs only braces.
            for (const auto& [folder, bundle] :
                 {std::pair{"BaseRes", "baseres.bundle"}, {"Normal_cfg", "normal_cfg.bundle"}})
            {
                // For the old build this packs res-old/BaseRes into
                // old/StreamingAssets/res/baseres.bundle.
                const ToolResult r = RunTool({"pack", (m_dir.path() / ("res-" + std::string(build)) / folder).string(),
                                              (package / "StreamingAssets/res" / bundle).string()});
                ASSERT_EQ(r.status, 0) << r.err;
            }
        }
        // serve-update refuses a folder that does not exist, so it is made before any test starts
        // the server.
        fs::create_directories(m_served);
    }
    // The environment, the application paths and the loaded bundles belong to the whole process.
    // Left as they are, they would reach the next test after this test's temporary folder is gone.
    void TearDown() override
    {
        ::unsetenv("HEARTHKIT_WEBURL");
        engine::Application::SetPaths("", "", "");
        AssetBundleMgr::instance().Reset();
    }

    // The server address is not an argument: the child inherits HEARTHKIT_WEBURL, which the test
    // must set first. Calls within one test share m_data, so a later call sees what an earlier one
    // installed.
    ToolResult Update(const fs::path& package)
    {
        return RunTool({"update", package.string(), "--data-dir", m_data.string(), "--timeout", "30"});
    }

    // Must stay the first member: m_served and m_data are initialised from it, and members are
    // initialised in the order of declaration.
    TempDir m_dir;
    fs::path m_served = m_dir.path() / "served";
    fs::path m_data = m_dir.path() / "data";
};

TEST_F(UpdateToolsTest, AChangedArchiveTravelsFromTheNewBuildToTheUpdateFolder)
{
    // Port 0 lets the system choose a free port, so parallel test runs do not collide. The real
    // port is known only from the line the server prints.
    Tool server({"serve-update", m_served.string(), "--port", "0"});
    // Reading this line also waits for the server, so nothing connects before it listens.
    const std::string listening = server.FirstLine();
    ASSERT_TRUE(listening.starts_with("listening on 127.0.0.1:")) << listening;
    const std::string root = "http://" + listening.substr(std::string("listening on ").size()) + "/";

    const ToolResult made =
        RunTool({"make-update", (m_dir.path() / "old").string(), (m_dir.path() / "new").string(), "--res-version",
                 "1.0.0.1", "--app-version", "1.0.0.0", "--url-base", root, "--out", m_served.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("(1 files,"), std::string::npos) << made.out; // only the changed archive
    // The same builds give the same pack, and the list keeps one pack per resource version.
    const ToolResult again =
        RunTool({"make-update", (m_dir.path() / "old").string(), (m_dir.path() / "new").string(), "--res-version",
                 "1.0.0.1", "--app-version", "1.0.0.0", "--url-base", root, "--out", m_served.string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, made.out);
    const std::string list = ReadFile(m_served / "update_list2.json");
    // The first and the last place of the version are the same only if it stands in the list once;
    // a second pack for it would move rfind further on.
    EXPECT_EQ(list.find("1.0.0.1"), list.rfind("1.0.0.1"));

    ::setenv("HEARTHKIT_WEBURL", root.c_str(), 1);
    // Updates the old package, which lacks news.txt; the new build is reached only through the
    // served pack.
    const ToolResult updated = Update(m_dir.path() / "old");
    ASSERT_EQ(updated.status, 0) << updated.out << updated.err;
    EXPECT_NE(updated.out.find("installing the packs"), std::string::npos) << updated.out;
    EXPECT_NE(updated.out.find("the installed resources are current: res 1.0.0.1"), std::string::npos);
    EXPECT_EQ(ReadFile(m_data / "update/version.txt"), "1.0.0.1");

    // The archive loader now takes BaseRes from the update folder.
    engine::Application::SetPaths((m_dir.path() / "old").string(), (m_dir.path() / "old/StreamingAssets").string(),
                                  m_data.string());
    // Done after SetPaths, so that the manager starts afresh with the new paths and keeps nothing
    // loaded under earlier ones.
    AssetBundleMgr::instance().Reset();
    // news.txt is in no archive of the old package, so loading it at all shows that the archive in
    // the update folder won.
    auto asset = std::dynamic_pointer_cast<engine::TextAsset>(AssetBundleMgr::instance().LoadAsset("BaseRes/news.txt"));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->text(), "the changed asset");

    // A second run finds nothing to do and downloads nothing.
    const ToolResult current = Update(m_dir.path() / "old");
    EXPECT_EQ(current.status, 0) << current.err;
    // The server's error output holds its request log, which is complete only once the server has
    // stopped.
    const ToolResult served = server.Stop();
    EXPECT_EQ(served.status, 0);
    std::size_t packRequests = 0;
    // "GET /update_list2.json" is 22 characters long. A request that starts with it adds 0, any
    // other adds 1, so the sum over both updates is the number of pack downloads.
    for (std::size_t at = served.err.find("GET /"); at != std::string::npos; at = served.err.find("GET /", at + 1))
        packRequests += served.err.compare(at, 22, "GET /update_list2.json") == 0 ? 0 : 1;
    EXPECT_EQ(packRequests, 1u) << served.err;
}

TEST_F(UpdateToolsTest, UpdateReportsApplicationUpdatesAndGivesUpAfterThreeRetries)
{
    Tool server({"serve-update", m_served.string(), "--port", "0"});
    const std::string listening = server.FirstLine();
    const std::string root = "http://" + listening.substr(std::string("listening on ").size()) + "/";
    ASSERT_EQ(RunTool({"make-update", (m_dir.path() / "old").string(), (m_dir.path() / "new").string(), "--res-version",
                       "1.0.0.1", "--app-version", "2.0.0.0", "--url-base", root, "--out", m_served.string(),
                       "--app-url", "https://example.org/app"})
                  .status,
              0);
    ::setenv("HEARTHKIT_WEBURL", root.c_str(), 1);
    // Status 2 sets a required application update apart from success, 0, and from an error, 1.
    const ToolResult forced = Update(m_dir.path() / "old");
    EXPECT_EQ(forced.status, 2) << forced.err;
    EXPECT_NE(forced.out.find("a full application update is required: https://example.org/app"), std::string::npos);

    // The installed application is listed too: the offer is postponed and the run ends current.
    ASSERT_EQ(RunTool({"make-update", (m_dir.path() / "old").string(), (m_dir.path() / "new").string(), "--res-version",
                       "1.0.0.1", "--app-version", "1.0.0.0", "--url-base", root, "--out", m_served.string()})
                  .status,
              0);
    const ToolResult optional = Update(m_dir.path() / "old");
    EXPECT_EQ(optional.status, 0) << optional.err;
    EXPECT_NE(optional.out.find("an optional application update is available: https://example.org/app (postponed)"),
              std::string::npos)
        << optional.out;
    // HEARTHKIT_WEBURL keeps pointing at the port that is closed now, which is what makes the next
    // update fail to connect.
    server.Stop();

    // Nobody answers any more: three retries, then one error line and status 1.
    const ToolResult failed = Update(m_dir.path() / "old");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("retrying (3/3)"), std::string::npos) << failed.out;
    EXPECT_EQ(failed.out.find("retrying (4/3)"), std::string::npos);
    // Code 2 is the failed connection; a refused list gives code 4 instead.
    EXPECT_TRUE(failed.err.starts_with("hearthkit update: cannot connect to the update server (code 2")) << failed.err;
}

TEST_F(UpdateToolsTest, ASignedListTravelsWithItsSignatureAndATamperedOneIsRefused)
{
    const std::string openssl = "/usr/bin/openssl";
    // The key comes from a separate program to show that its PEM format is read; a machine without
    // that program skips the test.
    if (!fs::exists(openssl))
        GTEST_SKIP() << "openssl is not installed";
    // Any Ed25519 key in PEM, as openssl writes it.
    const fs::path key = m_dir.path() / "sign.pem";
    const fs::path publicDer = m_dir.path() / "sign.pub.der";
    ASSERT_EQ(RunProcess({openssl, "genpkey", "-algorithm", "ed25519", "-out", key.string()}).status, 0);
    ASSERT_EQ(
        RunProcess({openssl, "pkey", "-in", key.string(), "-pubout", "-outform", "DER", "-out", publicDer.string()})
            .status,
        0);
    const std::string der = ReadFile(publicDer);
    // The DER form of an Ed25519 public key is a 12-byte header and then the 32 raw key bytes, 44
    // in all. The setting takes only the raw key in Base64, hence the last 32 bytes.
    const std::string publicKey =
        engine::Signature::Base64Encode({reinterpret_cast<const std::uint8_t*>(der.data()) + der.size() - 32, 32});

    Tool server({"serve-update", m_served.string(), "--port", "0"});
    const std::string listening = server.FirstLine();
    const std::string root = "http://" + listening.substr(std::string("listening on ").size()) + "/";
    const std::vector<std::string> make = {"make-update",
                                           (m_dir.path() / "old").string(),
                                           (m_dir.path() / "new").string(),
                                           "--res-version",
                                           "1.0.0.1",
                                           "--app-version",
                                           "1.0.0.0",
                                           "--url-base",
                                           root,
                                           "--out",
                                           m_served.string()};
    // A copy, because the unsigned arguments are needed again at the end of the test.
    std::vector<std::string> signedMake = make;
    signedMake.insert(signedMake.end(), {"--sign-key", key.string()});
    const ToolResult made = RunTool(signedMake);
    ASSERT_EQ(made.status, 0) << made.err;
    // The file holds the 64 raw signature bytes, with no text encoding or line end.
    EXPECT_EQ(fs::file_size(m_served / "update_list2.json.sig"), 64u);

    ::setenv("HEARTHKIT_WEBURL", root.c_str(), 1);
    ::setenv("HEARTHKIT_UPDATELISTPUBLICKEY", publicKey.c_str(), 1);
    const ToolResult updated = Update(m_dir.path() / "old");
    EXPECT_EQ(updated.status, 0) << updated.out << updated.err;
    EXPECT_EQ(ReadFile(m_data / "update/version.txt"), "1.0.0.1");

    // One changed byte of the list: refused before any pack, nothing in the update folder.
    fs::remove_all(m_data);
    // A space after the JSON leaves its meaning unchanged, so only the signature can give the list
    // away. The signature file stays as it was.
    WriteFile(m_served / "update_list2.json", ReadFile(m_served / "update_list2.json") + " ");
    const ToolResult tampered = Update(m_dir.path() / "old");
    ::unsetenv("HEARTHKIT_UPDATELISTPUBLICKEY");
    EXPECT_EQ(tampered.status, 1);
    EXPECT_NE(tampered.err.find("(code 4: HotUpdater: the update list's signature does not match"), std::string::npos)
        << tampered.err;
    // The data folder was removed before this run, so an update folder here could only come from
    // the refused update.
    EXPECT_FALSE(fs::exists(m_data / "update"));

    // A list made without a key loses the signature of the list before it.
    fs::remove_all(m_served / "update_list2.json");
    ASSERT_EQ(RunTool(make).status, 0);
    // An old signature left beside the new list would not match it, and clients with the key set
    // would refuse the list.
    EXPECT_FALSE(fs::exists(m_served / "update_list2.json.sig"));
}

TEST_F(UpdateToolsTest, ToolsRefuseBadInputWithOneLine)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* error;
    };
    const std::string oldDir = (m_dir.path() / "old").string();
    const std::string out = m_served.string();
    // The expected messages also fix the order of the checks. Five rows pass the same folder as
    // old and new, but only the first ends with "no file differs"; bad versions, a plain http
    // address and an unusable key are reported before the builds are compared.
    const std::vector<Case> cases = {
        {{"make-update", oldDir, oldDir, "--res-version", "1.0.0.1", "--app-version", "1.0.0.0", "--url-base",
          "https://cdn.example.org/", "--out", out},
         "no file differs"},
        {{"make-update", oldDir, oldDir, "--res-version", "1.0.x", "--app-version", "1.0.0.0", "--url-base",
          "https://cdn.example.org/", "--out", out},
         "must be versions"},
        {{"make-update", oldDir, oldDir, "--res-version", "1.0.0.1", "--app-version", "1.0.0.0", "--url-base",
          "http://cdn.example.org/", "--out", out},
         "--url-base must be https"},
        // Source folders instead of built packages: raw files, no archive.
        {{"make-update", (m_dir.path() / "res-old").string(), (m_dir.path() / "res-new").string(), "--res-version",
          "1.0.0.1", "--app-version", "1.0.0.0", "--url-base", "https://cdn.example.org/", "--out", out},
         "holds no archives"},
        {{"make-update", oldDir, oldDir, "--res-version", "1.0.0.1", "--app-version", "1.0.0.0", "--url-base",
          "https://cdn.example.org/", "--out", out, "--sign-key", oldDir + "/settings.json"},
         "holds no Ed25519 private key in PEM"},
        {{"serve-update", (m_dir.path() / "missing").string()}, "no such folder"},
        {{"update", (m_dir.path() / "missing").string(), "--data-dir", m_data.string()}, "not a game package folder"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunTool(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // Exactly one line end means one message, without usage text or a second error after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Every refused make-update wrote to this folder's path, and none may leave a list there.
    EXPECT_FALSE(fs::exists(m_served / "update_list2.json"));
}
} // namespace
} // namespace hk::test

#endif
