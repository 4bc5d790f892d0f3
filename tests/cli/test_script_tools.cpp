// pack-scripts and the deciphering cat, run as a user would.
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hk
{
namespace
{
namespace fs = std::filesystem;

// Both keys have 32 characters, the length the settings check demands. KEY and IV share the start
// "cli-test-" but differ within the first 12 characters, so the prefix search in ExpectError
// cannot mistake the IV for the key.
const std::string KEY = "cli-test-script-key-0123456789ab";
const std::string OTHER_KEY = "cli-other-script-key-0123456789a";
const std::string IV = "cli-test-ivec-16";

test::ProcessResult Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), HK_CLI_PATH);
    return test::RunProcess(args);
}

std::string SettingsJson(const std::string& key)
{
    // The values go into the JSON unescaped, so a key must hold no quote or backslash.
    return R"({"ScriptKey": ")" + key + R"(", "ScriptIv": ")" + IV + R"("})";
}

// A failed run gives status 1, no output and exactly one error line holding `text`, and never
// shows a key.
void ExpectError(const test::ProcessResult& r, const std::string& text)
{
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    // A prefix of 12 characters also catches a key that is printed cut short, and the 31-character
    // key that a test makes from KEY.
    EXPECT_EQ(r.err.find(KEY.substr(0, 12)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(OTHER_KEY.substr(0, 12)), std::string::npos) << r.err;
}

class ScriptToolsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::WriteFile(source / "Main.lua", "print('main')\n");
        test::WriteFile(source / "ui" / "login.lua", "return {}\n");
        test::WriteFile(source / "proto" / "game.sproto", ".package { type 0 : integer }\n");
        test::WriteFile(settings, SettingsJson(KEY));
    }

    // Members are initialised in declaration order, so dir must stay first: the paths below are
    // built from it.
    test::TempDir dir;
    fs::path source = dir.path() / "Lua";
    fs::path settings = dir.path() / "settings.json";
    std::string out = (dir.path() / "lua.bundle").string();
};

TEST_F(ScriptToolsTest, PacksEveryFileEncipheredAndCatDeciphersIt)
{
    test::ProcessResult packed = Cli({"pack-scripts", source.string(), out, "--settings", settings.string()});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    // The 54 bytes are the sizes of the plain sources, 14 + 10 + 30, not of the enciphered
    // entries.
    EXPECT_EQ(packed.out, "packed 3 scripts (54 bytes) into " + out + "\n");

    test::ProcessResult listed = Cli({"ls", out});
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const char* entry : {"Assets/luabundle/Main.lua.bytes", "Assets/luabundle/ui/login.lua.bytes",
                              "Assets/luabundle/proto/game.sproto.bytes"})
        EXPECT_NE(listed.out.find(entry), std::string::npos) << listed.out;

    // An entry can be asked for by its full archive name, by its script name without the .bytes
    // ending, or by its file name alone, as login.lua.bytes is for the one in ui.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Assets/luabundle/Main.lua.bytes", "print('main')\n"},
        {"Main.lua", "print('main')\n"},
        {"login.lua.bytes", "return {}\n"},
        {"Assets/luabundle/proto/game.sproto.bytes", ".package { type 0 : integer }\n"},
    };
    for (const auto& [entry, text] : cases)
    {
        test::ProcessResult shown = Cli({"cat", out, entry, "--settings", settings.string()});
        EXPECT_EQ(shown.status, 0) << entry << shown.err;
        EXPECT_EQ(shown.out, text) << entry;
    }
    // Without settings cat prints the stored, enciphered bytes.
    test::ProcessResult raw = Cli({"cat", out, "Main.lua"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    // The 14 bytes of Main.lua are stored as 16, since the cipher fills the text up to a whole
    // 16-byte block.
    EXPECT_EQ(raw.out.size(), 16u);
    EXPECT_NE(raw.out, "print('main')\n");
}

TEST_F(ScriptToolsTest, TheSameScriptsGiveTheSameArchive)
{
    const std::string again = (dir.path() / "again.bundle").string();
    ASSERT_EQ(Cli({"pack-scripts", source.string(), out, "--settings", settings.string()}).status, 0);
    test::WriteFile(source / "Main.lua", "print('main')\n"); // a fresh time stamp
    // This run differs in three ways that must not reach the archive: the time stamp of Main.lua,
    // the slash after the source folder and the output name.
    ASSERT_EQ(Cli({"pack-scripts", source.string() + "/", again, "--settings", settings.string()}).status, 0);
    EXPECT_EQ(test::ReadFile(out), test::ReadFile(again));
}

TEST_F(ScriptToolsTest, APackagesScriptFolderUsesThePackagesSettings)
{
    const fs::path package = dir.path() / "game";
    test::WriteFile(package / "Hearthkit" / "Lua" / "Main.lua", "print('packaged')\n");
    test::WriteFile(package / "settings.json", SettingsJson(KEY));
    // Without --settings, the settings.json two levels above the Lua folder is used. The cat below
    // reads the fixture's own settings, which hold the same key, so readable text proves which key
    // the packing took.
    test::ProcessResult packed = Cli({"pack-scripts", (package / "Hearthkit" / "Lua").string(), out});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(Cli({"cat", out, "Main.lua", "--settings", settings.string()}).out, "print('packaged')\n");
}

TEST_F(ScriptToolsTest, BadInputGivesOneClearLine)
{
    const fs::path noKey = dir.path() / "nokey.json";
    test::WriteFile(noKey, R"({"ScriptIv": ")" + IV + R"("})");
    const fs::path shortKey = dir.path() / "short.json";
    test::WriteFile(shortKey, R"({"ScriptKey": ")" + KEY.substr(0, 31) + R"(", "ScriptIv": ")" + IV + R"("})");
    const fs::path otherKey = dir.path() / "other.json";
    test::WriteFile(otherKey, SettingsJson(OTHER_KEY));
    // Packed without a cipher, so that cat with a key meets an entry that was not enciphered.
    const std::string plain = (dir.path() / "plain.bundle").string();
    ASSERT_EQ(Cli({"pack", source.string(), plain}).status, 0);
    ASSERT_EQ(Cli({"pack-scripts", source.string(), out, "--settings", settings.string()}).status, 0);
    // Taken before the failing commands, several of which name `out` as their target. The
    // comparison at the end shows that a failed pack-scripts leaves an existing archive as it was.
    const std::string packed = test::ReadFile(out);

    struct Case
    {
        std::vector<std::string> args;
        std::string text;
    };
    const std::string missingFolder = (dir.path() / "missing").string();
    // The case without --settings fails although dir holds a settings.json: that file is one level
    // above the source folder, not two as in a package. The case with the missing output folder
    // pins just the command prefix and leaves the rest of the message open.
    const std::vector<Case> cases = {
        {{"pack-scripts", missingFolder, out, "--settings", settings.string()},
         "hearthkit pack-scripts: no such folder: " + missingFolder},
        {{"pack-scripts", source.string(), out, "--settings", noKey.string()}, "missing required key 'ScriptKey'"},
        {{"pack-scripts", source.string(), out, "--settings", shortKey.string()},
         "key 'ScriptKey' must be 32 ASCII characters"},
        {{"pack-scripts", source.string(), out, "--settings", (dir.path() / "none.json").string()},
         "cannot read the settings file"},
        {{"pack-scripts", source.string(), out}, "missing required key 'ScriptKey'"},
        {{"pack-scripts", source.string(), (dir.path() / "no" / "such" / "dir" / "x.bundle").string(), "--settings",
          settings.string()},
         "hearthkit pack-scripts: "},
        {{"cat", out, "Main.lua", "--settings", otherKey.string()}, "hearthkit cat: cannot decipher Main.lua"},
        {{"cat", plain, "Main.lua", "--settings", settings.string()}, "hearthkit cat: cannot decipher Main.lua"},
        {{"cat", out, "Gone.lua", "--settings", settings.string()}, "hearthkit cat: no entry Gone.lua"},
        {{"cat", out, "Main.lua", "--settings", noKey.string()}, "missing required key 'ScriptKey'"},
    };
    for (const Case& c : cases)
    {
        // ExpectError reports failures at its own lines, so the trace names the command and its
        // last argument to tell the cases apart.
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        ExpectError(Cli(c.args), c.text);
    }
    EXPECT_EQ(test::ReadFile(out), packed);
}
} // namespace
} // namespace hk
