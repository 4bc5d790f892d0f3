/*
 * Checks how versions are compared, turned into a number, read at start and stored. The first two
 * tests call static functions and need no files. The others share one VersionMgr instance and
 * steer it through two sources: the version.json built into the package and the version.txt in the
 * update folder. As the instance outlives a single case, the order of deleting, writing and
 * initialising matters in the loops.
 */
#include "UpdateTestSupport.h"
#include "engine/core/Application.h"
#include "update/VersionMgr.h"

#include <filesystem>

namespace hk::test
{
namespace
{
namespace fs = std::filesystem;

TEST(VersionMgrCompare, ComparesPartByPartAsNumbers)
{
    struct Case
    {
        const char* v1;
        const char* v2;
        int expected;
    };
    const Case cases[] = {
        {"1.0.0.0", "1.0.0.0", 0},
        {"1.0.0.12", "1.0.0.9", 1}, // numbers, not text
        {"1.0.0.9", "1.0.0.12", -1},
        {"2.0.0.0", "1.9.9.9", 1},
        {"1.0.0.1", "1.0.1.0", -1},
        {"01.0", "1.0", 0},
        {"1.0", "1.0.0.5", 0},                                   // parts of v2 beyond v1's are not looked at
        {"1.0.0.1", "1.0", 1},                                   // a part missing from v2 counts as 0
        {"abc", "abc", 0},                                       // identical texts without parsing
        {"1.x", "1.0", 0},                                       // a part that is no number counts as 0
        {"1.99999999999999999999", "1.99999999999999999998", 1}, // no overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionMgr::CompareVersion(c.v1, c.v2), c.expected) << c.v1 << " vs " << c.v2;
}

TEST(VersionMgrCode, PadsLaterPartsToTwoDigits)
{
    struct Case
    {
        const char* version;
        std::int32_t code;
    };
    const Case cases[] = {{"1.2.3.4", 1020304}, {"1.100", 1100}, {"1.0.0.0", 1000000}, {"7", 7}, {"10.11.12", 101112}};
    for (const auto& c : cases)
        EXPECT_EQ(VersionMgr::VersionCode(c.version), c.code) << c.version;
    // Unlike the comparison, this refuses parts that are not numbers. Five times 99 would be
    // 9999999999, more than the 2147483647 an int32 can hold.
    for (const char* bad : {"a.b", "99.99.99.99.99", "", "1.2x"})
        EXPECT_THROW(VersionMgr::VersionCode(bad), std::invalid_argument) << bad;
}

class VersionMgrTest : public UpdateTest
{
protected:
    std::string CacheFile() const { return UpdateDir() + "/version.txt"; }
};

TEST_F(VersionMgrTest, InitTakesTheHigherOfBuiltInAndCachedResourceVersion)
{
    struct Case
    {
        const char* name;
        const char* cached; // null: no cache file
        const char* builtIn;
        const char* expected;
    };
    const Case cases[] = {
        {"no cache file", nullptr, "1.0.0.9", "1.0.0.9"},
        {"newer cache", "1.0.0.12", "1.0.0.9", "1.0.0.12"},
        {"older cache after an application update", "1.0.0.3", "1.0.0.9", "1.0.0.9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removes the file of the row before; otherwise the row without a cache would depend on
        // its place in the table.
        VersionMgr::instance().DeleteCacheResVersion();
        if (c.cached)
        {
            // The cache file has to be in place before WriteBuiltInVersion, because the results
            // are read straight after that call.
            fs::create_directories(UpdateDir());
            WriteFile(CacheFile(), c.cached);
        }
        m_log.Clear();
        WriteBuiltInVersion("2.1.0.0", c.builtIn);
        EXPECT_EQ(VersionMgr::instance().appVersion, "2.1.0.0");
        EXPECT_EQ(VersionMgr::instance().resVersion, c.expected);
        EXPECT_TRUE(m_log.Contains(std::string("appVersion: 2.1.0.0, resVersion: ") + c.expected));
    }
}

TEST_F(VersionMgrTest, InitRefusesAMissingOrIncompleteBuiltInVersion)
{
    const std::string package = m_dir.str() + "/broken";
    const struct
    {
        const char* name;
        const char* text; // null: no resource
    } cases[] = {{"missing", nullptr}, {"no res_version", R"({"app_version": "1.0"})"}, {"not JSON", "{"}};
    int i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A folder of its own for each row, "broken0", "broken1" and so on, so that no row finds
        // the version.json of another.
        const std::string dir = package + std::to_string(i++);
        fs::create_directories(dir + "/Resources");
        if (c.text)
            WriteFile(dir + "/Resources/version.json", c.text);
        engine::Application::SetPaths(dir, dir + "/StreamingAssets", DataDir());
        EXPECT_THROW(VersionMgr::instance().Init(), VersionError);
    }
}

TEST_F(VersionMgrTest, CachedVersionIsReadUnchangedOrDefaults)
{
    EXPECT_EQ(VersionMgr::instance().cacheResVersionFile(), CacheFile());
    EXPECT_EQ(VersionMgr::instance().ReadCacheResVersion(), "0.0.0.0");
    fs::create_directories(UpdateDir());
    WriteFile(CacheFile(), "1.2.3.4");
    EXPECT_EQ(VersionMgr::instance().ReadCacheResVersion(), "1.2.3.4");
    VersionMgr::instance().DeleteCacheResVersion();
    EXPECT_FALSE(fs::exists(CacheFile()));
    EXPECT_EQ(VersionMgr::instance().ReadCacheResVersion(), "0.0.0.0");
    VersionMgr::instance().DeleteCacheResVersion(); // nothing to delete
}

TEST_F(VersionMgrTest, StoringAShorterVersionLeavesNothingOfTheOldText)
{
    VersionMgr::instance().UpdateResVersion("1.0.0.99");
    VersionMgr::instance().UpdateResVersion("1.0.1.0");
    EXPECT_EQ(ReadFile(CacheFile()), "1.0.1.0");
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.1.0");
    EXPECT_TRUE(m_log.Contains("更新本地缓存版本号：1.0.1.0"));
    // Only the version file is left in the folder: the temporary file was renamed over it.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(UpdateDir()))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"version.txt"});
}

TEST_F(VersionMgrTest, AVersionThatCannotBeStoredIsAnErrorAfterTheChangeInMemory)
{
    // A file cannot be renamed over a folder, so the last step of storing fails while the
    // temporary file can still be written.
    fs::create_directories(CacheFile()); // a folder where the file must go
    EXPECT_THROW(VersionMgr::instance().UpdateResVersion("1.0.0.5"), VersionError);
    // The version in memory changes before the file is written and is not rolled back, so after
    // the exception memory and disk disagree.
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.5");
    EXPECT_TRUE(fs::is_directory(CacheFile()));
    // The failed store must also clear away its temporary file.
    EXPECT_FALSE(fs::exists(CacheFile() + ".tmp"));
}
} // namespace
} // namespace hk::test
