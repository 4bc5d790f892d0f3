/*
 * Packs a small source tree and checks the entry names and counts, that equal content gives equal
 * bytes, and that a failed pack reports its reason and leaves no archive. The fixture writes two
 * files and one empty folder into a temporary directory. Tests then pack that tree and read the
 * result back, either by opening the archive directly or by loading an asset through the manager.
 */
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "res/AssetBundleMgr.h"
#include "res/BundlePacker.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
namespace fs = std::filesystem;

class BundlePackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::WriteFile(dir.path() / "src/BaseRes/HotUpdatePanel.prefab", R"({"object": {"name": "HotUpdatePanel"}})");
        test::WriteFile(dir.path() / "src/BaseRes/Tips/zh.txt", "tips");
        // Holds no file, so it must add neither an entry nor a count: the tests expect two files.
        fs::create_directories(dir.path() / "src/BaseRes/Empty");
    }
    std::string Path(const char* relative) const { return (dir.path() / relative).string(); }

    test::TempDir dir;
    test::LogCapture log;
};

TEST_F(BundlePackerTest, EachFileIsStoredUnderTheRootAndTheFolderName)
{
    // The three spellings must give the same folder name in the entries. With a trailing slash,
    // the last component of a filesystem path is empty, so the name cannot simply be taken from
    // there.
    for (const char* folder : {"src/BaseRes", "src/BaseRes/", "src/./BaseRes"})
    {
        PackSummary summary = PackFolder(Path(folder), Path("baseres.bundle"));
        EXPECT_EQ(summary.files, 2u) << folder;
        // The sizes of the file contents, not of the archive: the template has 38 characters and
        // "tips" has 4.
        EXPECT_EQ(summary.bytes, 38u + 4u) << folder;
        auto bundle = engine::AssetBundle::LoadFromFile(Path("baseres.bundle"));
        ASSERT_TRUE(bundle) << folder;
        ASSERT_EQ(bundle->entries().size(), 2u) << folder;
        // Checking by position also fixes the order of the entries, which the byte comparison
        // further down relies on.
        EXPECT_EQ(bundle->entries()[0].name, "Assets/GameRes/BaseRes/HotUpdatePanel.prefab") << folder;
        EXPECT_EQ(bundle->entries()[1].name, "Assets/GameRes/BaseRes/Tips/zh.txt") << folder;
    }
}

TEST_F(BundlePackerTest, APackedFolderServesItsAssetPaths)
{
    // Packing does not create missing parent folders, as the failure cases below show.
    fs::create_directories(dir.path() / "game/StreamingAssets/res");
    // The archive must bear the folder name in lower case, because the manager derives it that way
    // from "BaseRes/...".
    PackFolder(Path("src/BaseRes"), Path("game/StreamingAssets/res/baseres.bundle"));
    engine::Application::SetPaths(Path("game"), Path("game/StreamingAssets"), Path("writable"));
    AssetBundleMgr::instance().Reset();
    auto panel = std::dynamic_pointer_cast<engine::TemplateAsset>(
        AssetBundleMgr::instance().LoadAsset("BaseRes/HotUpdatePanel.prefab"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->gameObject()->name(), "HotUpdatePanel");
    // This fixture has no TearDown, so the shared manager and paths are cleared here.
    AssetBundleMgr::instance().Reset();
    engine::Application::SetPaths({}, {}, {});
}

TEST_F(BundlePackerTest, PackingTheSameFolderTwiceGivesIdenticalBytes)
{
    PackFolder(Path("src/BaseRes"), Path("one.bundle"));
    // Moves the file time back five hours, so a stored time would make the second archive differ
    // from the first.
    fs::last_write_time(dir.path() / "src/BaseRes/Tips/zh.txt",
                        fs::file_time_type::clock::now() - std::chrono::hours(5));
    // A copy of the folder elsewhere, created in another order.
    test::WriteFile(dir.path() / "copy/BaseRes/Tips/zh.txt", "tips");
    // Written after the text file, the reverse of SetUp. The folder is again called BaseRes
    // because that name is part of each entry.
    test::WriteFile(dir.path() / "copy/BaseRes/HotUpdatePanel.prefab", R"({"object": {"name": "HotUpdatePanel"}})");
    PackFolder(Path("src/BaseRes"), Path("two.bundle"));
    PackFolder(Path("copy/BaseRes"), Path("three.bundle"));
    const std::string one = test::ReadFile(Path("one.bundle"));
    EXPECT_EQ(one, test::ReadFile(Path("two.bundle")));
    EXPECT_EQ(one, test::ReadFile(Path("three.bundle")));
}

TEST_F(BundlePackerTest, AnArchiveWrittenInsideItsFolderDoesNotPackItself)
{
    // The second run finds the archive of the first in the source folder. Packing it too would
    // give three files.
    for (int run = 0; run < 2; ++run)
    {
        PackSummary summary = PackFolder(Path("src/BaseRes"), Path("src/BaseRes/baseres.bundle"));
        EXPECT_EQ(summary.files, 2u) << run;
    }
    auto bundle = engine::AssetBundle::LoadFromFile(Path("src/BaseRes/baseres.bundle"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->entries().size(), 2u);
}

TEST_F(BundlePackerTest, AFailedPackSaysWhyAndLeavesNoArchive)
{
    test::WriteFile(Path("old.bundle"), "old");
    fs::create_directories(dir.path() / "adir.bundle");
    struct Case
    {
        std::string folder;
        std::string out;
        const char* message;
    };
    // The second case names a file where a folder is needed. The last has a directory in the place
    // of the output file.
    const Case cases[] = {
        {Path("src/Missing"), Path("missing.bundle"), "no such folder: "},
        {Path("src/BaseRes/Tips/zh.txt"), Path("file.bundle"), "no such folder: "},
        {Path("src/BaseRes"), Path("no/such/dir/out.bundle"), "cannot write "},
        {Path("src/BaseRes"), Path("adir.bundle"), "cannot write "},
    };
    for (const Case& c : cases)
    {
        try
        {
            PackFolder(c.folder, c.out);
            ADD_FAILURE() << c.folder << " -> " << c.out << ": no error";
        }
        catch (const PackError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Tests for a regular file and not for mere existence, since adir.bundle is still there as
        // a directory.
        EXPECT_FALSE(fs::is_regular_file(c.out)) << c.out;
    }
    // No case writes to this file. It shows that failed packs leave their neighbours alone.
    EXPECT_EQ(test::ReadFile(Path("old.bundle")), "old");
}
} // namespace
} // namespace hk
