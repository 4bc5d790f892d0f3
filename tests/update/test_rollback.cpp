// The files an update replaced are kept until the game has started on the new ones, and put
// back on the start after a start that never got there.

#include "UpdateTestSupport.h"
#include "update/UpdateRollback.h"
#include "update/VersionMgr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace hk::test
{
namespace
{
namespace fs = std::filesystem;

class RollbackTest : public UpdateTest
{
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        WriteFile(UpdateDir() + "/a.txt", "old A");
        WriteFile(UpdateDir() + "/keep.txt", "kept");
    }

    // Offers one pack on top of the installed resources and runs the update to its end.
    void Install(const std::string& version, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        const std::string bytes = ZipBytes(entries);
        const PackInfo pack = MakePack(version, bytes, m_server.Url("/packs/" + version));
        m_server.Put("/packs/" + version, bytes);
        m_server.Put("/update_list2.json", ListOf({ListEntry("1.0.0.0", "", {pack})}));
        m_events.clear();
        m_finished = false;
        auto updater = MakeUpdater();
        updater->Start();
        ASSERT_TRUE(PumpUntil(*updater, [&] { return m_finished; }));
        ASSERT_EQ(m_events.back(), "done");
        ASSERT_EQ(VersionMgr::instance().resVersion, version);
    }

    // The next start of the application, as far as the versions go.
    void NextStart()
    {
        m_log.Clear();
        VersionMgr::instance().Init();
        engine::Debug::FlushPending();
    }

    std::string Installed(const std::string& name) const
    {
        const std::string path = UpdateDir() + "/" + name;
        return fs::exists(path) ? ReadFile(path) : "(none)";
    }
};

// A file system without hard links, as far as keeping files goes: every link fails with the
// error the test chooses.
int g_linkError = 0;
int FailingLink(const char*, const char*)
{
    errno = g_linkError;
    return -1;
}

class NoLinksTest : public RollbackTest
{
protected:
    void SetUp() override
    {
        RollbackTest::SetUp();
        UpdateRollback::SetLinkCallForTests(&FailingLink);
    }
    void TearDown() override
    {
        UpdateRollback::SetLinkCallForTests(nullptr);
        RollbackTest::TearDown();
    }

    std::size_t LogLines(const std::string& text) const
    {
        return std::count_if(m_log.entries().begin(), m_log.entries().end(),
                             [&](const LogEntry& e) { return e.condition.find(text) != std::string::npos; });
    }

    // Every file and folder of the update folder and of the kept files, with their bytes.
    std::vector<std::pair<std::string, std::string>> Tree() const
    {
        std::vector<std::pair<std::string, std::string>> tree;
        for (const auto& entry : fs::recursive_directory_iterator(UpdateDir()))
            tree.emplace_back(entry.path().string(), entry.is_regular_file() ? ReadFile(entry.path()) : "(folder)");
        std::sort(tree.begin(), tree.end());
        return tree;
    }
};

TEST_F(NoLinksTest, LinkErrorsOfFileSystemsWithoutLinksFallBackToCopiesThatTheRestoreBringsBack)
{
    for (const int error : {EPERM, EXDEV, ENOTSUP, EMLINK})
    {
        SCOPED_TRACE(std::strerror(error));
        g_linkError = error;
        WriteFile(UpdateDir() + "/a.txt", "old A");
        WriteFile(UpdateDir() + "/sub/b.txt", "old B");
        m_log.Clear();
        Install("1.0.0.1", {{"a.txt", "new A"}, {"sub/b.txt", "new B"}, {"c.txt", "added"}});
        engine::Debug::FlushPending();
        EXPECT_EQ(LogLines("no hard links in"), 1u); // once per install, not once per file
        EXPECT_EQ(ReadFile(UpdateRollback::Folder() / "files/sub/b.txt"), "old B");
        EXPECT_EQ(Installed("a.txt"), "new A");

        VersionMgr::instance().OnGameStarting();
        NextStart();
        EXPECT_EQ(Installed("a.txt"), "old A");
        EXPECT_EQ(Installed("sub/b.txt"), "old B");
        EXPECT_EQ(Installed("c.txt"), "(none)");
        EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.0");
        EXPECT_FALSE(fs::exists(UpdateRollback::Folder()));
    }
}

TEST_F(NoLinksTest, AnyOtherLinkErrorRefusesTheInstallWithNoFileChanged)
{
    g_linkError = EIO;
    const auto before = Tree();
    const std::string bytes = ZipBytes({{"a.txt", "new A"}, {"c.txt", "added"}});
    const PackInfo pack = MakePack("1.0.0.1", bytes, m_server.Url("/packs/1"));
    m_server.Put("/packs/1", bytes);
    m_server.Put("/update_list2.json", ListOf({ListEntry("1.0.0.0", "", {pack})}));
    auto updater = MakeUpdater();
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return m_finished; }));
    EXPECT_EQ(m_events.back(), "error:4");
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(VersionMgr::instance().ReadCacheResVersion(), "0.0.0.0");
}

TEST_F(NoLinksTest, ACopyThatDoesNotFitRefusesTheInstallWithNoFileChanged)
{
    // Room for the pack and its install, not for a copy of the big file it replaces.
    SmallDisk disk(DataDir(), 3584u << 10);
    REQUIRE_SMALL_DISK(disk);
    g_linkError = EPERM;
    WriteFile(UpdateDir() + "/a.txt", "old A");
    WriteFile(UpdateDir() + "/big.bin", PatternBytes(2u << 20, 1));
    const auto before = Tree();
    // The small file comes first: its copy fits, and still it is not replaced.
    const std::string bytes = ZipBytes({{"a.txt", "new A"}, {"big.bin", "small now"}});
    const PackInfo pack = MakePack("1.0.0.1", bytes, m_server.Url("/packs/1"));
    m_server.Put("/packs/1", bytes);
    m_server.Put("/update_list2.json", ListOf({ListEntry("1.0.0.0", "", {pack})}));
    auto updater = MakeUpdater();
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return m_finished; }));
    EXPECT_EQ(m_events.back(), "error:4");
    engine::Debug::FlushPending();
    EXPECT_TRUE(m_log.Contains("cannot write the entry big.bin")) << "refused for another reason";
    EXPECT_TRUE(m_log.Contains("No space left"));
    EXPECT_TRUE(Tree() == before);
    EXPECT_FALSE(fs::exists(UpdateRollback::Folder() / "files/.big.bin.hk-new"));
    EXPECT_EQ(VersionMgr::instance().ReadCacheResVersion(), "0.0.0.0");
}

// The update folder on a device of its own: links fail as they do, and so does the restore's
// move of a kept file back, which then copies.
TEST_F(RollbackTest, AnUpdateFolderOnAnotherDeviceIsKeptAndRestoredByCopies)
{
    SmallDisk disk(UpdateDir(), 8u << 20);
    REQUIRE_SMALL_DISK(disk);
    WriteFile(UpdateDir() + "/a.txt", "old A");
    Install("1.0.0.1", {{"a.txt", "new A"}, {"c.txt", "added"}});
    engine::Debug::FlushPending();
    EXPECT_TRUE(m_log.Contains("no hard links in"));
    VersionMgr::instance().OnGameStarting();
    NextStart();
    EXPECT_EQ(Installed("a.txt"), "old A");
    EXPECT_EQ(Installed("c.txt"), "(none)");
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.0");
    EXPECT_FALSE(fs::exists(UpdateRollback::Folder()));
    for (const auto& entry : fs::recursive_directory_iterator(UpdateDir()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".hk-new")) << entry.path();
}

TEST_F(RollbackTest, AStartThatNeverReachedMainStartIsUndoneOnTheNextStart)
{
    Install("1.0.0.1", {{"a.txt", "new A"}, {"b/new.txt", "added"}});
    VersionMgr::instance().OnGameStarting(); // and "Main.Init" fails
    NextStart();
    EXPECT_EQ(Installed("a.txt"), "old A");
    EXPECT_EQ(Installed("b/new.txt"), "(none)");
    EXPECT_EQ(Installed("keep.txt"), "kept");
    EXPECT_EQ(Installed("version.txt"), "(none)");
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.0");
    EXPECT_TRUE(m_log.Contains("UpdateRollback: the last start on resources 1.0.0.1 did not reach Main.Start"));
    EXPECT_FALSE(fs::exists(UpdateRollback::Folder()));

    // Nothing is left to undo on the start after.
    NextStart();
    EXPECT_FALSE(m_log.Contains("UpdateRollback"));
}

TEST_F(RollbackTest, AStartThatReachedMainStartKeepsTheUpdate)
{
    Install("1.0.0.1", {{"a.txt", "new A"}});
    VersionMgr::instance().OnGameStarting();
    VersionMgr::instance().OnGameStarted();
    EXPECT_FALSE(fs::exists(UpdateRollback::Folder()));
    NextStart();
    EXPECT_EQ(Installed("a.txt"), "new A");
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.1");
}

TEST_F(RollbackTest, PacksInstalledBeforeTheFirstStartAreUndoneTogether)
{
    Install("1.0.0.1", {{"a.txt", "A1"}});
    NextStart(); // the player left before the game started: nothing to undo yet
    EXPECT_EQ(Installed("a.txt"), "A1");
    Install("1.0.0.2", {{"a.txt", "A2"}, {"c.txt", "C2"}});
    VersionMgr::instance().OnGameStarting();
    NextStart();
    EXPECT_EQ(Installed("a.txt"), "old A");
    EXPECT_EQ(Installed("c.txt"), "(none)");
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.0");
}

TEST_F(RollbackTest, AfterAnEarlierGoodStartTheRestoreGoesBackToThatVersion)
{
    Install("1.0.0.1", {{"a.txt", "A1"}});
    VersionMgr::instance().OnGameStarting();
    VersionMgr::instance().OnGameStarted();
    Install("1.0.0.2", {{"a.txt", "A2"}});
    VersionMgr::instance().OnGameStarting();
    NextStart();
    EXPECT_EQ(Installed("a.txt"), "A1");
    EXPECT_EQ(Installed("version.txt"), "1.0.0.1");
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.1");
}

TEST_F(RollbackTest, TheSettingTurnsItOff)
{
    LoadSettings(m_server.Url("/"), "", R"({"UpdateRollback": false})");
    Install("1.0.0.1", {{"a.txt", "new A"}});
    EXPECT_FALSE(fs::exists(UpdateRollback::Folder()));
    VersionMgr::instance().OnGameStarting();
    NextStart();
    EXPECT_EQ(Installed("a.txt"), "new A");
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.1");
}
} // namespace
} // namespace hk::test
