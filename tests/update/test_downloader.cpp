/*
 * Checks how Downloader turns a pack into a file: whole, resumed, cut off, refused or disposed.
 * Each test prepares the file on disk and a fault on the loopback server, starts a download, waits
 * for a final state and then compares the file, the Range header that the server saw and the log.
 * The file left on disk is what links one attempt to the next, since its length decides whether
 * the next one resumes, starts again or sends no request. Stalls are timed by the manual clock,
 * while waiting for the worker is bounded by the wall clock.
 */
#include "UpdateTestSupport.h"
#include "update/Downloader.h"

#include <filesystem>

namespace hk::test
{
namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 262144 + 77 = 262221 bytes. The size is odd, so the half that the faults send is rounded down to
// 131110.
constexpr std::size_t PACK_SIZE = 256 * 1024 + 77;

class DownloaderTest : public UpdateTest
{
protected:
    void SetUp() override
    {
        // The base class goes first: it sets the data directory that PackFilePath builds on. The
        // directory itself is created below so that tests can place a partial file there.
        UpdateTest::SetUp();
        m_bytes = PatternBytes(PACK_SIZE);
        m_server.Put("/packs/p", m_bytes);
        m_pack = MakePack("1.0.0.1", m_bytes, m_server.Url("/packs/p"));
        m_path = Downloader::PackFilePath(m_pack);
        fs::create_directories(DataDir());
    }

    std::unique_ptr<Downloader> StartDownload()
    {
        // The time-outs are handed over at construction, so a test that changes m_timeouts has to
        // do it before this call. Start comes back once the response has arrived or the attempt
        // has failed, which is why tests may look at the request right afterwards.
        auto d = std::make_unique<Downloader>(m_timeouts.download);
        d->Start(m_pack);
        return d;
    }
    static bool IsFinal(DownloadState s)
    {
        return s == DownloadState::End || s == DownloadState::ConnectionError ||
               s == DownloadState::DataProcessingError;
    }
    // The final state, waited for on the wall clock with a bound.
    static DownloadState Finish(Downloader& d)
    {
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. After a time-out the caller sees a state that is not final and fails on it.
        EXPECT_TRUE(WaitFor([&] { return IsFinal(d.state); }));
        return d.state;
    }
    std::size_t PackRequests() const
    {
        std::size_t n = 0;
        for (const auto& r : m_server.Requests())
            n += r.path == "/packs/p" ? 1 : 0;
        return n;
    }
    std::string LastRange() const
    {
        const auto requests = m_server.Requests();
        // "(none)" tells a missing request apart from a request without a Range header, which
        // gives an empty text.
        return requests.empty() ? "(none)" : requests.back().range;
    }

    std::string m_bytes;
    PackInfo m_pack;
    std::string m_path;
};

TEST_F(DownloaderTest, NamesTheFileByTheLowerCaseMd5InTheDataDirectory)
{
    // A list may write the digits in either case; both must lead to the same file, or a partial
    // download would not be found again.
    PackInfo upper = m_pack;
    std::transform(upper.md5.begin(), upper.md5.end(), upper.md5.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    EXPECT_EQ(Downloader::PackFilePath(upper), DataDir() + "/" + m_pack.md5);
}

TEST_F(DownloaderTest, FetchesTheWholeFile)
{
    auto d = StartDownload();
    EXPECT_NE(d->state, DownloadState::Ready); // the response has arrived
    ASSERT_EQ(Finish(*d), DownloadState::End);
    EXPECT_EQ(d->curDownloadSize, static_cast<std::int64_t>(PACK_SIZE));
    // Compared inside EXPECT_TRUE so that a failure does not print 256 KB of binary data.
    EXPECT_TRUE(ReadFile(m_path) == m_bytes);
    EXPECT_EQ(LastRange(), "");
    engine::Debug::FlushPending();
    EXPECT_TRUE(m_log.Contains("Downloader Start, savePath: " + m_path));
    EXPECT_TRUE(m_log.Contains("response.StatusCode: OK"));
}

TEST_F(DownloaderTest, ACompleteFileFromAnEarlierRunEndsAtOnceWithoutARequest)
{
    // The file has the pack's full length before Start, so there is nothing left to ask for and
    // the state is final without waiting.
    WriteFile(m_path, m_bytes);
    auto d = StartDownload();
    EXPECT_EQ(d->state, DownloadState::End);
    EXPECT_EQ(d->curDownloadSize, static_cast<std::int64_t>(PACK_SIZE));
    EXPECT_EQ(PackRequests(), 0u);
}

TEST_F(DownloaderTest, APartialFileResumesWith206OrStartsAgainOn200)
{
    struct Case
    {
        const char* name;
        Fault fault;
        const char* status;
    };
    const Case cases[] = {{"server honours ranges", Fault::None, "PartialContent"},
                          {"server ignores ranges", Fault::IgnoreRange, "OK"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        // Bytes 0 to 999 are on disk, so the request must begin at offset 1000. A 206 answer
        // brings the other 261221 bytes to append; after a 200 the file must be rewritten from the
        // start, or it would end up 1000 bytes too long.
        WriteFile(m_path, m_bytes.substr(0, 1000));
        m_server.SetFault("/packs/p", c.fault);
        auto d = StartDownload();
        EXPECT_EQ(LastRange(), "bytes=1000-");
        // Samples the counter for its lowest value. It must not drop below 1000 on a resume, while
        // a restart after 200 may take it back, so the check below is limited to the first case.
        std::int64_t lowest = d->curDownloadSize;
        while (!IsFinal(d->state))
            lowest = std::min<std::int64_t>(lowest, d->curDownloadSize);
        ASSERT_EQ(d->state, DownloadState::End);
        if (c.fault == Fault::None)
        {
            EXPECT_GE(lowest, 1000); // counts on from the partial file
        }
        EXPECT_TRUE(ReadFile(m_path) == m_bytes);
        engine::Debug::FlushPending();
        EXPECT_TRUE(m_log.Contains("检测到上次文件下载未结束，断点续传，上次已下载大小: 1000"));
        EXPECT_TRUE(m_log.Contains(std::string("response.StatusCode: ") + c.status));
    }
}

TEST_F(DownloaderTest, AFileLongerThanThePackIsFetchedAgainFromTheStart)
{
    // 262225 bytes on disk, four more than the pack has: no range could complete such a file, so
    // the request goes out without one.
    WriteFile(m_path, m_bytes + "tail");
    auto d = StartDownload();
    ASSERT_EQ(Finish(*d), DownloadState::End);
    EXPECT_EQ(LastRange(), "");
    EXPECT_TRUE(ReadFile(m_path) == m_bytes);
}

TEST_F(DownloaderTest, AnEmptyBodyEndsWithAnEmptyFile)
{
    // The pack still announces 262221 bytes. A body that ends properly but short counts as End
    // here, not as an error.
    m_server.Put("/packs/p", "");
    auto d = StartDownload();
    ASSERT_EQ(Finish(*d), DownloadState::End);
    EXPECT_EQ(fs::file_size(m_path), 0u);
}

TEST_F(DownloaderTest, ABrokenTransferKeepsItsBytesAndTheNextAttemptResumes)
{
    struct Case
    {
        const char* name;
        Fault fault;
    };
    for (const Case& c : {Case{"connection dropped mid-body", Fault::DropMidBody}, Case{"stall", Fault::Stall}})
    {
        SCOPED_TRACE(c.name);
        // The previous round left a complete file, with which the download would end at once
        // without meeting the fault.
        fs::remove(m_path);
        m_log.Clear();
        m_server.SetFault("/packs/p", c.fault);
        auto first = StartDownload();
        if (c.fault == Fault::Stall)
        {
            // Waits until the half has been counted, so that the clock is advanced while the
            // transfer is idle and not while bytes still arrive.
            ASSERT_TRUE(WaitFor([&] { return first->curDownloadSize == static_cast<std::int64_t>(PACK_SIZE / 2); }));
            m_clock->Advance(14s);
            EXPECT_EQ(first->state, DownloadState::Ing); // not yet: fewer than 15 s without a byte
            // 14 s + 5 s = 19 s without a byte, which is past the 15 s limit.
            m_clock->Advance(5s);
        }
        ASSERT_EQ(Finish(*first), DownloadState::DataProcessingError);
        // The first download is destroyed before its file is measured and taken over by the
        // second.
        first.reset();
        EXPECT_EQ(fs::file_size(m_path), PACK_SIZE / 2);
        engine::Debug::FlushPending();
        EXPECT_TRUE(m_log.Contains("Downloader: the transfer into " + m_path + " failed"));
        if (c.fault == Fault::Stall)
        {
            EXPECT_TRUE(m_log.Contains("no data for 15000 ms"));
        }

        // The fault was armed for one answer, so this attempt is served normally and asks for
        // "bytes=131110-".
        auto second = StartDownload();
        EXPECT_EQ(LastRange(), "bytes=" + std::to_string(PACK_SIZE / 2) + "-");
        ASSERT_EQ(Finish(*second), DownloadState::End);
        EXPECT_TRUE(ReadFile(m_path) == m_bytes);
    }
}

TEST_F(DownloaderTest, NoResponseIsAConnectionErrorAndThePartialFileStays)
{
    struct Case
    {
        const char* name;
        Fault fault;
        const char* logged;
    };
    // Shortened before any downloader is built; the same figure shows up in the expected log text.
    m_timeouts.download.response = 200ms;
    const Case cases[] = {{"error status", Fault::Status500, "HTTP status 500"},
                          {"no answer", Fault::StallHeaders, "no response within 200 ms"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        WriteFile(m_path, m_bytes.substr(0, 1000));
        m_server.SetFault("/packs/p", c.fault);
        auto d = StartDownload();
        EXPECT_EQ(d->state, DownloadState::ConnectionError);
        // Neither failure may touch the 1000 bytes of the earlier attempt, since a later one
        // resumes from them.
        EXPECT_EQ(fs::file_size(m_path), 1000u);
        engine::Debug::FlushPending();
        EXPECT_TRUE(m_log.Contains(c.logged));
    }
}

TEST_F(DownloaderTest, AServerSendingMoreThanThePackSizeIsCutOffThere)
{
    // The server sends 524442 bytes, twice the pack, without announcing a length; the file must
    // stop growing at 262221.
    m_server.SetFault("/packs/p", Fault::TooLong);
    auto d = StartDownload();
    ASSERT_EQ(Finish(*d), DownloadState::DataProcessingError);
    EXPECT_EQ(fs::file_size(m_path), PACK_SIZE);
    engine::Debug::FlushPending();
    EXPECT_TRUE(m_log.Contains("the server sent more than the pack's"));
    // The next attempt finds a file of the pack's size; the MD5 check decides about it.
    auto next = StartDownload();
    EXPECT_EQ(next->state, DownloadState::End);
}

TEST_F(DownloaderTest, DisposeStopsARunningTransferAndIsHarmlessTwice)
{
    m_server.SetFault("/packs/p", Fault::Stall);
    auto d = StartDownload();
    // Dispose has to meet a transfer that is under way, with half the bytes written and the server
    // holding back the rest.
    ASSERT_TRUE(WaitFor([&] { return d->curDownloadSize == static_cast<std::int64_t>(PACK_SIZE / 2); }));
    d->Dispose();
    // Read without waiting: the transfer must be over when Dispose returns.
    EXPECT_EQ(d->state, DownloadState::DataProcessingError);
    d->Dispose();
    EXPECT_EQ(fs::file_size(m_path), PACK_SIZE / 2);
    // The watch timer went with the download.
    EXPECT_EQ(m_clock->PendingTimers(), 0u);

    // A downloader that was not started has nothing to stop and keeps its first state.
    Downloader idle;
    idle.Dispose();
    idle.Dispose();
    EXPECT_EQ(idle.state, DownloadState::Ready);
}

TEST_F(DownloaderTest, AnAddressOutsideTheRuleOrABadMd5IsRefusedBeforeAnyRequest)
{
    struct Case
    {
        const char* name;
        PackInfo pack;
    };
    // Each case breaks one field and keeps the others acceptable. The second would climb out of
    // the data directory if its md5 text were used as a file name.
    const Case cases[] = {
        {"plain http to another host", {"1.0.0.1", m_pack.md5, 10, "http://192.0.2.1/p"}},
        {"md5 that names another path", {"1.0.0.1", "../../../../../../tmp/x0123456789", 10, m_server.Url("/packs/p")}},
        {"negative size", {"1.0.0.1", m_pack.md5, -1, m_server.Url("/packs/p")}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Downloader d(m_timeouts.download);
        d.Start(c.pack);
        EXPECT_EQ(d.state, DownloadState::ConnectionError);
    }
    // Checked after all the cases: a refusal must come before the network and the disk are
    // touched, so not even an empty file may appear.
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(fs::is_empty(DataDir()));
    engine::Debug::FlushPending();
    EXPECT_TRUE(m_log.Contains("Downloader refused the pack 1.0.0.1: its url is neither https nor http"));
}
} // namespace
} // namespace hk::test
