/*
 * Exercises the installation of downloaded packs by stepping an updater one `Update` call, or
 * frame, at a time against a test server. A test first offers a pack, which publishes its bytes
 * and an update list. It may then place the same bytes on disk, so that `Start` finds a finished
 * download and no pack request is made. After `Start`, frames are pumped by hand where the exact
 * step matters, or until `m_finished` is set. Results are read from the recorded events and
 * progress, the log, the update folder and the `VersionMgr` singleton. A test that runs more than
 * one update must clear `m_finished` before each later run, or the wait ends at once.
 */
#include "UpdateTestSupport.h"
#include "update/Downloader.h"
#include "update/PackReader.h"
#include "update/VersionMgr.h"

#include <filesystem>

namespace hk::test
{
namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Entries = std::vector<std::pair<std::string, std::string>>;

class PackInstallTest : public UpdateTest
{
protected:
    // Serves the pack and a list that plans it for the installed application.
    PackInfo Offer(const std::string& resVersion, const std::string& bytes)
    {
        const std::string path = "/packs/" + resVersion;
        m_server.Put(path, bytes);
        PackInfo pack = MakePack(resVersion, bytes, m_server.Url(path));
        m_offered.push_back(pack);
        ServeList(ListOf({ListEntry("1.0.0.0", "", m_offered)}));
        return pack;
    }
    void ServeList(const std::string& text) { m_server.Put("/update_list2.json", text); }
    // The pack file as a complete download of an earlier run left it.
    void PlaceFile(const PackInfo& pack, const std::string& bytes)
    {
        fs::create_directories(DataDir());
        WriteFile(Downloader::PackFilePath(pack), bytes);
    }
    // Counts requests whose path matches exactly. Zero for a pack path shows that the install used
    // the file already on disk.
    std::size_t RequestsFor(const std::string& path) const
    {
        std::size_t n = 0;
        for (const auto& r : m_server.Requests())
            n += r.path == path ? 1 : 0;
        return n;
    }
    // A missing file yields a marker instead of an empty string, so comparing joined contents with
    // "ABC" fails if even one file is absent.
    std::string Installed(const std::string& relative) const
    {
        const fs::path p = fs::path(UpdateDir()) / relative;
        return fs::exists(p) ? ReadFile(p) : "(missing)";
    }
    std::string ResVersion() const { return VersionMgr::instance().resVersion; }
    bool Finished() const { return m_finished; }

    // Must be cleared when one test offers the same version repeatedly, because `Offer` only
    // appends.
    std::vector<PackInfo> m_offered;
};

TEST_F(PackInstallTest, VerifiesInOneFrameThenWritesOneEntryPerFrameAndRecordsAfterTheLast)
{
    const std::string bytes = ZipBytes({{"a.txt", "A"}, {"b/b.txt", "B"}, {"c.txt", "C"}});
    const PackInfo pack = Offer("1.0.0.1", bytes);
    // Placed before `Start`, which is why the downloader is already at `End` below without a
    // single frame having run.
    PlaceFile(pack, bytes);
    auto updater = MakeUpdater();
    updater->Start();
    ASSERT_NE(updater->downloader(), nullptr);
    EXPECT_EQ(updater->downloader()->state, DownloadState::End); // complete from the earlier run

    updater->Update(); // End seen: the routine's first step
    EXPECT_EQ(m_events.back(), "tips:正在校验文件，请稍等...");
    updater->Update(); // verified
    EXPECT_EQ(m_events.back(), "tips:正在解压文件，请稍等...");
    EXPECT_TRUE(m_progress.empty());
    // Progress is the number of entries handled over the total, reported after each entry: 1/3,
    // 2/3, 3/3.
    const std::vector<float> expected = {1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    for (std::size_t frame = 0; frame < expected.size(); ++frame)
    {
        updater->Update();
        ASSERT_EQ(m_progress.size(), frame + 1);
        EXPECT_FLOAT_EQ(m_progress.back(), expected[frame]);
        // While entries are still being written, the old version stays in force and the pack stays
        // on disk, so an interrupted install can be repeated from the same file.
        EXPECT_EQ(ResVersion(), "1.0.0.0");
        EXPECT_TRUE(fs::exists(Downloader::PackFilePath(pack)));
    }
    EXPECT_FALSE(Finished());
    // Sixth call in total: one sees the end of the download, one checks the MD5, three write
    // entries, and this one finishes. Only here does the version change and the pack disappear.
    updater->Update(); // the frame after the last entry
    EXPECT_EQ(ResVersion(), "1.0.0.1");
    EXPECT_EQ(ReadFile(UpdateDir() + "/version.txt"), "1.0.0.1");
    EXPECT_EQ(m_events.back(), "done");
    EXPECT_FALSE(fs::exists(Downloader::PackFilePath(pack)));
    EXPECT_EQ(Installed("a.txt") + Installed("b/b.txt") + Installed("c.txt"), "ABC");
    EXPECT_EQ(RequestsFor("/packs/1.0.0.1"), 0u);
    EXPECT_FALSE(updater->installing());
    // Pending log lines are flushed before the log is searched.
    engine::Debug::FlushPending();
    for (const std::string& line :
         {"下载完毕: " + pack.url, std::string("MD5校验，ok: True"), "解压文件：" + Downloader::PackFilePath(pack),
          "删除文件：" + Downloader::PackFilePath(pack), std::string("全部热更包下载完毕")})
        EXPECT_TRUE(m_log.Contains(line)) << line;
}

// With no entries there is no frame to spend on writing, so the third `Update` does the finishing
// work directly. No progress is reported, since there is no entry to count.
TEST_F(PackInstallTest, APackWithNoEntriesIsOpenedClosedDeletedAndRecordedInOneFrame)
{
    const std::string bytes = ZipBytes({});
    const PackInfo pack = Offer("1.0.0.1", bytes);
    PlaceFile(pack, bytes);
    auto updater = MakeUpdater();
    updater->Start();
    updater->Update();
    updater->Update();
    // Two frames have passed, the end of the download and the check, and nothing is recorded yet.
    EXPECT_EQ(ResVersion(), "1.0.0.0");
    updater->Update();
    EXPECT_EQ(ResVersion(), "1.0.0.1");
    EXPECT_FALSE(fs::exists(Downloader::PackFilePath(pack)));
    EXPECT_EQ(m_events.back(), "done");
    EXPECT_TRUE(m_progress.empty());
}

TEST_F(PackInstallTest, AnUpperCaseMd5IsAcceptedAndExistingFilesAreReplacedSilently)
{
    const std::string bytes = ZipBytes({{"a.txt", "new"}});
    // Built by hand instead of through `Offer`, because the checksum has to be altered before the
    // list containing it is served.
    PackInfo pack = MakePack("1.0.0.1", bytes, m_server.Url("/packs/1"));
    m_server.Put("/packs/1", bytes);
    pack.md5 = ToLowerAscii(pack.md5);
    // The cast to unsigned char is needed because `std::toupper` is undefined for negative values
    // other than EOF, which a plain char can hold.
    std::transform(pack.md5.begin(), pack.md5.end(), pack.md5.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    ServeList(ListOf({ListEntry("1.0.0.0", "", {pack})}));
    fs::create_directories(UpdateDir());
    // Longer than the replacement on purpose: 24 characters against 3. A write that left the old
    // tail in place would not compare equal to "new".
    WriteFile(UpdateDir() + "/a.txt", "an older and longer text");
    auto updater = MakeUpdater();
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return Finished(); }));
    EXPECT_EQ(m_events.back(), "done");
    EXPECT_EQ(Installed("a.txt"), "new");
    EXPECT_EQ(m_log.Count(engine::LogType::Warning), 0u);
    EXPECT_EQ(ResVersion(), "1.0.0.1");
}

TEST_F(PackInstallTest, EntriesLeadingOutsideTheUpdateFolderAreNotWritten)
{
    // Five entries lead outside and one is good. In "ok/../../../x.txt" the first ".." only
    // cancels "ok", and the other two climb two levels above the update folder, which is where
    // `m_dir` is checked below. The backslash and drive letter forms must be refused too, even on
    // a platform where those are ordinary file name characters.
    const Entries entries = {{"../outside.txt", "x"},    {"/tmp/hk-absolute-entry.txt", "x"},
                             {"ok/../../../x.txt", "x"}, {"dir\\..\\..\\y.txt", "x"},
                             {"C:/z.txt", "x"},          {"sub/good.txt", "good"}};
    const std::string bytes = ZipBytes(entries);
    const PackInfo pack = Offer("1.0.0.1", bytes);
    PlaceFile(pack, bytes);
    auto updater = MakeUpdater();
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return Finished(); }));
    EXPECT_EQ(m_events.back(), "done");
    EXPECT_EQ(Installed("sub/good.txt"), "good");
    EXPECT_FALSE(fs::exists(DataDir() + "/outside.txt"));
    EXPECT_FALSE(fs::exists("/tmp/hk-absolute-entry.txt"));
    EXPECT_FALSE(fs::exists(m_dir.path() / "x.txt"));
    // Only the one good file and the version are in the update folder.
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(UpdateDir()))
        if (e.is_regular_file())
            written.push_back(fs::relative(e.path(), UpdateDir()).generic_string());
    // Directory iteration has no specified order, so the names are sorted before they are
    // compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"sub/good.txt", "version.txt"}));
    // One warning for each refused entry.
    EXPECT_EQ(m_log.Count(engine::LogType::Warning), 5u);
    EXPECT_TRUE(m_log.Contains("the entry '../outside.txt' would lead outside the update folder"));
    // Refused entries count towards progress as well, so six entries give six reports, and the
    // install still ends with "done".
    EXPECT_EQ(m_progress.size(), entries.size());
}

TEST_F(PackInstallTest, ABrokenPackIsDeletedAndReportedWithCode4)
{
    // The first entry is large so that offset 5000 falls well inside its data and not in a zip
    // header.
    const std::string good = ZipBytes({{"a.txt", PatternBytes(20000, 5)}, {"b.txt", "B"}});
    std::string badData = good;
    // XOR with a nonzero mask always changes the byte, whatever value it had.
    badData[5000] = static_cast<char>(badData[5000] ^ 0x5a); // inside the first entry's data
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "is not a zip archive"},
        {"no zip at all", "plain text", "is not a zip archive"},
        {"damaged entry data", badData, "is broken"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_offered.clear();
        m_events.clear();
        m_finished = false;
        m_log.Clear();
        // The pack information is made from the damaged bytes themselves, so the MD5 check passes
        // and the failure comes from reading the archive.
        const PackInfo pack = Offer("1.0.0.1", c.bytes);
        PlaceFile(pack, c.bytes);
        auto updater = MakeUpdater();
        updater->Start();
        ASSERT_TRUE(PumpUntil(*updater, [&] { return Finished(); }));
        EXPECT_EQ(m_events.back(), "error:4");
        EXPECT_TRUE(m_log.Contains(c.logged));
        EXPECT_FALSE(fs::exists(Downloader::PackFilePath(pack))); // a retry downloads it again
        EXPECT_EQ(ResVersion(), "1.0.0.0");
        EXPECT_FALSE(fs::exists(UpdateDir() + "/version.txt"));
    }
}

TEST_F(PackInstallTest, APackWhoseMd5KeepsFailingIsDownloadedThreeTimesThenReported)
{
    const std::string bytes = ZipBytes({{"a.txt", "A"}});
    const PackInfo pack = Offer("1.0.0.1", bytes);
    // The fault count of 100 far exceeds the attempts made, so every download of the first run
    // delivers the wrong file.
    m_server.SetFault("/packs/1.0.0.1", Fault::WrongFile, 100);
    auto updater = MakeUpdater();
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return Finished(); }));
    EXPECT_EQ(m_events.back(), "error:4");
    EXPECT_EQ(RequestsFor("/packs/1.0.0.1"), 3u);
    EXPECT_FALSE(fs::exists(Downloader::PackFilePath(pack)));
    EXPECT_EQ(ResVersion(), "1.0.0.0");
    std::size_t md5Failures = 0;
    for (const auto& e : m_log.entries())
        md5Failures += e.condition == "MD5校验不通过，重新下载" ? 1 : 0;
    // The whole message is compared, so the closing "3 times in a row" line is not counted among
    // the three.
    EXPECT_EQ(md5Failures, 3u);
    EXPECT_TRUE(m_log.Contains("failed its MD5 check 3 times in a row"));

    // The count starts again with a retry, which succeeds once the server is mended.
    m_server.SetFault("/packs/1.0.0.1", Fault::WrongFile, 2);
    m_finished = false;
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return Finished(); }));
    EXPECT_EQ(m_events.back(), "done");
    // Three requests from the failed run, then two wrong files and one good one: 3 + 3 = 6.
    EXPECT_EQ(RequestsFor("/packs/1.0.0.1"), 6u);
    EXPECT_EQ(ResVersion(), "1.0.0.1");
}

TEST_F(PackInstallTest, AnInstallStoppedAfterAnyNumberOfEntriesCompletesOnTheNextStart)
{
    const std::string bytes = ZipBytes({{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}});
    const PackInfo pack = Offer("1.0.0.1", bytes);
    // Frames: the end of the download seen, the check, then one entry each.
    for (int written = 0; written <= 3; ++written)
    {
        SCOPED_TRACE(std::to_string(written) + " entries written");
        // Each round starts from nothing installed and the built-in version, so files from the
        // round before cannot make this one pass.
        fs::remove_all(UpdateDir());
        WriteBuiltInVersion("1.0.0.0", "1.0.0.0");
        PlaceFile(pack, bytes);
        auto updater = MakeUpdater();
        updater->Start();
        // Two frames come before the first entry. With `written` at 3 this makes five calls, one
        // short of the frame that puts the files in place and records the version.
        for (int frame = 0; frame < 2 + written; ++frame)
            updater->Update();
        // One entry per frame goes to its temporary file; they replace their files together after
        // the last one.
        EXPECT_EQ(fs::exists(PackReader::TempPathFor(fs::path(UpdateDir()) / "c.txt")), written == 3);
        // Holds even when all three entries were written, because until the finishing frame they
        // exist only under their temporary names.
        EXPECT_EQ(Installed("a.txt"), "(missing)");
        updater.reset(); // the process is killed here
        EXPECT_EQ(ReadFile(Downloader::PackFilePath(pack)), bytes);
        EXPECT_EQ(VersionMgr::instance().ReadCacheResVersion(), "0.0.0.0");

        WriteBuiltInVersion("1.0.0.0", "1.0.0.0"); // the next start
        m_finished = false;
        auto next = MakeUpdater();
        next->Start();
        ASSERT_TRUE(PumpUntil(*next, [&] { return Finished(); }));
        EXPECT_EQ(m_events.back(), "done");
        EXPECT_EQ(Installed("a.txt") + Installed("b.txt") + Installed("c.txt"), "ABC");
        EXPECT_EQ(VersionMgr::instance().ReadCacheResVersion(), "1.0.0.1");
    }
    EXPECT_EQ(RequestsFor("/packs/1.0.0.1"), 0u); // every install came from the complete file
}

TEST_F(PackInstallTest, QuittingDuringTheDownloadKeepsThePartialFileForTheNextStart)
{
    const std::string bytes = ZipBytes({{"a.txt", PatternBytes(200000, 6)}});
    const PackInfo pack = Offer("1.0.0.1", bytes);
    // The server sends half of the pack and then goes quiet, which leaves a partial file of known
    // size.
    m_server.SetFault("/packs/1.0.0.1", Fault::Stall);
    auto updater = MakeUpdater();
    updater->Start();
    // No frame is pumped here, so the download advances without `Update`. Waiting for exactly half
    // ensures that everything the server sent has arrived before the quit.
    ASSERT_TRUE(
        WaitFor([&] { return updater->downloader()->curDownloadSize == static_cast<std::int64_t>(bytes.size() / 2); }));
    // The application quits: the download stops and its partial file stays.
    updater->Dispose();
    // A second `Dispose` must change nothing, and the partial file must still have its full half
    // afterwards.
    updater->Dispose();
    EXPECT_EQ(fs::file_size(Downloader::PackFilePath(pack)), bytes.size() / 2);
    updater.reset();
    m_finished = false;
    auto next = MakeUpdater();
    next->Start();
    ASSERT_TRUE(PumpUntil(*next, [&] { return Finished(); }));
    EXPECT_EQ(m_events.back(), "done");
    // An open-ended range starting at the size of the partial file: the new start asks only for
    // the missing half.
    EXPECT_EQ(m_server.Requests().back().range, "bytes=" + std::to_string(bytes.size() / 2) + "-");
    EXPECT_EQ(VersionMgr::instance().ReadCacheResVersion(), "1.0.0.1");
}

TEST_F(PackInstallTest, AnEntryThatCannotBeWrittenIsReportedAndThePackKeptForTheRetry)
{
    const std::string bytes = ZipBytes({{"a.txt", "A"}, {"b.txt", "B"}});
    const PackInfo pack = Offer("1.0.0.1", bytes);
    PlaceFile(pack, bytes);
    // A non-empty folder cannot be replaced by a file, so putting b.txt in place fails.
    fs::create_directories(UpdateDir() + "/b.txt/blocker"); // a folder where the file must go
    auto updater = MakeUpdater();
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return Finished(); }));
    EXPECT_EQ(m_events.back(), "error:4");
    EXPECT_TRUE(m_log.Contains("cannot write the entry b.txt"));
    // Unlike a broken pack, this one passed its checks, so it is kept and the retry needs no new
    // download.
    EXPECT_TRUE(fs::exists(Downloader::PackFilePath(pack)));
    EXPECT_EQ(ResVersion(), "1.0.0.0");

    fs::remove_all(UpdateDir() + "/b.txt");
    m_finished = false;
    // The same updater is started again after its error, as a retry does, once the obstacle is
    // gone.
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return Finished(); }));
    EXPECT_EQ(m_events.back(), "done");
    EXPECT_EQ(RequestsFor("/packs/1.0.0.1"), 0u);
    EXPECT_EQ(Installed("b.txt"), "B");
}

TEST_F(PackInstallTest, AVersionThatCannotBeStoredOrAChecksumThatCannotBeComputedIsCode4)
{
    const std::string bytes = ZipBytes({{"a.txt", "A"}});
    const PackInfo pack = Offer("1.0.0.1", bytes);
    PlaceFile(pack, bytes);
    // A non-empty folder in place of version.txt makes storing the version fail although the pack
    // itself is sound.
    fs::create_directories(UpdateDir() + "/version.txt/blocker");
    // With the rollback on, keeping that version would fail first.
    LoadSettings(m_server.Url("/"), "", R"({"UpdateRollback": false})");
    auto updater = MakeUpdater();
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return Finished(); }));
    EXPECT_EQ(m_events.back(), "error:4");
    EXPECT_TRUE(m_log.Contains("VersionMgr: cannot replace"));
    fs::remove_all(UpdateDir() + "/version.txt");

    // The pack file vanishes between the download and the check.
    WriteBuiltInVersion("1.0.0.0", "1.0.0.0");
    PlaceFile(pack, bytes);
    m_finished = false;
    m_log.Clear();
    updater->Start();
    // This frame only sees the end of the download. The check runs in the next one, so removing
    // the file in between makes the checksum computation fail.
    updater->Update();
    fs::remove(Downloader::PackFilePath(pack));
    updater->Update();
    EXPECT_EQ(m_events.back(), "error:4");
    EXPECT_TRUE(m_log.Contains("cannot compute the MD5 of " + Downloader::PackFilePath(pack)));
    EXPECT_FALSE(updater->installing());
}

TEST_F(PackInstallTest, PacksDownloadWithProgressAndInstallOldestFirst)
{
    const std::string first = ZipBytes({{"same.txt", "first"}, {"one.txt", PatternBytes(300000, 3)}});
    const std::string second = ZipBytes({{"same.txt", "second"}, {"two.txt", "2"}});
    // Offered newest first, so the install order cannot simply follow the list order.
    Offer("1.0.0.2", second);
    Offer("1.0.0.1", first);
    auto updater = MakeUpdater();
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return Finished(); }));
    EXPECT_EQ(m_events.back(), "done");
    EXPECT_EQ(Installed("same.txt"), "second");
    EXPECT_EQ(Installed("two.txt"), "2");
    EXPECT_EQ(ResVersion(), "1.0.0.2");
    // The index counts from zero: 1 is the second and last of two packs.
    EXPECT_EQ(updater->m_downloadingInfo.packIndex, 1);
    EXPECT_EQ(updater->m_downloadingInfo.totalPackCount, 2);
    EXPECT_TRUE(std::all_of(m_progress.begin(), m_progress.end(), [](float v) { return v >= 0.0f && v <= 1.0f; }));
    const auto requests = m_server.Requests();
    // One request for the list, then one per pack, oldest version first.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].path, "/packs/1.0.0.1");
    EXPECT_EQ(requests[2].path, "/packs/1.0.0.2");
}

TEST_F(PackInstallTest, DownloadErrorsReachTheErrorDialogAndRetryResumes)
{
    const std::string bytes = ZipBytes({{"a.txt", PatternBytes(200000, 9)}});
    const PackInfo pack = Offer("1.0.0.1", bytes);
    struct Case
    {
        Fault fault;
        int code;
    };
    // An HTTP 500 reports code 2 and a connection dropped in the body reports code 4. The dropped
    // one must come last, since its half-written file is what the retry below resumes.
    for (const Case c : {Case{Fault::Status500, 2}, Case{Fault::DropMidBody, 4}})
    {
        m_server.SetFault("/packs/1.0.0.1", c.fault);
        m_finished = false;
        auto updater = MakeUpdater();
        updater->Start();
        ASSERT_TRUE(PumpUntil(*updater, [&] { return Finished(); }));
        EXPECT_EQ(m_events.back(), "error:" + std::to_string(c.code));
        EXPECT_EQ(updater->downloader(), nullptr);
    }
    // The retry requests the list again, then resumes the half-downloaded file.
    m_finished = false;
    auto updater = MakeUpdater();
    // Earlier runs have already made requests, so the new ones are found relative to this count.
    const std::size_t before = m_server.Requests().size();
    updater->Start();
    EXPECT_EQ(m_server.Requests()[before].path, "/update_list2.json");
    // Read before any frame is pumped: the list and pack requests are both expected by the time
    // `Start` returns.
    EXPECT_EQ(m_server.Requests()[before + 1].range, "bytes=" + std::to_string(bytes.size() / 2) + "-");
    ASSERT_TRUE(PumpUntil(*updater, [&] { return Finished(); }));
    EXPECT_EQ(m_events.back(), "done");
    // Compared inside `EXPECT_TRUE` so that a failure does not print two strings of 200000 bytes.
    EXPECT_TRUE(Installed("a.txt") == PatternBytes(200000, 9));
}

} // namespace
} // namespace hk::test
