#pragma once
// GET of http, https and file locations on libcurl, awaited or streamed to a worker thread.
//
// Server certificates always get the standard validation (chain to a trusted root, validity
// period, host name); nothing switches it off. An extra CA bundle can be trusted in addition
// to the system's. The HTTP status is always checked: a status of 400 or more is a failure of
// its own, even where libcurl would report success (a range request answered with 416).
//
// Redirects are followed by the client itself, at most MAX_REDIRECTS of them, and only where
// the next address keeps the address rule of HttpUrl.h (https only to https, loopback only to
// loopback); a refused redirect fails the request as a protocol error.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace hk::engine
{
// Numbered as the request result codes that the update panel shows.
enum class HttpResult : int
{
    Success = 1,
    // No complete response: unreachable host, refused or broken connection, TLS or certificate
    // failure, time-out, low-speed abort, missing file.
    ConnectionError = 2,
    // The server answered with a status of 400 or more.
    ProtocolError = 3,
    // The body could not be taken: the receiver refused it, or it could not be decoded.
    DataProcessingError = 4,
    Cancelled = 5,
};

const char* HttpResultName(HttpResult result);

// Response headers by lower-case name; a repeated header keeps its last value.
using HttpHeaders = std::map<std::string, std::string>;

struct HttpRequest
{
    std::string url;
    // Asks for the bytes from this offset to the end ("bytes=offset-"); negative: the whole body.
    // Whether a server honoured it shows in the status (206, or 200 for the whole body); a file
    // location always honours it, and an offset past the file's end is a connection error.
    std::int64_t rangeFrom = -1;
    // Zero leaves each limit off (libcurl's own connect limit then applies).
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds timeout{0}; // the whole transfer
    // The transfer fails when fewer than lowSpeedLimit bytes per second arrive for lowSpeedTime.
    long lowSpeedLimit = 0;
    std::chrono::seconds lowSpeedTime{0};
    // A body longer than this fails the request as a data-processing error, before it is read
    // when the response announces its length; zero for no bound.
    std::int64_t maxBodyBytes = 0;
    // The receive block size: how much one network read may take and one onData call may hand
    // over; zero keeps libcurl's default (16 KB).
    long receiveBuffer = 0;
};

struct HttpResponse
{
    HttpResult result = HttpResult::ConnectionError;
    long status = 0;   // 0 when there was no HTTP status (file locations, no response)
    std::string error; // what failed, empty on success
    HttpHeaders headers;
    std::string body; // awaited requests only

    bool ok() const { return result == HttpResult::Success; }
};

class HttpClient
{
public:
    static constexpr int MAX_REDIRECTS = 5;

    // Blocks until the whole body has arrived or the request failed.
    static HttpResponse Get(const HttpRequest& request);

    // A CA bundle (PEM) trusted in addition to the system's for https; empty for none. An
    // unreadable bundle fails https requests as connection errors instead of being ignored.
    static void SetExtraCaBundle(std::string path);
    static std::string ExtraCaBundle();
};

// One GET whose body is delivered in chunks on a worker thread of its own. Handlers run on
// that thread in this order: onResponse once the response (status below 400, or a file) has
// arrived, onData for each chunk, and onComplete exactly once at the end, whatever happened.
// Cancel and the destructor stop the transfer at once from any thread; the destructor waits
// for the worker unless it runs on the worker itself (from inside a handler).
class HttpStream
{
public:
    struct Handlers
    {
        std::function<void(long status, const HttpHeaders& headers)> onResponse;
        // Returning false stops the transfer with DataProcessingError.
        std::function<bool(const char* data, std::size_t size)> onData;
        // The final outcome; its body is always empty.
        std::function<void(const HttpResponse& response)> onComplete;
    };

    HttpStream(HttpRequest request, Handlers handlers);
    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    // Stops the transfer; onComplete then reports Cancelled unless it had already finished.
    void Cancel();
    // True once onComplete has returned.
    bool Done() const;
    void Wait();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
} // namespace hk::engine
