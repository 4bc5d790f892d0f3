#pragma once
// Fetches one update pack into the writable data directory, resuming a file that an earlier
// attempt left behind. The response body is copied into the file on the HTTP client's worker
// thread (the writer thread); the main thread polls `state` and `curDownloadSize` each frame.
// One downloader serves one attempt at one pack.
//
// The file is named by the pack's MD5 in lower case, the same for every attempt, which is
// what makes resuming work: a partial file is continued with a range request ("bytes=N-"); a
// server that answers 206 has the body appended, any other answer replaces the file. A
// transfer that stalls (no byte for the stall time-out) ends as DataProcessingError with the
// bytes kept, so that the next attempt resumes there.

#include "update/UpdateList.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace hk
{
namespace engine
{
class HttpStream;
class TimerHandle;
} // namespace engine

enum class DownloadState : int
{
    Ready = 0,               // created, no body is being read yet
    Ing = 1,                 // the writer thread is copying the body
    ConnectionError = 2,     // no response could be obtained
    DataProcessingError = 3, // reading the body or writing the file failed
    End = 4,                 // the file holds the whole body (or was already complete)
};

struct DownloaderTimeouts
{
    // For obtaining the response (connect and headers).
    std::chrono::milliseconds response{5000};
    // No byte of the body for this long ends the transfer. Counted by the time service's
    // timers, so tests with the manual form advance it instead of waiting.
    std::chrono::milliseconds stall{15000};
};

class Downloader
{
public:
    explicit Downloader(DownloaderTimeouts timeouts = {});
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Prepares the file, sends the request and returns once the response headers have arrived
    // or the attempt has failed (state ConnectionError). A complete file from an earlier run
    // ends at once (state End) without a request. Main thread.
    void Start(const PackInfo& packInfo);
    // Stops the transfer and releases the file, which stays on disk. Safe at any time and more
    // than once; a transfer stopped while running ends as DataProcessingError.
    void Dispose();

    // The writable data directory + "/" + the pack's MD5 in lower case.
    static std::string PackFilePath(const PackInfo& packInfo);

    // Written by the writer thread once Start has returned; final states are published only
    // after the file has been closed.
    std::atomic<DownloadState> state{DownloadState::Ready};
    std::atomic<std::int64_t> curDownloadSize{0};

private:
    struct Watch;

    bool OpenFile(const char* mode);
    void CloseFile();
    void StartWatch();
    void OnResponse(long status);
    bool OnData(const char* data, std::size_t size);
    void OnComplete(bool ok, const std::string& error);
    void Fail(const std::string& why);

    DownloaderTimeouts m_timeouts;
    PackInfo m_packInfo;
    std::string m_path;
    std::FILE* m_fs = nullptr;
    std::unique_ptr<engine::HttpStream> m_ns;
    std::shared_ptr<Watch> m_watch;
    std::unique_ptr<engine::TimerHandle> m_watchTimer;
    std::atomic<bool> m_stopThread{false};

    // Hand-over from the writer thread to Start.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_responded = false;
    bool m_completed = false;
    long m_status = 0;
    std::string m_failure;
};
} // namespace hk
