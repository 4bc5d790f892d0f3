// The files an update replaced are kept until the game has started on the new ones, and put
// back on the start after a start that never got there.

#include "UpdateTestSupport.h"
#include "update/UpdateRollback.h"
#include "update/VersionMgr.h"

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
