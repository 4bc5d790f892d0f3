// An install never leaves a file with bytes of neither version: not when the process is killed
// at any step, not when the disk fills; and it does not start without the space it needs.

#include "UpdateTestSupport.h"
#include "support/ChildProcess.h"
#include "update/Downloader.h"
#include "update/PackReader.h"
#include "update/VersionMgr.h"

#include <filesystem>

namespace hk::test
{
namespace
{
namespace fs = std::filesystem;

TEST(PackReaderDisk, AFullDiskKeepsTheOldFileWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    SmallDisk disk(dir.path() / "update", 256 * 1024);
    REQUIRE_SMALL_DISK(disk);
    const std::string old = PatternBytes(100 * 1024, 1);
    WriteFile(dir.path() / "update/big.bin", old);
    WriteFile(dir.path() / "pack.zip", ZipBytes({{"big.bin", PatternBytes(200 * 1024, 2)}}));

    PackReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open((dir.path() / "pack.zip").string(), error)) << error;
    std::string detail;
    EXPECT_EQ(reader.WriteEntry(0, dir.path() / "update", detail), PackReader::EntryResult::WriteError);
    EXPECT_NE(detail.find("No space left"), std::string::npos) << detail;
    EXPECT_TRUE(ReadFile(dir.path() / "update/big.bin") == old);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path() / "update"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"big.bin"});
}

class SpaceCheckTest : public UpdateTest
{
protected:
    std::size_t PackRequests() const
    {
        std::size_t n = 0;
        for (const auto& r : m_server.Requests())
            n += r.path.starts_with("/packs/");
        return n;
    }
};

TEST_F(SpaceCheckTest, TooLittleSpaceForTheDownloadsOrTheInstallStopsWithCode4)
{
    SmallDisk disk(DataDir(), 3u << 20);
    REQUIRE_SMALL_DISK(disk);
    WriteFile(UpdateDir() + "/a.txt", "old");

    // Two packs that together need more than the disk holds: refused before the first request.
    const std::string small = ZipBytes({{"a.txt", "A"}});
    const PackInfo first = MakePack("1.0.0.1", small, m_server.Url("/packs/1"));
    PackInfo second = MakePack("1.0.0.2", small, m_server.Url("/packs/2"));
    second.size = 3 << 20;
    m_server.Put("/update_list2.json", ListOf({ListEntry("1.0.0.0", "", {first, second})}));
    auto updater = MakeUpdater();
    updater->Start();
    EXPECT_EQ(m_events.back(), "error:4");
    EXPECT_EQ(PackRequests(), 0u);
    engine::Debug::FlushPending();
    EXPECT_TRUE(m_log.Contains("not enough free space for the download of 2 packs"));
    EXPECT_TRUE(m_log.Contains("bytes needed,"));

    // A small pack that unpacks to more than the disk holds: refused before any entry.
    const std::string zeros = ZipBytes({{"a.txt", "new"}, {"zeros.bin", std::string(4u << 20, '\0')}});
    const PackInfo big = MakePack("1.0.0.1", zeros, m_server.Url("/packs/3"));
    ASSERT_LT(zeros.size(), 64u * 1024);
    m_server.Put("/packs/3", zeros);
    m_server.Put("/update_list2.json", ListOf({ListEntry("1.0.0.0", "", {big})}));
    m_events.clear();
    m_finished = false;
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return m_finished; }));
    EXPECT_EQ(m_events.back(), "error:4");
    engine::Debug::FlushPending();
    EXPECT_TRUE(m_log.Contains("not enough free space for the install of the pack 1.0.0.1"));
    EXPECT_EQ(ReadFile(UpdateDir() + "/a.txt"), "old");
    EXPECT_FALSE(fs::exists(UpdateDir() + "/zeros.bin"));
    EXPECT_EQ(VersionMgr::instance().ReadCacheResVersion(), "0.0.0.0");
}

#ifdef HK_CLI_PATH
// `hearthkit update` killed at every step of an install, then run again.
class InstallKillTest : public UpdateTest
{
protected:
    struct File
    {
        std::string name;
        std::optional<std::string> before; // none: the pack adds it
        std::optional<std::string> after;  // none: the pack leaves it alone
    };

    void SetUp() override
    {
        UpdateTest::SetUp();
        m_files = {
            {"big.bin", PatternBytes(300 * 1024, 1), PatternBytes(300 * 1024, 2)},
            {"cfg/table.txt", std::string("old table"), std::string("new table")},
            {"lua_update.bundle", PatternBytes(100 * 1024, 3), PatternBytes(120 * 1024, 4)},
            {"added/new.txt", std::nullopt, std::string("added by the pack")},
            {"keep.txt", std::string("not in the pack"), std::nullopt},
        };
        std::vector<std::pair<std::string, std::string>> entries;
        for (const File& f : m_files)
        {
            if (f.before)
                WriteFile(m_template / "update" / f.name, *f.before);
            if (f.after)
                entries.emplace_back(f.name, *f.after);
        }
        WriteFile(m_template / "update/version.txt", "1.0.0.1");
        const std::string pack = ZipBytes(entries);
        m_pack = MakePack("1.0.0.2", pack, m_server.Url("/packs/2"));
        m_server.Put("/packs/2", pack);
        m_server.Put("/update_list2.json", ListOf({ListEntry("1.0.0.0", "", {m_pack})}));

        WriteFile(m_package / "settings.json", R"({"WebUrl": ")" + m_server.Url("/") + "\"}");
        WriteFile(m_package / "Resources/version.json", R"({"app_version": "1.0.0.0", "res_version": "1.0.0.0"})");
        fs::create_directories(m_package / "StreamingAssets/res");
    }

    void Reset()
    {
        fs::remove_all(m_data);
        fs::copy(m_template, m_data, fs::copy_options::recursive);
    }

    ProcessResult Update(long killAt)
    {
        if (killAt > 0)
            ::setenv("HK_INSTALL_KILL_AT", std::to_string(killAt).c_str(), 1);
        ProcessResult r =
            RunProcess({HK_CLI_PATH, "update", m_package.string(), "--data-dir", m_data.string(), "--timeout", "30"});
        ::unsetenv("HK_INSTALL_KILL_AT");
        return r;
    }

    // Every file holds its old or its new bytes; the new version only with all new bytes.
    void ExpectOldOrNew(long killAt)
    {
        SCOPED_TRACE("killed before step " + std::to_string(killAt));
        const std::string version = ReadFile(m_data / "update/version.txt");
        EXPECT_TRUE(version == "1.0.0.1" || version == "1.0.0.2") << version;
        for (const File& f : m_files)
        {
            const fs::path path = m_data / "update" / f.name;
            const std::optional<std::string> now =
                fs::exists(path) ? std::optional<std::string>(ReadFile(path)) : std::nullopt;
            const bool isOld = now == f.before;
            const bool isNew = now == (f.after ? f.after : f.before);
            EXPECT_TRUE(isOld || isNew) << f.name << " has bytes of neither version";
            if (version == "1.0.0.2")
            {
                EXPECT_TRUE(isNew) << f.name << " is old under the new version";
            }
        }
    }

    void ExpectAllNew()
    {
        EXPECT_EQ(ReadFile(m_data / "update/version.txt"), "1.0.0.2");
        for (const File& f : m_files)
            EXPECT_TRUE(ReadFile(m_data / "update" / f.name) == (f.after ? *f.after : *f.before)) << f.name;
        for (const auto& entry : fs::recursive_directory_iterator(m_data / "update"))
            EXPECT_FALSE(entry.path().filename().string().ends_with(".hk-new")) << entry.path();
        // What is kept for a rollback is the bytes from before the first attempt.
        for (const File& f : m_files)
            if (f.before && f.after)
            {
                EXPECT_TRUE(ReadFile(m_data / "update_rollback/files" / f.name) == *f.before) << f.name;
            }
    }

    // Every file holds its bytes from before the install, under the old version.
    void ExpectAllOld()
    {
        EXPECT_EQ(ReadFile(m_data / "update/version.txt"), "1.0.0.1");
        for (const File& f : m_files)
        {
            const fs::path path = m_data / "update" / f.name;
            EXPECT_EQ(fs::exists(path), f.before.has_value()) << f.name;
            if (f.before && fs::exists(path))
            {
                EXPECT_TRUE(ReadFile(path) == *f.before) << f.name << " does not have its old bytes";
            }
        }
    }

    std::vector<File> m_files;
    PackInfo m_pack;
    fs::path m_template = m_dir.path() / "template";
    fs::path m_package = m_dir.path() / "package";
    fs::path m_data = m_dir.path() / "killed-data";
};

TEST_F(InstallKillTest, AKillAtAnyStepLeavesOldOrNewFilesAndTheRerunFinishesThePack)
{
    long killed = 0;
    for (long killAt = 1; killAt < 200; ++killAt)
    {
        Reset();
        const ProcessResult r = Update(killAt);
        if (r.status == 0)
            break; // the install has fewer steps
        ASSERT_EQ(r.status, -1) << "not killed: " << r.out << r.err;
        ++killed;
        ExpectOldOrNew(killAt);
        const ProcessResult rerun = Update(0);
        ASSERT_EQ(rerun.status, 0) << rerun.out << rerun.err;
        SCOPED_TRACE("rerun after a kill before step " + std::to_string(killAt));
        ExpectAllNew();
    }
    EXPECT_GE(killed, 20);
    // A kept pack is verified, not fetched again, on the rerun: one download per fresh data
    // folder, and one more for the kill between the pack's deletion and the version's record.
    const auto requests = m_server.Requests();
    EXPECT_LE(
        std::count_if(requests.begin(), requests.end(), [](const SeenRequest& r) { return r.path == "/packs/2"; }),
        killed + 2);
    RecordProperty("kill_points", static_cast<int>(killed));
}

TEST_F(InstallKillTest, AKillAtAnyStepOfARestoreLeavesTheRestoreForTheNextStartToFinish)
{
    // The pack is installed, the game was started on it and did not reach its start; the list
    // then offers nothing, so that a run of the update is a start that restores and stops.
    Reset();
    const ProcessResult install = Update(0);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const fs::path marker = m_data / "update_rollback/started";
    WriteFile(marker, "");
    m_server.Put("/update_list2.json", ListOf({ListEntry("1.0.0.0", "", {})}));
    const fs::path failedStart = m_dir.path() / "failed-start";
    fs::copy(m_data, failedStart, fs::copy_options::recursive);

    long killed = 0;
    for (long killAt = 1; killAt < 100; ++killAt)
    {
        SCOPED_TRACE("killed before step " + std::to_string(killAt) + " of the restore");
        fs::remove_all(m_data);
        fs::copy(failedStart, m_data, fs::copy_options::recursive);
        const ProcessResult r = Update(killAt);
        if (r.status == 0)
        {
            ExpectAllOld(); // the restore has fewer steps
            break;
        }
        ASSERT_EQ(r.status, -1) << "not killed: " << r.out << r.err;
        ++killed;
        for (const File& f : m_files)
        {
            const fs::path path = m_data / "update" / f.name;
            const std::optional<std::string> now =
                fs::exists(path) ? std::optional<std::string>(ReadFile(path)) : std::nullopt;
            EXPECT_TRUE(now == f.before || now == (f.after ? f.after : f.before))
                << f.name << " has bytes of neither version";
        }
        if (!fs::exists(marker))
            ExpectAllOld();
        const ProcessResult rerun = Update(0);
        ASSERT_EQ(rerun.status, 0) << rerun.out << rerun.err;
        ExpectAllOld();
        EXPECT_FALSE(fs::exists(m_data / "update_rollback"));
        EXPECT_NE(rerun.out.find("the installed resources are current: res 1.0.0.1"), std::string::npos) << rerun.out;
    }
    // Four kept files moved back, one added file removed, the kept files and then the marker.
    EXPECT_GE(killed, 7);
}
#endif
} // namespace
} // namespace hk::test
