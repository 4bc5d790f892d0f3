#include "update/Downloader.h"

#include "app/GameLogger.h"
#include "engine/core/Application.h"
#include "engine/services/HttpClient.h"
#include "engine/services/TimeService.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace hk
{
namespace
{
// The stall watch looks this many times per stall time-out: a stall is seen between one and
// one and a quarter time-outs after the last byte.
constexpr int STALL_TICKS = 4;
// One network read and one file write per block: large enough that the copy makes few system
// calls, small enough for the progress bar to move often.
constexpr long RECEIVE_BLOCK = 512 * 1024;

std::string StatusName(long status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 206:
        return "PartialContent";
    default:
        return std::to_string(status);
    }
}
} // namespace

// What the stall timer shares with the downloader; the timer may still run an expiry after the
// downloader has gone, so it holds this and nothing else.
struct Downloader::Watch
{
    std::mutex mutex;
    engine::HttpStream* stream = nullptr; // null once the transfer is over
    std::atomic<std::int64_t> received{0};
    std::atomic<bool> stalled{false};
    std::int64_t seen = 0;
    int quietTicks = 0;

    void Tick()
    {
        std::lock_guard lock(mutex);
        if (!stream)
            return;
        const std::int64_t now = received;
        if (now != seen)
        {
            seen = now;
            quietTicks = 0;
            return;
        }
        if (++quietTicks < STALL_TICKS)
            return;
        stalled = true;
        stream->Cancel();
    }
};

Downloader::Downloader(DownloaderTimeouts timeouts) : m_timeouts(timeouts) {}

Downloader::~Downloader()
{
    Dispose();
}

std::string Downloader::PackFilePath(const PackInfo& packInfo)
{
    return engine::Application::persistentDataPath() + "/" + ToLowerAscii(packInfo.md5);
}

void Downloader::Start(const PackInfo& packInfo)
{
    m_packInfo = packInfo;
    state = DownloadState::Ready;
    // The address rule and the file name are checked before anything is opened or sent.
    const std::string problem = PackProblem(packInfo);
    if (!problem.empty())
    {
        GameLogger::LogError("Downloader refused the pack " + packInfo.resVersion + ": " + problem);
        state = DownloadState::ConnectionError;
        return;
    }
    m_path = PackFilePath(packInfo);

    engine::HttpRequest request;
    request.url = packInfo.url;
    request.connectTimeout = m_timeouts.response;
    request.receiveBuffer = RECEIVE_BLOCK;
    GameLogger::LogGreen("Downloader Start, savePath: " + m_path);

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    if (!OpenFile("ab"))
    {
        GameLogger::LogError("Downloader: cannot open " + m_path + ": " + std::strerror(errno));
        state = DownloadState::DataProcessingError;
        return;
    }
    const auto length = static_cast<std::int64_t>(std::filesystem::file_size(m_path, ec));
    curDownloadSize = ec ? 0 : length;
    if (curDownloadSize == packInfo.size)
    {
        state = DownloadState::End;
        Dispose();
        return;
    }
    if (curDownloadSize > packInfo.size)
    {
        curDownloadSize = 0;
        CloseFile();
        std::filesystem::remove(m_path, ec);
        if (!OpenFile("wb"))
        {
            GameLogger::LogError("Downloader: cannot open " + m_path + ": " + std::strerror(errno));
            state = DownloadState::DataProcessingError;
            return;
        }
    }
    else if (curDownloadSize > 0)
    {
        GameLogger::LogGreen("检测到上次文件下载未结束，断点续传，上次已下载大小: " + std::to_string(curDownloadSize));
        request.rangeFrom = curDownloadSize;
    }

    m_watch = std::make_shared<Watch>();
    m_watch->received = curDownloadSize.load();
    m_watch->seen = curDownloadSize.load();
    engine::HttpStream::Handlers handlers;
    handlers.onResponse = [this](long status, const engine::HttpHeaders&) { OnResponse(status); };
    handlers.onData = [this](const char* data, std::size_t size) { return OnData(data, size); };
    handlers.onComplete = [this](const engine::HttpResponse& r) { OnComplete(r.ok(), r.error); };
    m_ns = std::make_unique<engine::HttpStream>(request, std::move(handlers));

    std::unique_lock lock(m_mutex);
    const bool answered = m_changed.wait_for(lock, m_timeouts.response, [&] { return m_responded || m_completed; });
    if (!answered || !m_responded)
    {
        const std::string why =
            answered ? m_failure : "no response within " + std::to_string(m_timeouts.response.count()) + " ms";
        lock.unlock();
        Dispose();
        GameLogger::LogError("Downloader: no response for " + packInfo.url + ": " + why);
        state = DownloadState::ConnectionError;
        return;
    }
    const long status = m_status;
    const bool completed = m_completed;
    lock.unlock();
    GameLogger::Log("response.StatusCode: " + StatusName(status));
    if (!completed)
        StartWatch();
}

void Downloader::StartWatch()
{
    {
        std::lock_guard lock(m_watch->mutex);
        m_watch->stream = m_ns.get();
    }
    const auto period = std::max(std::chrono::milliseconds(1), m_timeouts.stall / STALL_TICKS);
    m_watchTimer = engine::TimeService::Get().StartTimer(period, period, [watch = m_watch] { watch->Tick(); });
}

void Downloader::OnResponse(long status)
{
    // Anything but 206 carries the whole file: start it again.
    if (status != 206)
    {
        CloseFile();
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
        curDownloadSize = 0;
        m_watch->received = 0;
        if (!OpenFile("wb"))
            Fail("cannot open " + m_path + ": " + std::strerror(errno));
    }
    state = DownloadState::Ing;
    std::lock_guard lock(m_mutex);
    m_responded = true;
    m_status = status;
    m_changed.notify_all();
}

bool Downloader::OnData(const char* data, std::size_t size)
{
    if (m_stopThread || !m_fs)
        return false;
    // A server that sends more than the pack's size is cut off there; the MD5 check decides.
    const auto room = static_cast<std::size_t>(std::max<std::int64_t>(0, m_packInfo.size - curDownloadSize));
    const std::size_t take = std::min(size, room);
    // Each block the HTTP client hands over is written whole and at once: small pieces with a
    // yield after each cost a third of the throughput, and the main thread never waits on
    // this thread (it only reads the two atomics).
    if (take > 0 && std::fwrite(data, 1, take, m_fs) != take)
    {
        Fail("cannot write " + m_path + ": " + std::strerror(errno));
        return false;
    }
    curDownloadSize += static_cast<std::int64_t>(take);
    m_watch->received = curDownloadSize.load(std::memory_order_relaxed);
    if (take < size)
    {
        Fail("the server sent more than the pack's " + std::to_string(m_packInfo.size) + " bytes");
        return false;
    }
    return true;
}

void Downloader::OnComplete(bool ok, const std::string& error)
{
    const bool closed = !m_fs || std::fclose(m_fs) == 0;
    m_fs = nullptr;
    if (!closed)
        Fail("cannot write " + m_path + ": " + std::strerror(errno));
    if (m_watch->stalled)
        Fail("no data for " + std::to_string(m_timeouts.stall.count()) + " ms");
    {
        std::lock_guard watchLock(m_watch->mutex);
        m_watch->stream = nullptr;
    }
    std::unique_lock lock(m_mutex);
    if (!ok && m_failure.empty())
        m_failure = error;
    ok = ok && m_failure.empty();
    const bool responded = m_responded;
    const std::string failure = m_failure;
    m_completed = true;
    m_changed.notify_all();
    lock.unlock();
    // Before the response Start reports the outcome; after it the writer thread does.
    if (!responded)
        return;
    if (!ok && !m_stopThread)
        GameLogger::LogError("Downloader: the transfer into " + m_path + " failed: " + failure);
    state = ok ? DownloadState::End : DownloadState::DataProcessingError;
}

void Downloader::Fail(const std::string& why)
{
    std::lock_guard lock(m_mutex);
    if (m_failure.empty())
        m_failure = why;
}

void Downloader::Dispose()
{
    m_stopThread = true;
    if (m_watchTimer)
        m_watchTimer->Cancel();
    m_watchTimer.reset();
    if (m_watch)
    {
        std::lock_guard lock(m_watch->mutex);
        m_watch->stream = nullptr;
    }
    // Stops the transfer and waits for the writer thread, which closes the file itself.
    m_ns.reset();
    CloseFile();
}

bool Downloader::OpenFile(const char* mode)
{
    m_fs = std::fopen(m_path.c_str(), mode);
    return m_fs != nullptr;
}

void Downloader::CloseFile()
{
    if (m_fs)
        std::fclose(m_fs);
    m_fs = nullptr;
}
} // namespace hk
