/*
 * Runs the `hearthkit` program as a child process and judges it by its exit status, its standard
 * error and the files it leaves: game logs, recordings and screenshots. A typical test alters a
 * private copy of the demo package, builds a command line with Args, starts it through
 * RunHearthkit and then reads the results. The update server's address and the SDL driver names
 * reach the child through the environment, so they must be set before it starts. Status 0 is a
 * normal end, 1 a start or pointer option that was refused, and 3 a failure that counts under
 * --strict. Small readers for WAV, PNG and raw float bytes let the tests measure sound and
 * pictures directly.
 */
#include "UpdateTestSupport.h"
#include "engine/assets/Texture2D.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

namespace hk
{
namespace
{
namespace fs = std::filesystem;

// Runs hearthkit with `args`; with `stopWhenRunning`, sends SIGTERM once the run's ready line
// is out.
test::ProcessResult RunHearthkit(std::vector<std::string> args, bool stopWhenRunning = false)
{
    // The program's path goes first, where a process expects its own name. `args` is taken by
    // value, so the caller's list stays as it was.
    args.insert(args.begin(), HK_CLI_PATH);
    test::ChildProcess process(args);
    EXPECT_TRUE(process.started());
    if (!stopWhenRunning)
        return process.Wait();
    // Waiting for this line before stopping makes the signal arrive in a running game and not
    // halfway through its start.
    const std::string ready = process.FirstLine();
    EXPECT_TRUE(ready.starts_with("running ")) << ready;
    return process.Stop();
}

// A copy of the assembled demo package that a test may break, and an update server on loopback
// that has nothing to update (the runs inherit its address).
class RunCommandTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FreshPackage();
        // An empty JSON list: the update check gets a valid answer that names no update. A test
        // that wants one replaces this entry with its own.
        m_updateServer.Put("/update_list2.json", "[]");
        ::setenv("HEARTHKIT_WEBURL", m_updateServer.Url("/").c_str(), 1);
        ::setenv("no_proxy", "127.0.0.1", 1);
    }
    // The variable belongs to the whole test process, so left in place it would point later tests
    // at a server that has ended with this fixture.
    void TearDown() override { ::unsetenv("HEARTHKIT_WEBURL"); }
    // Deletes before copying, so files a test added or broke are gone afterwards. The data
    // directory lies beside the package, not in it, and so survives from one call to the next.
    void FreshPackage()
    {
        m_package = m_dir.path() / "pkg";
        fs::remove_all(m_package);
        fs::copy(HK_DEMO_PACKAGE, m_package, fs::copy_options::recursive);
    }
    // The common command line, with `extra` placed after it. It includes --unpaced, so a test that
    // depends on real time writes its own list or erases that option.
    std::vector<std::string> Args(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"run", m_package.string(), "--data-dir", (m_dir.path() / "data").string(),
                                         "--unpaced"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // Drops trailing newlines first, or the last line would come out empty: "a\nb\n\n" becomes
    // "a\nb" and gives "b". Text without a newline is returned whole.
    static std::string LastLine(const std::string& text)
    {
        std::string t = text;
        while (!t.empty() && t.back() == '\n')
            t.pop_back();
        return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
    }

    test::TempDir m_dir;
    fs::path m_package;
    test::FaultServer m_updateServer;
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
    // A missing Main.Init makes the left side npos and fails this. A missing Main.Start makes the
    // right side npos and would pass, which is why the next line looks for it separately.
    EXPECT_LT(log.find("Main.Init"), log.find("Main.Start")) << log;
    EXPECT_NE(log.find("Main.Start"), std::string::npos) << log;
}

TEST_F(RunCommandTest, AServedUpdateIsInstalledAndTheGameStartsWithIt)
{
    const fs::path served = m_dir.path() / "served";
    // The URL base given here must match the paths the files are served under below, because the
    // update list is made before the server holds anything but its empty list.
    test::ProcessResult made =
        RunHearthkit({"make-update", HK_DEMO_PACKAGE, HK_DEMO_UPDATE, "--res-version", "1.0.0.1", "--app-version",
                      "1.0.0.0", "--url-base", m_updateServer.Url("/packs"), "--out", served.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const auto& e : fs::directory_iterator(served))
    {
        const std::string name = e.path().filename().string();
        // The list goes to the root, where it replaces the fixture's empty one; the other files go
        // under /packs, as --url-base announced.
        m_updateServer.Put(name == "update_list2.json" ? "/" + name : "/packs/" + name, test::ReadFile(e.path()));
    }

    // Paced frames: the download runs on the wall clock, which unpaced frames would outrun.
    test::ProcessResult r = RunHearthkit({"run", m_package.string(), "--data-dir", (m_dir.path() / "data").string(),
                                          "--seconds", "2", "--accept-consent", "--strict"});
    ASSERT_EQ(r.status, 0) << r.err;
    // An exact comparison: the file holds the version alone, without a newline at its end.
    EXPECT_EQ(test::ReadFile(m_dir.path() / "data" / "update" / "version.txt"), "1.0.0.1");
    const std::size_t installed = r.err.find("更新本地缓存版本号：1.0.0.1");
    const std::size_t greeted = r.err.find("Main.Init: Hello again, player!");
    // Both positions are checked before they are compared, since npos is the largest value and
    // would distort the order.
    ASSERT_NE(installed, std::string::npos) << r.err;
    ASSERT_NE(greeted, std::string::npos) << "the game runs the updated script: " << r.err;
    EXPECT_LT(installed, greeted);
}

TEST_F(RunCommandTest, WithoutConsentNothingStarts)
{
    // No --accept-consent here. Status 0 shows that waiting for consent is no failure, even in a
    // strict run.
    test::ProcessResult r = RunHearthkit(Args({"--frames", "10", "--editor", "--strict"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Main.Init"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(m_dir.path() / "data" / "gamelog")) << "the logger starts with the game";
    // The run says once why nothing happens, and how to go on.
    const std::string notice = "waiting on the consent screen: run with --accept-consent to agree";
    const auto at = r.err.find(notice);
    EXPECT_NE(at, std::string::npos) << r.err;
    // Searching again from one character past the first hit proves that the notice is not repeated
    // over the ten frames.
    EXPECT_EQ(r.err.find(notice, at + 1), std::string::npos) << r.err;
}

TEST_F(RunCommandTest, StrictRunsFailOnAScriptError)
{
    // Main.lua is changed as a loose file, and the run gets --editor. The tests that remove a
    // packed archive leave that option out.
    test::WriteFile(m_package / "Hearthkit" / "Lua" / "Main.lua", "Main = { Init = function() error('no luck') end }");
    test::ProcessResult r = RunHearthkit(Args({"--frames", "10", "--editor", "--accept-consent", "--strict"}));
    // Status 3 sets a script failure in a strict run apart from the status 1 of a package that
    // cannot start.
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("no luck"), std::string::npos) << r.err;
}

TEST_F(RunCommandTest, BadPackagesGiveOneClearLineAndStatusOne)
{
    struct Case
    {
        const char* name;
        // Receives the root of a fresh copy and damages it in one way, so the message can be
        // traced to that one cause.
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
        // Restored before each case; otherwise the damage would add up and a later case could stop
        // on an earlier one's fault.
        FreshPackage();
        c.breakIt(m_package);
        test::ProcessResult r = RunHearthkit(Args({"--frames", "3"}));
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        // The reason must be the last thing printed, so other log lines may come before it but
        // none after.
        std::string line = LastLine(r.err);
        EXPECT_TRUE(line.starts_with("hearthkit: ")) << c.name << ": " << r.err;
        EXPECT_NE(line.find(c.expected), std::string::npos) << c.name << ": " << line;
    }
}

TEST_F(RunCommandTest, AnUnwritableDataDirectoryStopsTheStart)
{
    // A folder cannot be made beneath a regular file, whoever runs the test. Permission bits would
    // not do, as they do not hold back root.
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
    // A frame is two 16-bit samples, 4 bytes. The subtraction is unsigned, so the caller must pass
    // at least the 44 header bytes.
    const std::size_t frames = (wav.size() - HEADER) / 4;
    // Both ends are clamped to the recorded length, so a time past the end shortens the range
    // instead of reading beyond the data. If nothing is left, the peak is 0.
    const auto first = std::min(frames, static_cast<std::size_t>(from * FRAMES_PER_SECOND));
    const auto last = std::min(frames, static_cast<std::size_t>(to * FRAMES_PER_SECOND));
    int peak = 0;
    // Counts samples of both channels, two per frame. From 0.2 seconds, the first frame is 9600,
    // the first sample 19200 and its first byte 44 + 38400.
    for (std::size_t i = first * 2; i < last * 2; ++i)
    {
        const auto lo = static_cast<unsigned char>(wav[HEADER + 2 * i]);
        const auto hi = static_cast<unsigned char>(wav[HEADER + 2 * i + 1]);
        // The cast to 16 bits restores the sign: bytes FF FF give 65535, then -1, so a peak of 1.
        // Widening to int before abs leaves room for 32768, the magnitude of the lowest sample.
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(lo | (hi << 8)))));
    }
    return peak;
}

TEST_F(RunCommandTest, AudioOutRecordsTheRunsSoundAndSilence)
{
    const fs::path wavPath = m_dir.path() / "run.wav";
    test::ProcessResult r =
        RunHearthkit(Args({"--seconds", "3", "--accept-consent", "--strict", "--audio-out", wavPath.string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(wavPath, std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Has to stop the test on failure, because the size arithmetic here and in Peak relies on a
    // complete header.
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // Three seconds of frames, 48 kHz stereo 16-bit.
    EXPECT_NEAR(static_cast<double>(wav.size() - 44) / (48000 * 4), 3.0, 0.05);
    // The demo's two seconds of music from its start, the click of its button at one second,
    // then nothing.
    EXPECT_GT(Peak(wav, 0.2, 1.8), 3000);
    // Exact zero, not merely quiet. Starting at 2.3 seconds leaves a margin after the two seconds
    // of music.
    EXPECT_EQ(Peak(wav, 2.3, 3.0), 0);
    // The same press played the spark effect.
    for (const auto& e : fs::directory_iterator(m_dir.path() / "data" / "gamelog"))
        EXPECT_NE(test::ReadFile(e.path()).find("effect button: Spark(Clone)"), std::string::npos);
}

TEST_F(RunCommandTest, AnUnwritableAudioOutStopsTheStart)
{
    // The folder `none` does not exist, so the recording cannot be created in it.
    test::ProcessResult r = RunHearthkit(
        Args({"--frames", "5", "--accept-consent", "--audio-out", (m_dir.path() / "none" / "run.wav").string()}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(LastLine(r.err).find("--audio-out: cannot write"), std::string::npos) << r.err;
    // No game log means the option was refused before the game began, not when the recording was
    // due to be saved.
    EXPECT_FALSE(fs::exists(m_dir.path() / "data" / "gamelog"));
}

TEST_F(RunCommandTest, SigtermEndsTheRunNormally)
{
    // The limit is far too long to be reached in a test, so a prompt end with status 0 can come
    // only from the signal.
    test::ProcessResult r = RunHearthkit(Args({"--seconds", "100000", "--accept-consent"}), true);
    EXPECT_EQ(r.status, 0) << r.err;
    // As the end of --frames: the behaviours' quit callbacks run, the quit guard is not asked.
    EXPECT_NE(r.err.find("run: ended by signal 15"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("AppQuitLogic.Defend"), std::string::npos) << r.err;
}

// A package that cannot start says why, one line per missing piece; a strict run also fails
// on what only the scripts' start lacks.
TEST_F(RunCommandTest, MissingPiecesOfThePackageFailTheRun)
{
    const std::string mainLua = "Hearthkit/Lua/Main.lua";
    struct Case
    {
        const char* name;
        std::function<void(const fs::path&)> breakIt;
        // Added after the common options. Cases that damage loose scripts need --editor; those
        // that remove an archive run without it.
        std::vector<std::string> options;
        int status;
        const char* expected;
    };
    // Two of the lambdas capture mainLua by reference, which holds because they run while it is
    // still in scope.
    const Case cases[] = {
        {"no configuration archive",
         [](const fs::path& p) { fs::remove(p / "StreamingAssets/res/normal_cfg.bundle"); },
         {},
         1,
         "hearthkit: normal_cfg.bundle: missing"},
        {"no script archive",
         [](const fs::path& p) { fs::remove(p / "StreamingAssets/res/lua.bundle"); },
         {},
         1,
         "hearthkit: lua.bundle: missing"},
        {"no file list",
         [](const fs::path& p) { fs::remove(p / "Hearthkit/Lua/LuaFileList.lua"); },
         {"--editor"},
         1,
         "hearthkit: LuaFileList.lua: missing"},
        {"no Main.Start",
         [&](const fs::path& p) { test::WriteFile(p / mainLua, "Main = { Init = function() end }"); },
         {"--editor"},
         1,
         "hearthkit: Main.Start: no such Lua function"},
        {"no Main.Init, strict",
         [&](const fs::path& p) { test::WriteFile(p / mainLua, "Main = { Start = function() end }"); },
         {"--editor", "--strict"},
         3,
         "hearthkit: Main.Init: no such Lua function (--strict)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FreshPackage();
        c.breakIt(m_package);
        std::vector<std::string> options = {"--frames", "30", "--accept-consent"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        test::ProcessResult r = RunHearthkit(Args(options));
        EXPECT_EQ(r.status, c.status) << r.err;
        // Searches the whole output and not just the last line, since further missing pieces may
        // be reported after the expected one.
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    }
    // A configuration table that does not load fails a strict run only.
    FreshPackage();
    // The package holds these tables only in packed form, so the test copies the source folder,
    // damages one table and packs the folder again.
    const fs::path tables = m_dir.path() / "Normal_cfg";
    fs::remove_all(tables);
    fs::copy(HK_DEMO_SOURCE "/res/Normal_cfg", tables, fs::copy_options::recursive);
    // Cut off inside an attribute, so the XML cannot be parsed. The file is still there and gets
    // packed, which separates a failed load from a missing table.
    test::WriteFile(tables / "audioConfig.xml", "<root><item id=");
    ASSERT_EQ(
        RunHearthkit({"pack", tables.string(), (m_package / "StreamingAssets/res/normal_cfg.bundle").string()}).status,
        0);
    test::ProcessResult strict = RunHearthkit(Args({"--frames", "30", "--accept-consent", "--strict"}));
    EXPECT_EQ(strict.status, 3) << strict.err;
    EXPECT_NE(strict.err.find("hearthkit: configuration table audioConfig: failed to load (--strict)"),
              std::string::npos)
        << strict.err;
    // The same package as in the strict run above, so the changed status is due to the option
    // alone.
    EXPECT_EQ(RunHearthkit(Args({"--frames", "30", "--accept-consent"})).status, 0);

    // Without --strict a missing Main.Init is only logged.
    FreshPackage();
    // Same damage as the strict Main.Init case, which ended with status 3.
    test::WriteFile(m_package / mainLua, "Main = { Start = function() end }");
    EXPECT_EQ(RunHearthkit(Args({"--frames", "30", "--accept-consent", "--editor"})).status, 0);
}

TEST_F(RunCommandTest, AClickOnTheAgreeButtonStartsTheGameAsAcceptingDoes)
{
    // PATH@FRAME presses the button at frame 2. --accept-consent is left out on purpose: with it,
    // the game would start whether or not the click worked.
    test::ProcessResult r = RunHearthkit(Args({"--frames", "30", "--click", "PrivacyPanel/AgreeButton@2", "--strict"}));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(m_dir.path() / "data" / "gamelog")) << r.err;
    // Takes the first entry of the folder, which suffices because the test makes a single run and
    // a run leaves one log.
    std::string log = test::ReadFile(fs::directory_iterator(m_dir.path() / "data" / "gamelog")->path());
    EXPECT_LT(log.find("Main.Init"), log.find("Main.Start")) << log;
    EXPECT_NE(log.find("Main.Start"), std::string::npos) << log;
}

// Finds the scene object `name` anywhere in a scene file's object tree.
nlohmann::json* FindObject(nlohmann::json& objects, const std::string& name)
{
    // Depth first, an object before its children, and the first match wins. The result points into
    // the tree, so edits through it change the scene; resizing an array that holds the object
    // would invalidate it.
    for (auto& o : objects)
    {
        // The default covers objects without a name, which then match only an empty `name`.
        if (o.value("name", "") == name)
            return &o;
        if (o.contains("children"))
            if (nlohmann::json* found = FindObject(o["children"], name))
                return found;
    }
    return nullptr;
}

TEST_F(RunCommandTest, ATapOnTheAgreeButtonStartsTheGame)
{
    // The consent screen's canvas with the agree button moved to its lower-left part, at screen
    // rows 520..620 from the top of 720.
    nlohmann::json scene = nlohmann::json::parse(test::ReadFile(m_package / "scene.json"));
    nlohmann::json* panel = FindObject(scene["objects"], "PrivacyPanel");
    nlohmann::json* agree = FindObject(scene["objects"], "AgreeButton");
    ASSERT_TRUE(panel && agree);
    // A root canvas covers the screen.
    auto& components = (*panel)["components"];
    // Adds a canvas only when there is none. Growing this array leaves `agree` valid, because
    // FindObject descends through "children" and never into "components".
    if (std::none_of(components.begin(), components.end(), [](const auto& c) { return c["type"] == "Canvas"; }))
        components.push_back({{"type", "Canvas"}});
    (*agree)["transform"] = {
        {"type", "RectTransform"},        {"anchorMin", {0, 0}},    {"anchorMax", {0, 0}}, {"pivot", {0, 0}},
        {"anchoredPosition", {100, 100}}, {"sizeDelta", {200, 100}}};
    // With anchors and pivot at the lower left, the button covers x 100 to 300 and y 100 to 200
    // counted from the bottom, so rows 520 to 620 from the top of a 720-row screen.
    test::WriteFile(m_package / "scene.json", scene.dump());

    // (900, 100) lies outside the button both ways. This run comes first, while the shared data
    // directory has no log that could hide a wrong start.
    test::ProcessResult missed = RunHearthkit(Args({"--frames", "20", "--tap", "900,100@2"}));
    ASSERT_EQ(missed.status, 0) << missed.err;
    EXPECT_FALSE(fs::exists(m_dir.path() / "data" / "gamelog")) << "a tap beside the button agrees to nothing";

    // Tap rows count from the top: 570 is 720 - 570 = 150 from the bottom, inside 100 to 200, and
    // x 150 is inside 100 to 300.
    test::ProcessResult r = RunHearthkit(Args({"--frames", "30", "--tap", "150,570@2", "--strict"}));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(m_dir.path() / "data" / "gamelog")) << r.err;
    std::string log = test::ReadFile(fs::directory_iterator(m_dir.path() / "data" / "gamelog")->path());
    EXPECT_NE(log.find("Main.Start"), std::string::npos) << log;
}

TEST_F(RunCommandTest, PointerOptionsThatCannotBeFollowedEndTheRunWithStatusOne)
{
    struct Case
    {
        std::vector<std::string> options;
        const char* expected;
    };
    // Two kinds of failure: a well-formed option whose target is not there at its frame, and text
    // that does not parse. Frame 0 is among the latter, so frames count from 1.
    const Case cases[] = {
        // The consent screen is gone once agreed: its button no longer exists at frame 5.
        {{"--click", "PrivacyPanel/AgreeButton@2", "--click", "PrivacyPanel/AgreeButton@5"},
         "--click PrivacyPanel/AgreeButton@5: no active object at that path"},
        {{"--click", "Nowhere/Button@1"}, "--click Nowhere/Button@1: no active object at that path"},
        {{"--click", "PrivacyPanel/AgreeButton"}, "expected PATH@FRAME"},
        {{"--tap", "10;20@3"}, "expected X,Y@FRAME"},
        {{"--tap", "10,20@0"}, "expected X,Y@FRAME"},
    };
    for (const Case& c : cases)
    {
        // Ten frames, so the latest pointer event in the table, at frame 5, falls within the run.
        std::vector<std::string> extra = {"--frames", "10"};
        extra.insert(extra.end(), c.options.begin(), c.options.end());
        test::ProcessResult r = RunHearthkit(Args(extra));
        EXPECT_EQ(r.status, 1) << c.expected << ": " << r.err;
        EXPECT_NE(LastLine(r.err).find(c.expected), std::string::npos) << r.err;
    }
    // Taps anywhere, on the screen or off it, are no error.
    test::ProcessResult r = RunHearthkit(Args({"--frames", "5", "--tap", "10,20@1", "--tap", "-5,99999@2"}));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(RunCommandTest, SendMessageDeliversARewardToTheAdvertisementTheDemoShowed)
{
    // The demo presses its ad button after two seconds (frame 120 unpaced); the reward comes at
    // frame 200, as the Android side would send it. A guest sign-in is sent the same way.
    test::ProcessResult r = RunHearthkit(
        Args({"--frames", "240", "--accept-consent", "--strict", "--send-message", "AdsManager.OnReward@200",
              "--send-message", "TapTapLogin.onClickLocal@30", "--send-message", "Nobody.OnReward:x@10"}));
    // Status 0 under --strict also shows that the message to the unknown object Nobody is reported
    // without counting as an error.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t shown = r.err.find("android: com.marrow.kelt.ShowAds#1.Show(\"946363241\")");
    const std::size_t rewarded = r.err.find("ads: reward 1");
    ASSERT_NE(shown, std::string::npos) << r.err;
    ASSERT_NE(rewarded, std::string::npos) << r.err;
    // The reward must follow the advertisement it belongs to; a message delivered too early would
    // turn the order round.
    EXPECT_LT(shown, rewarded);
    EXPECT_NE(r.err.find("SendMessage OnReward: no object 'Nobody'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("code: 500 error Message: desktop: the player may play"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("sampleDemoClientToken"), std::string::npos) << "the client token is never logged";
}

TEST_F(RunCommandTest, AMalformedSendMessageStopsTheStart)
{
    // In turn: no frame, frame zero, no method, an empty object name, an empty method name, and a
    // stray letter after the frame number.
    for (const char* bad : {"AdsManager.OnReward", "AdsManager.OnReward@0", "AdsManager@5", ".OnReward@5",
                            "AdsManager.@5", "AdsManager.OnReward@5x"})
    {
        test::ProcessResult r = RunHearthkit(Args({"--frames", "5", "--send-message", bad}));
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_NE(LastLine(r.err).find("expected OBJECT.METHOD[:ARG]@FRAME"), std::string::npos) << bad << r.err;
    }
}

// The width and height in a PNG file's header, or zeros.
std::pair<int, int> PngSize(const fs::path& file)
{
    // A missing file is read as empty and so gives zeros. The caller's size comparison then fails
    // with readable numbers instead of an exception.
    const std::string bytes = fs::exists(file) ? test::ReadFile(file) : std::string();
    // The size ends at byte 24: 8 bytes of signature, 8 for the first chunk's length and type,
    // then 4 each for width and height.
    if (bytes.size() < 24 || !bytes.starts_with("\x89PNG"))
        return {0, 0};
    // PNG stores numbers with the high byte first. Bytes 00 00 01 40 give 1 * 256 + 64 = 320. The
    // cast to unsigned char keeps bytes from 80 up from turning negative.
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
    // Keeps the pointer and not a copy of the name, so `name` must outlive the object; string
    // literals do.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // Copied into a string before the change, because setenv and unsetenv may invalidate what
        // getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // The optional tells a variable that was unset from one that was set but empty, so both come
    // back as they were.
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    // A copy would restore the variable a second time, possibly after someone else had changed it.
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
    // Each request is FRAME:PATH, and the option may be repeated. The size differs from the
    // 720-row default, so the pictures prove that --size took effect.
    test::ProcessResult r = RunHearthkit(Args(
        {"--frames", "5", "--size", "320x200", "--screenshot", "2:" + a.string(), "--screenshot", "4:" + b.string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PngSize(a), (std::pair{320, 200}));
    EXPECT_EQ(PngSize(b), (std::pair{320, 200}));
}

TEST_F(RunCommandTest, WindowRunsOnTheDummyDriver)
{
    // Must come before the run, as the child takes over the environment when it starts. The dummy
    // driver opens a window without a display.
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    const fs::path shot = m_dir.path() / "w.png";
    test::ProcessResult r =
        RunHearthkit(Args({"--window", "--size", "200x100", "--frames", "4", "--screenshot", "3:" + shot.string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PngSize(shot), (std::pair{200, 100}));
}

// The largest magnitude among raw 32-bit float samples, as SDL's disk audio driver writes them.
float RawFloatPeak(const fs::path& file)
{
    const std::string bytes = fs::exists(file) ? test::ReadFile(file) : std::string();
    float peak = 0.0f;
    // Stops before an incomplete sample at the end of the file. An empty or missing file gives a
    // peak of 0.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        float sample = 0.0f;
        // Copies the bytes because the string's buffer is not a float array; reading it through a
        // cast pointer would be undefined behaviour.
        std::memcpy(&sample, bytes.data() + at, 4);
        peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}

TEST_F(RunCommandTest, AWindowRunPlaysOnTheSoundDeviceUnlessItsSoundIsRecorded)
{
    // SDL's disk driver is a sound device that writes what it plays to a file, in real time.
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "disk");
    const fs::path played = m_dir.path() / "device.raw";
    ScopedEnv file("SDL_DISKAUDIOFILE", played.c_str());
    // Paced: the device takes the sound as fast as it plays. The demo's music starts at once.
    std::vector<std::string> args = Args({"--window", "--accept-consent", "--seconds", "1"});
    // Args puts --unpaced in, and it has to go: unpaced frames could finish before the device had
    // written its share.
    std::erase(args, "--unpaced");
    test::ProcessResult r = RunHearthkit(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("no sound device"), std::string::npos) << r.err;
    // 48000 frames of two 4-byte floats are 384000 bytes a second, so the bound is 192000. The
    // existence test comes first because file_size throws for a missing file.
    EXPECT_GT(fs::exists(played) ? fs::file_size(played) : 0, 48000u * 8 / 2) << "less than half a second played";
    EXPECT_GT(RawFloatPeak(played), 0.05f);

    // Recorded instead: the device is never opened.
    fs::remove(played);
    // The second run starts from an empty data directory, and the device file is already removed,
    // so a file found later could only be this run's.
    fs::remove_all(m_dir.path() / "data");
    const fs::path wav = m_dir.path() / "run.wav";
    r = RunHearthkit(Args({"--window", "--accept-consent", "--seconds", "1", "--audio-out", wav.string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The disk driver is still selected in the environment, so opening the device would have
    // brought the file back.
    EXPECT_FALSE(fs::exists(played));
    // The range ends at 0.9 to stay inside the one-second recording.
    EXPECT_GT(Peak(test::ReadFile(wav), 0.2, 0.9), 3000);
}

TEST_F(RunCommandTest, AWindowRunWithoutASoundDeviceGoesOnSilentlyAfterOneWarning)
{
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    // A driver name SDL does not know, so opening the sound device fails even on a machine that
    // has one.
    ScopedEnv audio("SDL_AUDIODRIVER", "none-such");
    // 90 frames are one and a half seconds, enough to pass the button press at frame 60 that is
    // looked for below.
    test::ProcessResult r = RunHearthkit(Args({"--window", "--accept-consent", "--frames", "90"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warning = "the run goes on silently";
    const auto first = r.err.find(warning);
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, first + 1), std::string::npos) << r.err;
    // The run went on: the demo's button was pressed one second in.
    for (const auto& e : fs::directory_iterator(m_dir.path() / "data" / "gamelog"))
        EXPECT_NE(test::ReadFile(e.path()).find("effect button: Spark(Clone)"), std::string::npos);
}

TEST_F(RunCommandTest, TheDemosScreenshotShowsItsSparksAroundTheEffectButton)
{
    const fs::path before = m_dir.path() / "before.png";
    const fs::path during = m_dir.path() / "during.png";
    // One picture is taken 5 frames before the press at frame 60 and one 15 frames after it, on
    // the last frame of the run.
    test::ProcessResult r = RunHearthkit(Args({"--accept-consent", "--frames", "75", "--screenshot",
                                               "55:" + before.string(), "--screenshot", "75:" + during.string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    // Spark-coloured pixels (gold, #FFD040) in a square about the button (640, 560), which
    // is blue, below the battle grid and left of the gold ad button; the demo presses it itself
    // one second (60 frames) in.
    auto sparks = [](const fs::path& file)
    {
        std::string error;
        const auto picture = engine::Texture2D::DecodePng(test::ReadFile(file), "shot", error);
        EXPECT_TRUE(picture) << error;
        int count = 0;
        // If decoding failed, `picture` is empty and the loop does not run, so the count is 0
        // after the failure already recorded. The area is 130 by 145 pixels.
        for (int y = 490; picture && y < 635; ++y)
            for (int x = 575; x < 705; ++x)
            {
                const engine::Color32 c = picture->GetPixel(x, y);
                // The gold is red 255, green 208, blue 64. The limits of 180, 140 and 110 leave
                // room for sparks blended with what lies behind them.
                count += c.r > 180 && c.g > 140 && c.b < 110 ? 1 : 0;
            }
        return count;
    };
    // Zero beforehand shows that nothing else in the square passes for gold, so the later count
    // comes from the sparks.
    EXPECT_EQ(sparks(before), 0);
    EXPECT_GT(sparks(during), 200);
}

TEST_F(RunCommandTest, BadPresentationOptionsStopTheStartWithOneLine)
{
    // Neither parent folder exists, so the option is well formed and fails only because the file
    // cannot be written.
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
        // The cases share one data directory. A log would mean the game had started before its
        // options were checked.
        EXPECT_FALSE(fs::exists(m_dir.path() / "data" / "gamelog")) << c.expected << ": started anyway";
    }
}

TEST_F(RunCommandTest, AWindowWithoutADisplayIsAnError)
{
    // Null removes the variable. A driver chosen outside the test, such as the dummy one, would
    // open a window and hide the error.
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    // The X11 and Wayland variables both have to go, since either could lead SDL to a real display
    // on a developer's machine.
    ScopedEnv x11("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    test::ProcessResult r = RunHearthkit(Args({"--window", "--frames", "3"}));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(LastLine(r.err).find("no display"), std::string::npos) << r.err;
}

TEST_F(RunCommandTest, UnknownOptionsAreRefused)
{
    test::ProcessResult r = RunHearthkit({"run", m_package.string(), "--platform", "amiga"});
    // Only a refusal is required; the exact status is left open.
    EXPECT_NE(r.status, 0);
}
} // namespace
} // namespace hk
