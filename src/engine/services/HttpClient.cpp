// One transfer is one curl easy handle in a multi handle of its own. The multi loop lets Cancel
// wake a transfer that is waiting on the network at once (curl_multi_wakeup), instead of at
// the next progress callback. The response is announced when its header block ends, so a
// receiver learns the status before the first body byte; an error status stops the transfer
// there, before any of its body is taken. Redirects are not left to libcurl: at the end of a
// redirect's header block the next address is checked against the address rule, and the
// transfer starts again on it with the same options.

#include "engine/services/HttpClient.h"

#include "engine/core/Log.h"
#include "engine/services/HttpUrl.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <curl/curl.h>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

namespace hk::engine
{
namespace
{
constexpr int POLL_MS = 1000;

void EnsureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CaSetting
{
    std::mutex mutex;
    std::string extraBundle;
};

CaSetting& TheCaSetting()
{
    static CaSetting setting;
    return setting;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return !in.bad();
}

// The system's CA bundle, read once: a blob given to curl replaces it, so it goes into the blob.
const std::string& SystemCaBundle(CURL* easy)
{
    static std::once_flag once;
    static std::string bundle;
    std::call_once(once,
                   [easy]
                   {
                       char* path = nullptr;
                       if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &path) == CURLE_OK && path)
                           ReadWholeFile(path, bundle);
                   });
    return bundle;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(),
                                                      [](char a, char b) {
                                                          return std::tolower(static_cast<unsigned char>(a)) ==
                                                                 std::tolower(static_cast<unsigned char>(b));
                                                      });
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool IsDataFailure(CURLcode code)
{
    return code == CURLE_WRITE_ERROR || code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_OUT_OF_MEMORY ||
           code == CURLE_FILESIZE_EXCEEDED;
}

struct Sink
{
    std::function<void(long status, const HttpHeaders& headers)> onResponse;
    std::function<bool(const char* data, std::size_t size)> onData;
};

class Transfer
{
public:
    Transfer(const HttpRequest& request, Sink sink) : m_sink(std::move(sink))
    {
        EnsureCurl();
        m_easy = curl_easy_init();
        m_multi = curl_multi_init();
        if (!m_easy || !m_multi)
        {
            m_setupError = "cannot create a transfer";
            return;
        }
        Configure(request);
    }

    ~Transfer()
    {
        if (m_multi && m_easy)
            curl_multi_remove_handle(m_multi, m_easy);
        if (m_easy)
            curl_easy_cleanup(m_easy);
        if (m_multi)
            curl_multi_cleanup(m_multi);
    }

    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Any thread, any number of times.
    void Cancel()
    {
        m_cancel = true;
        if (m_multi)
            curl_multi_wakeup(m_multi);
    }

    HttpResponse Run()
    {
        if (!m_setupError.empty())
            return Failure(HttpResult::ConnectionError, m_setupError);
        for (int redirects = 0;; ++redirects)
        {
            curl_multi_add_handle(m_multi, m_easy);
            const std::optional<CURLcode> code = Perform();
            curl_multi_remove_handle(m_multi, m_easy);
            if (!code)
                return m_cancel ? Failure(HttpResult::Cancelled, "cancelled")
                                : Failure(HttpResult::ConnectionError, m_multiError);
            if (!m_redirected || m_cancel)
                return Finish(*code);
            if (!m_redirectRefused.empty())
                return Failure(HttpResult::ProtocolError, m_redirectRefused);
            if (redirects == HttpClient::MAX_REDIRECTS)
                return Failure(HttpResult::ProtocolError,
                               "more than " + std::to_string(HttpClient::MAX_REDIRECTS) + " redirects");
            m_url = std::move(m_redirectTo);
            m_redirectTo.clear();
            m_redirected = false;
            m_headers.clear();
            m_status = 0;
            m_errorBuffer[0] = '\0';
            curl_easy_setopt(m_easy, CURLOPT_URL, m_url.c_str());
            // An http address may send the transfer on to https, which needs the extra CA too.
            if (StartsWithNoCase(m_url, "https://"))
                ConfigureExtraCa();
            if (!m_setupError.empty())
                return Failure(HttpResult::ConnectionError, m_setupError);
        }
    }

private:
    // The transfer's result code, or no value when it was cancelled or the multi loop failed.
    std::optional<CURLcode> Perform()
    {
        while (!m_cancel)
        {
            int running = 0;
            CURLMcode mc = curl_multi_perform(m_multi, &running);
            if (mc == CURLM_OK && running == 0)
                return CompletedCode();
            if (mc == CURLM_OK)
                mc = curl_multi_poll(m_multi, nullptr, 0, POLL_MS, nullptr);
            if (mc != CURLM_OK)
            {
                m_multiError = curl_multi_strerror(mc);
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    void Configure(const HttpRequest& request)
    {
        m_url = request.url;
        m_maxBody = request.maxBodyBytes;
        curl_easy_setopt(m_easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
        if (request.receiveBuffer > 0)
            curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, request.receiveBuffer);
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_easy, CURLOPT_USERAGENT, "Hearthkit");
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(m_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
        curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
        if (request.rangeFrom >= 0)
            curl_easy_setopt(m_easy, CURLOPT_RANGE, (std::to_string(request.rangeFrom) + "-").c_str());
        if (request.connectTimeout.count() > 0)
            curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
        if (request.timeout.count() > 0)
            curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
        if (request.lowSpeedLimit > 0 && request.lowSpeedTime.count() > 0)
        {
            curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedLimit);
            curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedTime.count()));
        }
        if (StartsWithNoCase(request.url, "https://"))
            ConfigureExtraCa();
    }

    void ConfigureExtraCa()
    {
        const std::string extra = HttpClient::ExtraCaBundle();
        if (extra.empty() || m_caConfigured)
            return;
        m_caConfigured = true;
        std::string extraText;
        if (!ReadWholeFile(extra, extraText))
        {
            m_setupError = "cannot read the CA bundle '" + extra + "'";
            return;
        }
        std::string blob = SystemCaBundle(m_easy);
        blob += '\n';
        blob += extraText;
        curl_blob caBlob{blob.data(), blob.size(), CURL_BLOB_COPY};
        curl_easy_setopt(m_easy, CURLOPT_CAINFO_BLOB, &caBlob);
    }

    CURLcode CompletedCode()
    {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left))
        {
            if (msg->msg == CURLMSG_DONE)
                return msg->data.result;
        }
        return CURLE_OK;
    }

    // The final response's headers are complete (or, for a file, its first bytes came).
    // False stops the transfer.
    bool ResponseArrived()
    {
        m_responded = true;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &m_status);
        if (m_status >= 400)
        {
            m_statusFailed = true;
            return false;
        }
        curl_off_t announced = -1;
        if (m_maxBody > 0 && curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > m_maxBody)
        {
            m_tooLarge = true;
            return false;
        }
        if (m_sink.onResponse && !Deliver([&] { m_sink.onResponse(m_status, m_headers); }))
            return false;
        return !m_cancel;
    }

    // Runs a receiver's handler; a handler that throws refuses the body.
    template <typename F> bool Deliver(F&& handler)
    {
        try
        {
            handler();
            return true;
        }
        catch (const std::exception& e)
        {
            Debug::LogException(std::string("HTTP receiver failed: ") + e.what());
        }
        catch (...)
        {
            Debug::LogException("HTTP receiver failed with an unknown exception");
        }
        m_receiverRefused = true;
        return false;
    }

    void HeaderLine(std::string_view line)
    {
        if (StartsWithNoCase(line, "HTTP/"))
        {
            m_headers.clear(); // a new response (after a redirect or an interim one)
            return;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        std::string name(Trim(line.substr(0, colon)));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        m_headers[name] = std::string(Trim(line.substr(colon + 1)));
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        const std::string_view line(data, n);
        if (!Trim(line).empty())
        {
            t.HeaderLine(line);
            return n;
        }
        long code = 0;
        curl_easy_getinfo(t.m_easy, CURLINFO_RESPONSE_CODE, &code);
        const bool interim = code >= 100 && code < 200;
        if (interim || t.m_responded)
            return n;
        if (code >= 300 && code < 400 && t.m_headers.count("location") > 0)
        {
            // The body of a redirect is not wanted: the transfer ends here and Run decides.
            if (!RedirectAllowed(t.m_url, t.m_headers["location"], t.m_redirectTo))
                t.m_redirectRefused =
                    "a redirect from " + t.m_url + " to '" + t.m_headers["location"] + "' leaves the address rule";
            t.m_redirected = true;
            t.m_status = code;
            return CURL_WRITEFUNC_ERROR;
        }
        return t.ResponseArrived() ? n : CURL_WRITEFUNC_ERROR;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        if (t.m_cancel || (!t.m_responded && !t.ResponseArrived()))
            return CURL_WRITEFUNC_ERROR;
        t.m_bodyBytes += static_cast<std::int64_t>(n);
        if (t.m_maxBody > 0 && t.m_bodyBytes > t.m_maxBody)
        {
            t.m_tooLarge = true;
            return CURL_WRITEFUNC_ERROR;
        }
        bool accepted = true;
        if (t.m_sink.onData && !t.Deliver([&] { accepted = t.m_sink.onData(data, n); }))
            return CURL_WRITEFUNC_ERROR;
        if (!accepted)
        {
            t.m_receiverRefused = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return n;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Transfer*>(user)->m_cancel ? 1 : 0;
    }

    HttpResponse Finish(CURLcode code)
    {
        if (code == CURLE_OK && !m_responded)
            ResponseArrived(); // a file or a response without a body
        if (m_cancel && code != CURLE_OK)
            return Failure(HttpResult::Cancelled, "cancelled");
        if (m_statusFailed)
            return Failure(HttpResult::ProtocolError, "HTTP status " + std::to_string(m_status));
        if (m_tooLarge)
            return Failure(HttpResult::DataProcessingError,
                           "the body is larger than " + std::to_string(m_maxBody) + " bytes");
        if (m_receiverRefused)
            return Failure(HttpResult::DataProcessingError, "the receiver refused the body");
        if (code == CURLE_OK)
        {
            HttpResponse r;
            r.result = HttpResult::Success;
            r.status = m_status;
            r.headers = m_headers;
            return r;
        }
        const std::string message = m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code);
        return Failure(IsDataFailure(code) ? HttpResult::DataProcessingError : HttpResult::ConnectionError, message);
    }

    HttpResponse Failure(HttpResult result, std::string error) const
    {
        HttpResponse r;
        r.result = result;
        r.status = m_status;
        r.error = std::move(error);
        r.headers = m_headers;
        return r;
    }

    Sink m_sink;
    std::string m_url; // the address being asked for, after redirects
    bool m_redirected = false;
    bool m_caConfigured = false;
    std::string m_redirectTo;
    std::string m_redirectRefused;
    std::string m_multiError;
    std::int64_t m_maxBody = 0;
    std::int64_t m_bodyBytes = 0;
    bool m_tooLarge = false;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    std::atomic<bool> m_cancel{false};
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    std::string m_setupError;
    HttpHeaders m_headers;
    long m_status = 0;
    bool m_responded = false;
    bool m_statusFailed = false;
    bool m_receiverRefused = false;
};
} // namespace

const char* HttpResultName(HttpResult result)
{
    switch (result)
    {
    case HttpResult::Success:
        return "Success";
    case HttpResult::ConnectionError:
        return "ConnectionError";
    case HttpResult::ProtocolError:
        return "ProtocolError";
    case HttpResult::DataProcessingError:
        return "DataProcessingError";
    case HttpResult::Cancelled:
        return "Cancelled";
    }
    return "Unknown";
}

HttpResponse HttpClient::Get(const HttpRequest& request)
{
    std::string body;
    Transfer transfer(request, Sink{nullptr, [&body](const char* data, std::size_t size)
                                    {
                                        body.append(data, size);
                                        return true;
                                    }});
    HttpResponse response = transfer.Run();
    if (response.ok())
        response.body = std::move(body);
    return response;
}

void HttpClient::SetExtraCaBundle(std::string path)
{
    auto& setting = TheCaSetting();
    std::lock_guard lock(setting.mutex);
    setting.extraBundle = std::move(path);
}

std::string HttpClient::ExtraCaBundle()
{
    auto& setting = TheCaSetting();
    std::lock_guard lock(setting.mutex);
    return setting.extraBundle;
}

struct HttpStream::State
{
    State(const HttpRequest& request, Handlers handlers)
        : transfer(request, Sink{std::move(handlers.onResponse), std::move(handlers.onData)}),
          onComplete(std::move(handlers.onComplete))
    {
    }

    Transfer transfer;
    std::function<void(const HttpResponse&)> onComplete;
    mutable std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread worker;
};

HttpStream::HttpStream(HttpRequest request, Handlers handlers)
    : m_state(std::make_shared<State>(request, std::move(handlers)))
{
    // The worker holds the state too: a stream destroyed from its own handler leaves it valid.
    m_state->worker = std::thread(
        [state = m_state]
        {
            const HttpResponse response = state->transfer.Run();
            if (state->onComplete)
            {
                try
                {
                    state->onComplete(response);
                }
                catch (const std::exception& e)
                {
                    Debug::LogException(std::string("HTTP completion handler failed: ") + e.what());
                }
                catch (...)
                {
                    Debug::LogException("HTTP completion handler failed with an unknown exception");
                }
            }
            std::lock_guard lock(state->mutex);
            state->done = true;
            state->doneChanged.notify_all();
        });
}

HttpStream::~HttpStream()
{
    m_state->transfer.Cancel();
    if (m_state->worker.get_id() == std::this_thread::get_id())
        m_state->worker.detach();
    else
        m_state->worker.join();
}

void HttpStream::Cancel()
{
    m_state->transfer.Cancel();
}

bool HttpStream::Done() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->done;
}

void HttpStream::Wait()
{
    std::unique_lock lock(m_state->mutex);
    m_state->doneChanged.wait(lock, [&] { return m_state->done; });
}
} // namespace hk::engine
