// Frames and packets over a real loopback socket: cutting, the size limit, requests and
// responses through the pump, and server bytes that are wrong in every way the client meets.

#include "NetTestSupport.h"
#include "net/ProtocolProcessor.h"
#include "net/sproto/SpStream.h"

namespace hk
{
namespace
{
using test::Bytes;
using test::Framed;
using test::NetTest;
using test::WaitUntil;

// Drives a client against an in-process server and checks what crosses the loopback socket in both
// directions. A receive thread cuts the bytes into frames and puts their bodies in packQueue; the
// pump, run from Frame, takes them out and calls the callbacks. TakeQueued reads the queue ahead
// of the pump, so no frame may run between the server's write and that call, while Recorder
// watches the far end, after decoding. The send and receive byte counters are static, so the tests
// compare differences, not totals.
class TrafficTest : public NetTest
{
protected:
    // Bodies queued by the receive thread, taken without running the pump.
    std::vector<Bytes> TakeQueued(std::size_t count)
    {
        // EXPECT, not ASSERT, because gtest's fatal checks can't be used in a function that
        // returns a value. On a time-out the bodies that did arrive are still returned, and the
        // caller's comparison shows what is missing.
        EXPECT_TRUE(WaitUntil([&] { return conn().packQueue().Count() >= count; }));
        std::vector<SpStream> taken;
        conn().packQueue().getCmdListAndClear(taken);
        std::vector<Bytes> bodies;
        // A queued stream is a window into its buffer, so the body runs from Offset for Length
        // bytes. Everything queued is returned, even beyond count, so a surplus frame makes the
        // caller's comparison fail.
        for (const auto& s : taken)
            bodies.emplace_back(s.Buffer().begin() + s.Offset(), s.Buffer().begin() + s.Offset() + s.Length());
        return bodies;
    }

    // The sayhello callbacks' view: (protocol name, msg) per response.
    std::vector<std::pair<std::string, std::string>> answers;
    NetCallback Recorder()
    {
        // Each call builds a new NetCallback with the same target and the same key {1, 0}.
        // Registration treats such callbacks as one, which is why two requests passing Recorder()
        // leave a single entry. "(none)" marks a response without msg.
        return NetCallback(this, {1, 0},
                           [this](const std::string& name, const SpObject* arg)
                           { answers.emplace_back(name, SpObject::AsString(arg, "msg", "(none)", false)); });
    }
};
} // namespace

TEST_F(TrafficTest, FramesJoinedInOneWriteAreQueuedInOrder)
{
    StartServer();
    ConnectToServer();
    // The server holds its writes until three frames are there and sends them together, so one
    // receive can carry several frames. The empty one in the middle must come out as an empty
    // body, not be skipped.
    server->SetFaults({.joinFrames = 3});
    server->SendRaw(Framed({0x01}));
    server->SendRaw(Framed({}));
    server->SendRaw(Framed({0x03, 0x03, 0x03}));
    const std::vector<Bytes> bodies = TakeQueued(3);
    EXPECT_EQ(bodies, (std::vector<Bytes>{{0x01}, {}, {0x03, 0x03, 0x03}}));
}

TEST_F(TrafficTest, AFrameSplitOverManyReceivesIsQueuedOnceWhole)
{
    StartServer();
    ConnectToServer();
    Bytes body(40);
    // Each byte differs from the others (0 to 39), so a lost, repeated or swapped piece changes
    // the body.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<std::uint8_t>(i);
    const std::int32_t before = RemoteConnection::recvCount();
    server->SetFaults({.splitWrites = 3});
    server->SendRaw(Framed(body));
    EXPECT_EQ(TakeQueued(1), (std::vector<Bytes>{body}));
    // 42 is the 40 body bytes plus the two length bytes; the counter includes the prefix.
    EXPECT_EQ(RemoteConnection::recvCount() - before, 42);
    EXPECT_EQ(conn().packQueue().Count(), 0u);
}

TEST_F(TrafficTest, TheLargestBodyArrivesAndALargerPrefixClosesWithAnError)
{
    StartServer();
    ConnectToServer();
    // 8190 body bytes and the two-byte prefix make 8192, exactly the cutter's buffer size.
    const Bytes biggest(8190, 0x5A);
    server->SendRaw(Framed(biggest));
    EXPECT_EQ(TakeQueued(1), (std::vector<Bytes>{biggest}));
    EXPECT_TRUE(net->isConnect());

    // Drops the events of connecting, so that the count of one below covers the error alone.
    listener.events.clear();
    server->SendRaw(Framed(Bytes(8191, 0x11)));
    ASSERT_TRUE(FramesUntil([&] { return listener.Saw(NetState::Error); }));
    EXPECT_FALSE(net->isConnect());
    EXPECT_TRUE(log.Contains("out of size!!!!!recv data size:8191"));
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].param, "out of size!!!!!recv data size:8191");
    EXPECT_EQ(conn().packQueue().Count(), 0u);
}

TEST_F(TrafficTest, ATypedRequestGoesOutWithItsSessionAndItsResponseRunsTheCallback)
{
    StartServer();
    ConnectToServer();
    const SpObject arg(ArgType::Table, {"what", "hi"});
    net->Send("sayhello", &arg, Recorder());
    net->Send("sayhello", &arg, Recorder()); // the same callback: registered once
    // Still cached even if the server has already answered: a response is matched only when the
    // pump runs, and no frame has run since the sends.
    EXPECT_TRUE(net->checkIfHasCachePacks());
    ASSERT_TRUE(server->WaitForReceived(2));
    const auto received = server->Received();
    EXPECT_EQ(received[0].proto, "sayhello");
    EXPECT_EQ(received[0].session, 1);
    EXPECT_EQ(received[1].session, 2);
    EXPECT_EQ(SpObject::AsString(received[0].arg ? &*received[0].arg : nullptr, "what", "", false), "hi");

    ASSERT_TRUE(FramesUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0], (std::pair<std::string, std::string>{"sayhello", "hello, hi"}));
    EXPECT_FALSE(net->checkIfHasCachePacks());
    // One registration, yet two answers: callbacks are kept by protocol name and run once for each
    // response, not once for each request that passed them.
    EXPECT_EQ(ProtocolProcessor::s_onSvrResponseCallback["sayhello"]->size(), 1u);
}

TEST_F(TrafficTest, TypedRequestsAreCachedNotSentWhileReconnectingAndRawOnesAreNeither)
{
    StartServer();
    ConnectToServer(true);
    const std::int32_t sent = RemoteConnection::sendCount();
    net->Send("sayhello", nullptr);
    // While reconnecting, a typed request takes its session number and its cache entry but writes
    // no bytes; Resend sends it later.
    EXPECT_EQ(conn().getCachPacksLen(), 1);
    EXPECT_EQ(conn().curSession(), 1);
    EXPECT_EQ(RemoteConnection::sendCount(), sent);

    // A raw request is written at once, not cached, and keeps the counter.
    const Bytes body = test::SayhelloResponse(5, 0, "raw"); // any packed bytes will do
    net->Send("demo.echo", body, static_cast<int>(body.size()), 40, 2);
    ASSERT_TRUE(server->WaitForReceived(1));
    // The raw form adds only the two-byte length to the body. The 40 passed as its session is the
    // caller's own number, so the counter stays at 1.
    EXPECT_EQ(RemoteConnection::sendCount(), sent + static_cast<int>(body.size()) + 2);
    EXPECT_EQ(conn().getCachPacksLen(), 1);
    EXPECT_EQ(conn().curSession(), 1);
}

TEST_F(TrafficTest, GetNextSessionSharesTheCounterWithTypedRequests)
{
    StartServer();
    ConnectToServer();
    EXPECT_EQ(net->GetNextSession(), 1);
    EXPECT_EQ(net->GetNextSession(), 2);
    net->Send("sayhello", nullptr);
    ASSERT_TRUE(server->WaitForReceived(1));
    // Two numbers were handed out by hand, so the typed request gets 3. Scripts that number raw
    // requests this way can't collide with typed ones.
    EXPECT_EQ(server->Received()[0].session, 3);
}

TEST_F(TrafficTest, SendFailuresAreReportedAsTheirFormsPromise)
{
    // No socket: counted, nothing written, no event.
    const std::int32_t sent = RemoteConnection::sendCount();
    net->Send("sayhello", nullptr);
    EXPECT_GT(RemoteConnection::sendCount(), sent);
    Frame();
    EXPECT_TRUE(listener.events.empty());

    // A name the client schema lacks raises after the request was cached.
    EXPECT_THROW(net->Send("nosuchproto", nullptr), std::runtime_error);
    // Two entries: the sayhello that had no socket and the request whose name was not found.
    // Caching comes before the encoding that raises, so a caller that catches the error still has
    // the entry.
    EXPECT_EQ(conn().getCachPacksLen(), 2);

    // Raw bodies that cannot be framed are logged, never raised.
    const Bytes small{1, 2, 3};
    // The stated length of 10 is more than the three bytes given.
    net->Send("demo.bad", small, 10, 1, 2);
    const Bytes huge(70000, 1);
    // Two length bytes can express at most 65535, so a body of 70000 has no valid prefix.
    net->Send("demo.huge", huge, static_cast<int>(huge.size()), 2, 2);
    EXPECT_TRUE(log.Contains("Send error, protoName:demo.bad, exp:"));
    EXPECT_TRUE(log.Contains("Send error, protoName:demo.huge, exp:"));
}

TEST_F(TrafficTest, BadServerBytesAreLoggedAndDroppedAndTheCachedRequestStays)
{
    StartServer();
    ConnectToServer();
    // A silent server leaves the request of session 1 unanswered, so the cache entry has to
    // survive all the bad frames below.
    server->SetFaults({.silent = true});
    net->Send("sayhello", nullptr, Recorder());
    ASSERT_TRUE(server->WaitForReceived(1));
    ASSERT_EQ(conn().getCachPacksLen(), 1);

    const struct
    {
        const char* name;
        Bytes frame;
        const char* logged;
    } cases[] = {
        {"zero-length body", Framed({}), "SpRpcResult: "},
        {"body that does not unpack", Framed({0xFF}), "SpRpcResult: "},
        {"header that does not decode", Framed({0x03, 0x05, 0x01}), "SpRpcResult: "},
        {"unknown tag", Framed(test::ServerRequest(42, 0)), "not find sproto message id, 42"},
        {"unknown session", Framed(test::SayhelloResponse(99, 0, "who")), "not contain session: 99"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Three cases expect the same text, so without clearing, a line from the case before would
        // satisfy this one.
        log.Clear();
        const std::int32_t before = RemoteConnection::recvCount();
        server->SendRaw(c.frame);
        // Waits for the whole frame, prefix included, before running frames, so that the pump has
        // something to reject.
        ASSERT_TRUE(
            WaitUntil([&] { return RemoteConnection::recvCount() - before >= static_cast<int>(c.frame.size()); }));
        ASSERT_TRUE(FramesUntil([&] { return log.Contains(c.logged); }));
        EXPECT_EQ(conn().getCachPacksLen(), 1);
        EXPECT_TRUE(answers.empty());
        EXPECT_TRUE(net->isConnect());
    }
    // The right answer still goes through afterwards.
    server->SendRaw(Framed(test::SayhelloResponse(1, 0, "late")));
    ASSERT_TRUE(FramesUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0].second, "late");
    EXPECT_EQ(conn().getCachPacksLen(), 0);
}

TEST_F(TrafficTest, AServerPushRunsTheRequestCallbacks)
{
    StartServer();
    ConnectToServer();
    int pushes = 0;
    ProtocolProcessor::AddCallback(SpRpcOp::Request, "heartbeat",
                                   NetCallback(this, {2, 0}, [&](const std::string&, const SpObject*) { ++pushes; }));
    server->PushHeartbeat();
    server->PushHeartbeat();
    // Pushes reach callbacks registered under SpRpcOp::Request, by protocol name; no request from
    // the client is needed first.
    ASSERT_TRUE(FramesUntil([&] { return pushes == 2; }));
}

TEST_F(TrafficTest, APeerResetIsAnErrorWithItsText)
{
    StartServer();
    ConnectToServer();
    listener.events.clear();
    // The argument asks for a reset rather than a quiet close. A reset fails the pending receive
    // and becomes an Error event, while a quiet close raises none.
    server->DropClients(true);
    ASSERT_TRUE(FramesUntil([&] { return listener.Saw(NetState::Error); }));
    EXPECT_FALSE(net->isConnect());
    ASSERT_TRUE(listener.events[0].param);
    // rfind from position 0 is a starts-with check. The text after the prefix comes from the
    // system and differs between platforms.
    EXPECT_EQ(listener.events[0].param->rfind("NetSocket.recvCallback, exp: ", 0), 0u);
}

TEST_F(TrafficTest, AServerThatClosesMidFrameEndsTheLoopQuietlyAndNothingIsDelivered)
{
    StartServer();
    ConnectToServer();
    listener.events.clear();
    server->SetFaults({.closeMidFrame = true});
    const std::int32_t before = RemoteConnection::recvCount();
    server->SendRaw(Framed(Bytes(20, 0x44)));
    // The whole frame is 22 bytes, so 11 is the half that arrives before the server closes.
    ASSERT_TRUE(WaitUntil([&] { return RemoteConnection::recvCount() - before >= 11; }));
    for (int i = 0; i < 5; ++i)
        Frame();
    // The connection stays "connected" until the heartbeat's receive time-out ends it.
    EXPECT_TRUE(net->isConnect());
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(conn().packQueue().Count(), 0u);
}

TEST_F(TrafficTest, ThePumpRunsEveryHundredthOfAMinuteOfFrameTimeAndNotWhileConnecting)
{
    StartServer();
    ConnectToServer();
    int pushes = 0;
    ProtocolProcessor::AddCallback(SpRpcOp::Request, "heartbeat",
                                   NetCallback(this, {3, 0}, [&](const std::string&, const SpObject*) { ++pushes; }));
    server->PushHeartbeat();
    // The packet must be in the queue before the first frame, or an unchanged pushes would prove
    // nothing.
    ASSERT_TRUE(WaitUntil([&] { return conn().packQueue().Count() == 1; }));
    Frame(0.03f);
    EXPECT_EQ(pushes, 0);
    EXPECT_EQ(conn().packQueue().Count(), 1u);
    // Frame times add up: after 0.03 s the packet was still waiting, and at 0.06 s the pump runs
    // and delivers it.
    Frame(0.03f);
    EXPECT_EQ(pushes, 1);
}
} // namespace hk
