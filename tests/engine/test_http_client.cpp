/*
 * Runs HttpClient and HttpStream against real loopback servers, over plain HTTP and TLS, and
 * against local files. AddRoutes gives every LoopbackServer the same paths, and received data is
 * compared with Body(), the pattern that server and tests share. A Gate holds the stalling route
 * until its server is destroyed, which leaves a transfer open for time-outs and cancels to end.
 * StreamLog records what a stream's handlers saw on its worker, and tests read the results once
 * the stream has ended or signalled completion. HttpsTest issues certificates from its own CA and
 * changes a setting held by HttpClient, so its destructor clears that again.
 */
#include "TestCertificates.h"
#include "engine/services/HttpClient.h"
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace hk::engine
{
namespace
{
using namespace std::chrono_literals;

// 65659 bytes: the extra 123 keep the end of the body off any round buffer size.
constexpr std::size_t BODY_SIZE = 64 * 1024 + 123;
// The bytes /stall sends before it goes silent; the cancel test expects exactly this many.
constexpr std::size_t STALL_AFTER = 1000;

// The first term alone would repeat every 256 bytes. The i / 251 term shifts it, so byte 0 is 0
// but byte 256 is 1, and a range served from a nearby wrong offset does not compare equal.
std::string MakeBody()
{
    std::string body(BODY_SIZE, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 131 + i / 251) % 256);
    return body;
}

// A function-local static is built once even if server threads and the test ask at the same time.
// It is only read afterwards, so the threads share it without a lock.
const std::string& Body()
{
    static const std::string body = MakeBody();
    return body;
}

// Holds the stalling handlers until the test ends.
class Gate
{
public:
    // The flag stays set, so a handler that reaches Wait() after this returns at once.
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers a gate that is already open as well as spurious wake-ups. The 30
        // seconds keep a handler from hanging for good, yet exceed the 20-second time-outs of the
        // requests below, so the server does not end a stall first.
        m_changed.wait_for(lock, 30s, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// The stalling handler keeps a reference to the gate, which must therefore outlive the serving.
// The file target is copied into its handler and may be a temporary.
void AddRoutes(httplib::Server& server, Gate& gate, const std::string& fileTarget)
{
    // Ranges are applied by the server: 206 for a satisfiable one, 416 at or past the end.
    server.Get("/data", [](const httplib::Request&, httplib::Response& res)
               { res.set_content(Body(), "application/octet-stream"); });
    // A server that ignores ranges: always 200 and the whole body.
    server.Get("/whole",
               [](const httplib::Request&, httplib::Response& res)
               {
                   // Set explicitly so that the answer stays 200 even when the request asks for a
                   // range.
                   res.status = 200;
                   res.set_chunked_content_provider("application/octet-stream",
                                                    [](std::size_t offset, httplib::DataSink& sink)
                                                    {
                                                        // The offset counts the bytes already sent, so the
                                                        // body goes out only on the first call. done() then
                                                        // ends the chunked reply.
                                                        if (offset == 0)
                                                            sink.write(Body().data(), Body().size());
                                                        sink.done();
                                                        return true;
                                                    });
               });
    server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    // The target is a path on the same server, which lets a test check that a range survives the
    // redirect.
    server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/data"); });
    server.Get("/to-file", [fileTarget](const httplib::Request&, httplib::Response& res)
               { res.set_redirect("file://" + fileTarget); });
    // Sends the first bytes, then nothing until the test ends.
    server.Get("/stall",
               [&gate](const httplib::Request&, httplib::Response& res)
               {
                   res.set_chunked_content_provider("application/octet-stream",
                                                    [&gate](std::size_t offset, httplib::DataSink& sink)
                                                    {
                                                        // The first call sends 1000 bytes and returns. The
                                                        // server then calls again with offset 1000, and that
                                                        // call blocks in the gate with the reply still open.
                                                        if (offset == 0)
                                                            return sink.write(Body().data(), STALL_AFTER);
                                                        gate.Wait();
                                                        sink.done();
                                                        return true;
                                                    });
               });
}

// A real HTTP(S) server on a free loopback port, serving until destroyed.
class LoopbackServer
{
public:
    // The order is fixed: routes first, then the port, then the thread. Binding before the thread
    // starts means Url() has a valid port as soon as the constructor returns, and a failed bind
    // throws while there is no thread to join.
    LoopbackServer(std::unique_ptr<httplib::Server> server, const std::string& fileTarget = "/nonexistent")
        : m_server(std::move(server))
    {
        AddRoutes(*m_server, m_gate, fileTarget);
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("no free loopback port");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // A stop before the accept loop runs would be lost, and the loop would never end.
        while (!m_server->is_running())
            std::this_thread::yield();
    }
    // The gate opens first because a handler waiting in it would hold up the shutdown, and with it
    // the join, for up to 30 seconds.
    ~LoopbackServer()
    {
        m_gate.Open();
        m_server->stop();
        m_thread.join();
    }

    std::string Url(const std::string& scheme, const std::string& path) const
    {
        return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int Port() const { return m_port; }

private:
    std::unique_ptr<httplib::Server> m_server;
    Gate m_gate;
    int m_port = -1;
    std::thread m_thread;
};

// Keeps a proxy named in the environment out of the way: test traffic stays on loopback.
class LoopbackOnly : public ::testing::Test
{
protected:
    // Both spellings are set because libcurl looks for the lower-case name first and then the
    // upper-case one. An existing value is overwritten, and the change lasts for the rest of the
    // process.
    static void SetUpTestSuite()
    {
        ::setenv("no_proxy", "127.0.0.1", 1);
        ::setenv("NO_PROXY", "127.0.0.1", 1);
    }
};

class HttpClientTest : public LoopbackOnly
{
protected:
    // The secret file really exists, so a client that followed /to-file would come back with its
    // text instead of the 302 the test expects.
    HttpClientTest() : m_secret(m_dir.path() / "secret.txt")
    {
        test::WriteFile(m_secret, "local secret");
        m_server = std::make_unique<LoopbackServer>(std::make_unique<httplib::Server>(), m_secret.string());
    }

    std::string Url(const std::string& path) const { return m_server->Url("http", path); }

    // The order of these members matters: the path is built from the directory, and the server,
    // declared last, is stopped before the directory goes away.
    test::TempDir m_dir;
    std::filesystem::path m_secret;
    std::unique_ptr<LoopbackServer> m_server;
};

TEST_F(HttpClientTest, AwaitedGetReportsStatusRangesAndErrors)
{
    struct Case
    {
        std::string path;
        // -1 asks for no range. 0 does ask for one, from the first byte, and so gets 206 instead
        // of 200.
        std::int64_t rangeFrom;
        HttpResult result;
        long status;
        std::size_t bodyFrom; // expected body: Body() from here; npos for none
    };
    constexpr auto NONE = std::string::npos;
    // The last satisfiable offset is 65658, which yields one byte; 65659 is the end and gets 416.
    // /whole ignores the offset, so the caller must tell from the 200 that the body starts at 0.
    const std::vector<Case> cases = {
        {"/data", -1, HttpResult::Success, 200, 0},
        {"/data", 0, HttpResult::Success, 206, 0},
        {"/data", 1000, HttpResult::Success, 206, 1000},
        {"/data", BODY_SIZE - 1, HttpResult::Success, 206, BODY_SIZE - 1},
        // A resume exactly at the end: libcurl alone would call this a success.
        {"/data", BODY_SIZE, HttpResult::ProtocolError, 416, NONE},
        {"/whole", 1000, HttpResult::Success, 200, 0},
        {"/redirect", 10, HttpResult::Success, 206, 10},
        {"/missing", -1, HttpResult::ProtocolError, 404, NONE},
        // A server cannot send the client to a local file: the redirect is refused.
        {"/to-file", -1, HttpResult::ProtocolError, 302, NONE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path + " from " + std::to_string(c.rangeFrom));
        HttpRequest request;
        request.url = Url(c.path);
        request.rangeFrom = c.rangeFrom;
        const HttpResponse response = HttpClient::Get(request);
        EXPECT_EQ(response.result, c.result) << response.error;
        // After a followed redirect this is the status of the final reply: 206 for /redirect, not
        // 302.
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.ok(), c.result == HttpResult::Success);
        EXPECT_EQ(response.error.empty(), c.result == HttpResult::Success);
        // The page sent with an error status must not reach the caller as a body. The comparison
        // below uses EXPECT_TRUE so that a mismatch does not print 64 KiB of binary data.
        if (c.bodyFrom == NONE)
            EXPECT_TRUE(response.body.empty());
        else
            EXPECT_TRUE(response.body == Body().substr(c.bodyFrom)) << "body of " << response.body.size() << " bytes";
    }
}

TEST_F(HttpClientTest, ResponseHeadersAreKeptByLowerCaseName)
{
    HttpRequest request;
    request.url = Url("/data");
    request.rangeFrom = 1000;
    const HttpResponse response = HttpClient::Get(request);
    ASSERT_TRUE(response.ok()) << response.error;
    // at() throws when the name is absent, so a header stored under another spelling fails the
    // test. The expected value is "bytes 1000-65658/65659".
    EXPECT_EQ(response.headers.at("content-range"),
              "bytes 1000-" + std::to_string(BODY_SIZE - 1) + "/" + std::to_string(BODY_SIZE));
    // The length is that of the part sent, 64659 bytes, and not of the whole resource.
    EXPECT_EQ(response.headers.at("content-length"), std::to_string(BODY_SIZE - 1000));
}

TEST_F(HttpClientTest, EmptyBodyIsASuccess)
{
    const HttpResponse response = HttpClient::Get({.url = Url("/empty")});
    EXPECT_EQ(response.result, HttpResult::Success) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpClientTest, RefusedConnectionIsAConnectionError)
{
    const HttpResponse response =
        HttpClient::Get({.url = "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/data"});
    EXPECT_EQ(response.result, HttpResult::ConnectionError);
    // No response arrived, so there is no status to report; compare the 200 of a body that stalls
    // later.
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.error.empty());
}

TEST_F(HttpClientTest, TotalTimeOutEndsAStalledBody)
{
    HttpRequest request;
    request.url = Url("/stall");
    // The limit covers the transfer as a whole. The headers and 1000 bytes arrive at once, and the
    // silence after them uses it up.
    request.timeout = 300ms;
    const HttpResponse response = HttpClient::Get(request);
    EXPECT_EQ(response.result, HttpResult::ConnectionError);
    EXPECT_EQ(response.status, 200); // the response had arrived
    EXPECT_NE(response.error.find("timed out"), std::string::npos) << response.error;
    // The 1000 bytes that did arrive are not handed over, so a failed request cannot be taken for
    // a short but complete body.
    EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpClientTest, LowSpeedLimitEndsAStalledBody)
{
    HttpRequest request;
    request.url = Url("/stall");
    // Well above what the stalled body ever averages, so that the limit trips after one second.
    request.lowSpeedLimit = 100'000;
    request.lowSpeedTime = 1s;
    request.timeout = 20s; // a safety net far above the low-speed limit
    const HttpResponse response = HttpClient::Get(request);
    EXPECT_EQ(response.result, HttpResult::ConnectionError);
    // The text tells the two limits apart: had the 20-second total time-out ended the request, the
    // message would differ.
    EXPECT_NE(response.error.find("too slow"), std::string::npos) << response.error;
}

TEST_F(HttpClientTest, FileLocationsAreReadWithRanges)
{
    test::WriteFile(m_dir.path() / "f.txt", "hello world");
    test::WriteFile(m_dir.path() / "empty.txt", "");
    struct Case
    {
        std::string name;
        std::int64_t rangeFrom;
        HttpResult result;
        std::string body;
    };
    // "hello world" has 11 bytes. Starting at 11 reads nothing and succeeds, unlike the 416 that
    // HTTP gives at the end; 12 lies past the end and fails.
    const std::vector<Case> cases = {
        {"f.txt", -1, HttpResult::Success, "hello world"},
        {"f.txt", 6, HttpResult::Success, "world"},
        {"f.txt", 11, HttpResult::Success, ""},
        {"f.txt", 12, HttpResult::ConnectionError, ""},
        {"empty.txt", -1, HttpResult::Success, ""},
        {"missing.txt", -1, HttpResult::ConnectionError, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name + " from " + std::to_string(c.rangeFrom));
        HttpRequest request;
        request.url = "file://" + (m_dir.path() / c.name).string();
        request.rangeFrom = c.rangeFrom;
        const HttpResponse response = HttpClient::Get(request);
        EXPECT_EQ(response.result, c.result) << response.error;
        // A file has no HTTP status, so 0 is expected on success as well as on failure.
        EXPECT_EQ(response.status, 0);
        EXPECT_EQ(response.body, c.body);
    }
}

// What a stream handed to its handlers, in order.
struct StreamLog
{
    // Guards the event list and the thread check in Seen(). The other fields are written by the
    // handlers without it, so read them only after the stream has ended or the matching signal has
    // come.
    std::mutex mutex;
    std::vector<std::string> events;
    std::string data;
    long status = -1;
    HttpHeaders headers;
    HttpResponse final;
    std::thread::id thread;
    bool oneThread = true;
    test::Signal firstData;
    test::Signal completed;

    // Runs of the same event collapse into one, because the number of data chunks varies:
    // response, data, data, data, complete is kept as three entries. The first event fixes the
    // thread that later ones are compared with.
    void Seen(const std::string& event)
    {
        std::lock_guard lock(mutex);
        if (events.empty())
            thread = std::this_thread::get_id();
        oneThread = oneThread && thread == std::this_thread::get_id();
        if (events.empty() || events.back() != event)
            events.push_back(event);
    }

    // The handlers point back to this log, so it must outlive the stream; the tests declare it
    // first for that reason.
    HttpStream::Handlers Handlers(std::function<bool()> accept = [] { return true; })
    {
        HttpStream::Handlers h;
        h.onResponse = [this](long s, const HttpHeaders& hs)
        {
            Seen("response");
            status = s;
            headers = hs;
        };
        h.onData = [this, accept](const char* bytes, std::size_t size)
        {
            Seen("data");
            // The chunk is stored and signalled before accept() decides, so a refused chunk still
            // counts in data, and a test waiting for firstData wakes even if accept() throws.
            data.append(bytes, size);
            firstData.Notify();
            return accept();
        };
        h.onComplete = [this](const HttpResponse& response)
        {
            Seen("complete");
            // Stored before the signal, so a test woken by completed finds the final response in
            // place.
            final = response;
            completed.Notify();
        };
        return h;
    }
};

TEST_F(HttpClientTest, StreamDeliversResponseThenChunksThenCompletionOnOneWorker)
{
    StreamLog log;
    HttpRequest request;
    request.url = Url("/data");
    request.rangeFrom = 1000;
    HttpStream stream(request, log.Handlers());
    // Once this returns the worker calls no more handlers, and the log can be read without its
    // mutex.
    stream.Wait();
    EXPECT_TRUE(stream.Done());
    EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "complete"}));
    EXPECT_EQ(log.status, 206);
    EXPECT_EQ(log.headers.count("content-range"), 1u);
    EXPECT_TRUE(log.data == Body().substr(1000));
    EXPECT_EQ(log.final.result, HttpResult::Success);
    // The bytes went to onData, so the final response does not hold a second copy.
    EXPECT_TRUE(log.final.body.empty());
    EXPECT_TRUE(log.oneThread);
    EXPECT_NE(log.thread, std::this_thread::get_id());
}

TEST_F(HttpClientTest, StreamWithAnErrorStatusGoesStraightToCompletion)
{
    const std::vector<std::pair<std::int64_t, long>> cases = {{BODY_SIZE, 416}, {-1, 404}};
    for (const auto& [rangeFrom, status] : cases)
    {
        StreamLog log;
        HttpRequest request;
        // The expected status picks the path: 404 comes from the unknown one, 416 from /data asked
        // for at its very end.
        request.url = Url(status == 404 ? "/missing" : "/data");
        request.rangeFrom = rangeFrom;
        HttpStream stream(request, log.Handlers());
        stream.Wait();
        // Neither onResponse nor onData may run for an error status; otherwise a receiver that
        // appends to a file would store the error page.
        EXPECT_EQ(log.events, std::vector<std::string>{"complete"});
        EXPECT_EQ(log.final.result, HttpResult::ProtocolError);
        EXPECT_EQ(log.final.status, status);
    }
}

TEST_F(HttpClientTest, ReceiverThatRefusesOrThrowsEndsTheStreamAsDataProcessingError)
{
    test::LogCapture capture;
    // One receiver declines by its return value, the other throws. Both must end the same way, and
    // the exception must not escape from the worker thread.
    const std::vector<std::function<bool()>> receivers = {
        [] { return false; },
        []() -> bool { throw std::runtime_error("disk full"); },
    };
    for (const auto& accept : receivers)
    {
        StreamLog log;
        HttpStream stream({.url = Url("/data")}, log.Handlers(accept));
        stream.Wait();
        EXPECT_EQ(log.final.result, HttpResult::DataProcessingError);
        EXPECT_EQ(log.events.back(), "complete");
        // The receiver declines its first chunk, so the transfer has to stop short of the 65659
        // bytes.
        EXPECT_LT(log.data.size(), BODY_SIZE);
    }
    // The message is logged while the stream runs, so pending log lines are flushed before the
    // capture is searched.
    Debug::FlushPending();
    EXPECT_TRUE(capture.Contains("HTTP receiver failed: disk full"));
}

TEST_F(HttpClientTest, CancelStopsAStalledStreamAtOnceAndTwiceIsHarmless)
{
    StreamLog log;
    HttpRequest request;
    request.url = Url("/stall");
    request.timeout = 20s; // a late cancel would end as a time-out, not as Cancelled
    HttpStream stream(request, log.Handlers());
    // Waits until the stream is in the middle of its body, so the cancel meets a running transfer
    // and not one still connecting.
    ASSERT_TRUE(log.firstData.WaitFor(1));
    stream.Cancel();
    stream.Cancel();
    ASSERT_TRUE(log.completed.WaitFor(1));
    stream.Wait();
    EXPECT_EQ(log.final.result, HttpResult::Cancelled);
    // The data delivered before the cancel stays delivered: exactly the 1000 bytes that /stall
    // sends.
    EXPECT_EQ(log.data.size(), STALL_AFTER);
    stream.Cancel(); // after the end too
}

TEST_F(HttpClientTest, DestroyingARunningStreamCancelsItAndCompletesFirst)
{
    StreamLog log;
    HttpRequest request;
    request.url = Url("/stall");
    request.timeout = 20s;
    {
        // The inner scope destroys the stream without Wait() or Cancel(). The checks after it read
        // the log at once, so the destructor must not return before onComplete has run.
        HttpStream stream(request, log.Handlers());
        ASSERT_TRUE(log.firstData.WaitFor(1));
    }
    EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "complete"}));
    EXPECT_EQ(log.final.result, HttpResult::Cancelled);
}

TEST_F(HttpClientTest, StreamDestroyedFromItsOwnHandlerDoesNotDeadlock)
{
    StreamLog log;
    std::mutex streamMutex;
    std::unique_ptr<HttpStream> stream;
    HttpRequest request;
    request.url = Url("/stall");
    request.timeout = 20s;
    {
        // The worker may deliver data before the assignment below is finished. Holding the lock
        // across it makes the handler wait until the pointer is set, so its reset() finds the
        // stream.
        std::lock_guard lock(streamMutex);
        stream = std::make_unique<HttpStream>(request, log.Handlers(
                                                           [&]
                                                           {
                                                               std::lock_guard inner(streamMutex);
                                                               // This runs the destructor on the stream's own
                                                               // worker, where waiting for that thread to finish
                                                               // would never end.
                                                               stream.reset();
                                                               return true;
                                                           }));
    }
    // The stream object is gone by now, so the test cannot call Wait() on it and relies on the
    // log's signal.
    ASSERT_TRUE(log.completed.WaitFor(1));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.final.result, HttpResult::Cancelled);
}

// TLS against servers whose certificates come from a CA made for the test.
class HttpsTest : public LoopbackOnly
{
protected:
    // The certificates come from the same CA, and the last two each have a single defect, so a
    // refusal can be traced to that defect. The valid one names the IP address because that is the
    // host in the URLs.
    HttpsTest()
    {
        m_ca.WritePemBundle(m_bundle);
        m_valid = Serve({.ipNames = {"127.0.0.1"}});
        m_wrongHost = Serve({.dnsNames = {"wrong.example"}});
        m_expired = Serve({.ipNames = {"127.0.0.1"}, .expired = true});
    }
    // The bundle belongs to HttpClient and not to a request, so without this it would stay in
    // force for tests that run later.
    ~HttpsTest() override { HttpClient::SetExtraCaBundle(""); }

    // The server gets raw pointers to the certificate and key, which m_certs keeps owned. That
    // vector is declared before the servers, so it is destroyed after them.
    std::unique_ptr<LoopbackServer> Serve(const test::CertificateRequest& request)
    {
        m_certs.push_back(m_ca.Issue(request));
        auto server = std::make_unique<httplib::SSLServer>(m_certs.back().cert.get(), m_certs.back().key.get());
        // An ASSERT would not compile here, since it returns without a value and this function has
        // to return a server.
        EXPECT_TRUE(server->is_valid());
        return std::make_unique<LoopbackServer>(std::move(server));
    }

    test::TempDir m_dir;
    // The initialiser uses m_dir, which must therefore stay declared above it.
    std::filesystem::path m_bundle = m_dir.path() / "ca.pem";
    test::TestCertificateAuthority m_ca;
    std::vector<test::IssuedCertificate> m_certs;
    std::unique_ptr<LoopbackServer> m_valid, m_wrongHost, m_expired;
};

TEST_F(HttpsTest, CertificatesAreAcceptedOnlyWhenChainValidityAndHostNameHold)
{
    struct Case
    {
        const char* name;
        LoopbackServer* server;
        std::string bundle;
        HttpResult result;
    };
    // Each refused row differs from the first in one respect only: the bundle, the host name or
    // the expiry. The second row also shows that trust ends as soon as the bundle is taken away.
    const std::vector<Case> cases = {
        {"trusted through the extra bundle", m_valid.get(), m_bundle.string(), HttpResult::Success},
        {"unknown CA", m_valid.get(), "", HttpResult::ConnectionError},
        {"issued for another host", m_wrongHost.get(), m_bundle.string(), HttpResult::ConnectionError},
        {"expired", m_expired.get(), m_bundle.string(), HttpResult::ConnectionError},
        {"unreadable bundle", m_valid.get(), (m_dir.path() / "missing.pem").string(), HttpResult::ConnectionError},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HttpClient::SetExtraCaBundle(c.bundle);
        EXPECT_EQ(HttpClient::ExtraCaBundle(), c.bundle);
        HttpRequest request;
        request.url = c.server->Url("https", "/data");
        // The offset shows that ranges work over TLS too; the accepted row must return the body
        // from byte 5 on.
        request.rangeFrom = 5;
        const HttpResponse response = HttpClient::Get(request);
        EXPECT_EQ(response.result, c.result) << response.error;
        if (c.result == HttpResult::Success)
            EXPECT_TRUE(response.body == Body().substr(5));
        else
            EXPECT_FALSE(response.error.empty());
    }
}

TEST_F(HttpsTest, FailuresNameTheirCause)
{
    HttpClient::SetExtraCaBundle((m_dir.path() / "missing.pem").string());
    EXPECT_NE(HttpClient::Get({.url = m_valid->Url("https", "/data")}).error.find("cannot read the CA bundle"),
              std::string::npos);
    // With a readable bundle in place the chain is accepted, which leaves the host name as the
    // only reason to fail. The message must name the host that was asked for.
    HttpClient::SetExtraCaBundle(m_bundle.string());
    const std::string wrongHost = HttpClient::Get({.url = m_wrongHost->Url("https", "/data")}).error;
    EXPECT_NE(wrongHost.find("127.0.0.1"), std::string::npos) << wrongHost;
}

TEST_F(HttpsTest, StreamsOverTls)
{
    HttpClient::SetExtraCaBundle(m_bundle.string());
    StreamLog log;
    // The bundle is set before this line because the constructor starts the transfer. Without a
    // range the status is 200 and the chunks must add up to the whole body.
    HttpStream stream({.url = m_valid->Url("https", "/data")}, log.Handlers());
    stream.Wait();
    EXPECT_EQ(log.final.result, HttpResult::Success) << log.final.error;
    EXPECT_EQ(log.status, 200);
    EXPECT_TRUE(log.data == Body());
}
} // namespace
} // namespace hk::engine
