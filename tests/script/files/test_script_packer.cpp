// Script archives as pack-scripts builds them.
#include "ScriptFilesFixture.h"
#include "engine/assets/AssetBundle.h"

#include <vector>

namespace hk
{
namespace
{
// Packs a small script folder into a bundle inside a temporary directory, then loads the bundle
// back to check names, sizes and contents. The AES key is set up before each test because both
// packing and the decryption in the checks rely on that shared configuration. One test clears the
// key on purpose to reach the failure path.
class ScriptPackerTest : public test::ScriptFilesTest
{
protected:
    void SetUp() override
    {
        test::ScriptFilesTest::SetUp();
        AESEncrypt::Configure(test::SCRIPT_KEY, test::SCRIPT_IV);
        test::WriteFile(source / "Main.lua", "print('main')");
        test::WriteFile(source / "proto" / "game.sproto", ".package { type 0 : integer }");
        test::WriteFile(source / "LuaFileList.lua", "Main\r\n");
        test::WriteFile(source / "empty.txt", "");
    }

    // Base class members are constructed first, so dir already exists when this initializer runs.
    std::filesystem::path source = dir.path() / "Lua";
};

TEST_F(ScriptPackerTest, StoresEveryFileEncipheredUnderTheScriptRoot)
{
    const std::filesystem::path out = dir.path() / "lua.bundle";
    PackSummary summary = PackScriptFolder(source, out);
    EXPECT_EQ(summary.files, 4u);
    // Counts plain text, not stored bytes: 13 for Main.lua, 29 for the sproto file, 6 for the list
    // with its CR LF, and 0 for the empty file.
    EXPECT_EQ(summary.bytes, 13u + 29u + 6u);

    std::shared_ptr<engine::AssetBundle> bundle = engine::AssetBundle::LoadFromFile(out.string());
    ASSERT_TRUE(bundle);
    std::vector<std::string> names;
    for (const auto& entry : bundle->entries())
        names.push_back(entry.name);
    // Entries come in byte order, so the upper-case L and M sort before the lower-case e and p.
    EXPECT_EQ(names, (std::vector<std::string>{"Assets/luabundle/LuaFileList.lua.bytes",
                                               "Assets/luabundle/Main.lua.bytes", "Assets/luabundle/empty.txt.bytes",
                                               "Assets/luabundle/proto/game.sproto.bytes"}));
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"Assets/luabundle/Main.lua.bytes", "print('main')"},
        {"Assets/luabundle/proto/game.sproto.bytes", ".package { type 0 : integer }"},
        {"Assets/luabundle/empty.txt.bytes", ""},
    };
    for (const auto& [entry, text] : texts)
    {
        const std::string stored = bundle->ReadEntry(entry).value_or("<none>");
        EXPECT_NE(stored, text) << entry;
        EXPECT_EQ(stored.size() % 16, 0u) << entry;
        EXPECT_EQ(AESEncrypt::Decrypt(std::string_view(stored)), text) << entry;
    }
}

TEST_F(ScriptPackerTest, TheSameFolderGivesTheSameBytes)
{
    PackScriptFolder(source, dir.path() / "a.bundle");
    // An archive that recorded modification times would now differ from the first one.
    std::filesystem::last_write_time(source / "Main.lua",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    PackScriptFolder(source.string() + "/", dir.path() / "b.bundle");
    EXPECT_EQ(test::ReadFile(dir.path() / "a.bundle"), test::ReadFile(dir.path() / "b.bundle"));

    // Packing into the source folder leaves the earlier archive out.
    PackScriptFolder(source, source / "lua.bundle");
    PackScriptFolder(source, source / "lua.bundle");
    auto bundle = engine::AssetBundle::LoadFromFile((source / "lua.bundle").string());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->entries().size(), 4u);
}

TEST_F(ScriptPackerTest, BadInputIsOneErrorAndLeavesTheDestination)
{
    const std::filesystem::path out = dir.path() / "kept.bundle";
    test::WriteFile(out, "earlier");
    EXPECT_THROW(PackScriptFolder(dir.path() / "missing", out), PackError);
    // The source folder is valid, so the missing key is the only reason for the next call to fail.
    AESEncrypt::Reset();
    try
    {
        PackScriptFolder(source, out);
        ADD_FAILURE() << "packed without a key";
    }
    catch (const PackError& e)
    {
        EXPECT_NE(std::string(e.what()).find("'ScriptKey'"), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::ReadFile(out), "earlier");
}
} // namespace
} // namespace hk
