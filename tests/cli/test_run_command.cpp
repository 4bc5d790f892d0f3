#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace hk
{
namespace
{
namespace fs = std::filesystem;

// Runs hearthkit with `args`; with `stopAfter`, sends SIGTERM after that long.
test::ProcessResult RunHearthkit(std::vector<std::string> args, std::chrono::milliseconds stopAfter = {})
{
    args.insert(args.begin(), HK_CLI_PATH);
    test::ChildProcess process(args);
    EXPECT_TRUE(process.started());
    if (stopAfter.count() == 0)
        return process.Wait();
    std::this_thread::sleep_for(stopAfter);
    return process.Stop();
}

// A copy of the assembled demo package that a test may break.
class RunCommandTest : public testing::Test
{
protected:
    void SetUp() override { FreshPackage(); }
    void FreshPackage()
    {
        m_package = m_dir.path() / "pkg";
        fs::remove_all(m_package);
        fs::copy(HK_DEMO_PACKAGE, m_package, fs::copy_options::recursive);
    }
    std::vector<std::string> Args(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"run", m_package.string(), "--data-dir", (m_dir.path() / "data").string(),
                                         "--unpaced"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    static std::string LastLine(const std::string& text)
    {
        std::string t = text;
        while (!t.empty() && t.back() == '\n')
            t.pop_back();
        return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
    }

    test::TempDir m_dir;
    fs::path m_package;
};

TEST_F(RunCommandTest, ARunLeavesOneGameLogWithItsLines)
{
    test::ProcessResult r = RunHearthkit(Args({"--frames", "30", "--accept-consent", "--strict"}));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<fs::path> logs;
    for (const auto& e : fs::directory_iterator(m_dir.path() / "data" / "gamelog"))
        logs.push_back(e.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].filename().string().starts_with("output_"));
    std::string log = test::ReadFile(logs[0]);
    EXPECT_LT(log.find("Main.Init"), log.find("Main.Start")) << log;
    EXPECT_NE(log.find("Main.Start"), std::string::npos) << log;
}

TEST_F(RunCommandTest, WithoutConsentNothingStarts)
{
    test::ProcessResult r = RunHearthkit(Args({"--frames", "10", "--editor", "--strict"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Main.Init"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(m_dir.path() / "data" / "gamelog")) << "the logger starts with the game";
}

TEST_F(RunCommandTest, StrictRunsFailOnAScriptError)
{
    test::WriteFile(m_package / "Hearthkit" / "Lua" / "Main.lua", "Main = { Init = function() error('no luck') end }");
    test::ProcessResult r = RunHearthkit(Args({"--frames", "10", "--editor", "--accept-consent", "--strict"}));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("no luck"), std::string::npos) << r.err;
}

TEST_F(RunCommandTest, BadPackagesGiveOneClearLineAndStatusOne)
{
    struct Case
    {
        const char* name;
        std::function<void(const fs::path&)> breakIt;
        const char* expected;
    };
    const Case cases[] = {
        {"missing settings", [](const fs::path& p) { fs::remove(p / "settings.json"); }, "settings.json: missing"},
        {"malformed settings",
         [](const fs::path& p) { test::WriteFile(p / "settings.json", "{\"SocketPort\": \"x\"}"); },
         "key 'SocketPort' must be an integer"},
        {"missing scene", [](const fs::path& p) { fs::remove(p / "scene.json"); }, "scene.json: missing"},
        {"no script key",
         [](const fs::path& p) { test::WriteFile(p / "settings.json", R"({"ScriptIv": "sample-demo-iv16"})"); },
         "ScriptKey"},
        {"malformed scene", [](const fs::path& p) { test::WriteFile(p / "scene.json", "{\"objects\": [ {"); },
         "scene.json"},
        {"unknown component",
         [](const fs::path& p)
         { test::WriteFile(p / "scene.json", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})"); },
         "unknown component type 'Nope'"},
        {"bad reference",
         [](const fs::path& p)
         {
             test::WriteFile(p / "scene.json", R"({"objects": [{"name": "A", "components": [{"type": "StartUp",
                 "fields": {"paritcles": ["Nowhere/Else"]}}]}]})");
         },
         "Nowhere/Else"},
    };
    for (const auto& c : cases)
    {
        FreshPackage();
        c.breakIt(m_package);
        test::ProcessResult r = RunHearthkit(Args({"--frames", "3"}));
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        std::string line = LastLine(r.err);
        EXPECT_TRUE(line.starts_with("hearthkit: ")) << c.name << ": " << r.err;
        EXPECT_NE(line.find(c.expected), std::string::npos) << c.name << ": " << line;
    }
}

TEST_F(RunCommandTest, AnUnwritableDataDirectoryStopsTheStart)
{
    test::WriteFile(m_dir.path() / "blocker", "a file, not a folder");
    test::ProcessResult r = RunHearthkit(
        {"run", m_package.string(), "--data-dir", (m_dir.path() / "blocker" / "data").string(), "--frames", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(LastLine(r.err).find("cannot write the data directory"), std::string::npos) << r.err;
}

// The loudest sample of the recording between two times, in 16-bit units.
int Peak(const std::string& wav, double from, double to)
{
    constexpr std::size_t HEADER = 44;
    constexpr double FRAMES_PER_SECOND = 48000;
    const std::size_t frames = (wav.size() - HEADER) / 4;
    const auto first = std::min(frames, static_cast<std::size_t>(from * FRAMES_PER_SECOND));
    const auto last = std::min(frames, static_cast<std::size_t>(to * FRAMES_PER_SECOND));
    int peak = 0;
    for (std::size_t i = first * 2; i < last * 2; ++i)
    {
        const auto lo = static_cast<unsigned char>(wav[HEADER + 2 * i]);
        const auto hi = static_cast<unsigned char>(wav[HEADER + 2 * i + 1]);
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(lo | (hi << 8)))));
    }
    return peak;
}

TEST_F(RunCommandTest, AudioOutRecordsTheRunsSoundAndSilence)
{
    const fs::path wavPath = m_dir.path() / "run.wav";
    test::ProcessResult r = RunHearthkit(Args({"--seconds", "3", "--accept-consent", "--strict", "--audio-out", wavPath.string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(wavPath, std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // Three seconds of frames, 48 kHz stereo 16-bit.
    EXPECT_NEAR(static_cast<double>(wav.size() - 44) / (48000 * 4), 3.0, 0.05);
    // The demo's two seconds of music from its start, the click of its button at one second,
    // then nothing.
    EXPECT_GT(Peak(wav, 0.2, 1.8), 3000);
    EXPECT_EQ(Peak(wav, 2.3, 3.0), 0);
    // The same press played the spark effect.
    for (const auto& e : fs::directory_iterator(m_dir.path() / "data" / "gamelog"))
        EXPECT_NE(test::ReadFile(e.path()).find("effect button: Spark(Clone)"), std::string::npos);
}

TEST_F(RunCommandTest, AnUnwritableAudioOutStopsTheStart)
{
    test::ProcessResult r = RunHearthkit(
        Args({"--frames", "5", "--accept-consent", "--audio-out", (m_dir.path() / "none" / "run.wav").string()}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(LastLine(r.err).find("--audio-out: cannot write"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(m_dir.path() / "data" / "gamelog"));
}

TEST_F(RunCommandTest, SigtermEndsTheRunNormally)
{
    test::ProcessResult r = RunHearthkit(Args({"--seconds", "100000"}), std::chrono::milliseconds(300));
    EXPECT_EQ(r.status, 0) << r.err;
}

// The width and height in a PNG file's header, or zeros.
std::pair<int, int> PngSize(const fs::path& file)
{
    const std::string bytes = fs::exists(file) ? test::ReadFile(file) : std::string();
    if (bytes.size() < 24 || !bytes.starts_with("\x89PNG"))
        return {0, 0};
    auto word = [&](std::size_t at)
    {
        int v = 0;
        for (std::size_t i = at; i < at + 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(bytes[i]);
        return v;
    };
    return {word(16), word(20)};
}

// Sets an environment variable (or removes it, for null) for one scope.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST_F(RunCommandTest, ScreenshotsAreWrittenAfterTheirFramesAtTheScreensSize)
{
    const fs::path a = m_dir.path() / "a.png";
    const fs::path b = m_dir.path() / "b.png";
    test::ProcessResult r = RunHearthkit(Args(
        {"--frames", "5", "--size", "320x200", "--screenshot", "2:" + a.string(), "--screenshot", "4:" + b.string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PngSize(a), (std::pair{320, 200}));
    EXPECT_EQ(PngSize(b), (std::pair{320, 200}));
}

TEST_F(RunCommandTest, WindowRunsOnTheDummyDriver)
{
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    const fs::path shot = m_dir.path() / "w.png";
    test::ProcessResult r =
        RunHearthkit(Args({"--window", "--size", "200x100", "--frames", "4", "--screenshot", "3:" + shot.string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PngSize(shot), (std::pair{200, 100}));
}

TEST_F(RunCommandTest, BadPresentationOptionsStopTheStartWithOneLine)
{
    const std::string missingDir = (m_dir.path() / "no" / "such" / "shot.png").string();
    const struct
    {
        std::vector<std::string> options;
        const char* expected;
    } cases[] = {
        {{"--size", "640"}, "--size '640'"},
        {{"--size", "0x480"}, "--size '0x480'"},
        {{"--size", "9000x10"}, "--size '9000x10'"},
        {{"--screenshot", "x:shot.png"}, "--screenshot 'x:shot.png'"},
        {{"--screenshot", "0:shot.png"}, "--screenshot '0:shot.png'"},
        {{"--screenshot", "3:" + missingDir}, "cannot write"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--frames", "3"});
        test::ProcessResult r = RunHearthkit(Args(options));
        EXPECT_EQ(r.status, 1) << c.expected << ": " << r.err;
        EXPECT_NE(LastLine(r.err).find(c.expected), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(m_dir.path() / "data" / "gamelog")) << c.expected << ": started anyway";
    }
}

TEST_F(RunCommandTest, AWindowWithoutADisplayIsAnError)
{
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    ScopedEnv x11("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    test::ProcessResult r = RunHearthkit(Args({"--window", "--frames", "3"}));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(LastLine(r.err).find("no display"), std::string::npos) << r.err;
}

TEST_F(RunCommandTest, UnknownOptionsAreRefused)
{
    test::ProcessResult r = RunHearthkit({"run", m_package.string(), "--platform", "amiga"});
    EXPECT_NE(r.status, 0);
}
} // namespace
} // namespace hk
