// The heartbeat on the manual clock (its 5 s ticks, 15 s keep-alives and 40 s receive time-out
// run in milliseconds) and the resend cache with Resend, against the in-process server.

#include "NetTestSupport.h"

#include <chrono>
#include <thread>

namespace hk
{
namespace
{
using std::chrono::milliseconds;
using test::NetTest;
using test::WaitUntil;

// Keep-alives are requests without a session.
bool IsKeepAlive(const DevGameServerPacket& p)
{
    // A session of 0 alone is not enough. A packet without a protocol name is left out, so a frame
    // the server could not name does not pass for a keep-alive.
    return p.session == 0 && !p.proto.empty();
}

// Keeps the order of arrival, so one comparison checks both the numbers and their order. A named
// keep-alive followed by sessions 7 and 8 gives {7, 8}. A nameless packet with session 0 stays in
// the list as 0 and makes the comparison fail.
std::vector<std::int32_t> Sessions(const std::vector<DevGameServerPacket>& packets)
{
    std::vector<std::int32_t> out;
    for (const auto& p : packets)
        if (!IsKeepAlive(p))
            out.push_back(p.session);
    return out;
}

std::size_t KeepAlives(const DevGameServer& server)
{
    std::size_t n = 0;
    for (const auto& p : server.Received())
        n += IsKeepAlive(p) ? 1 : 0;
    return n;
}

std::size_t Undecodable(const DevGameServer& server)
{
    std::size_t n = 0;
    for (const auto& p : server.Received())
        n += p.undecodable ? 1 : 0;
    return n;
}

// The packet keys the fixture loads, with a keep-alive protocol.
std::string WithKeepAlive(const std::string& proto)
{
    std::string json = test::PacketKeysJson(test::SharedPacketKeys());
    // The entry goes right behind the first brace and ends in a comma, so the fixture's JSON must
    // be an object with at least one entry: {"a": 1} becomes {"HeartbeatProto": "sayhello", "a":
    // 1}. The name is inserted unescaped and must hold no quotes.
    return json.insert(json.find('{') + 1, "\"HeartbeatProto\": \"" + proto + "\", ");
}
} // namespace

TEST_F(NetTest, FortySecondsOfSilenceDisconnect)
{
    StartServer();
    ConnectToServer();
    listener.events.clear();
    // Ticks at 1 ms, 5 s + 1 ms ... the one at 35 s + 1 ms finds 35 s of silence.
    clock->Advance(milliseconds(40'000));
    EXPECT_TRUE(net->isConnect());
    // The tick at 40 s + 1 ms is the first to find the full 40 s. The time-out is noticed on a
    // tick, not between two.
    clock->Advance(milliseconds(1));
    EXPECT_FALSE(net->isConnect());
    EXPECT_FALSE(conn().IsHeartbeatRunning());
    // The connection state has already changed, but listeners hear of it when a frame is pumped.
    Frame();
    EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::Disconnect}));
    EXPECT_TRUE(log.Contains("disconnect."));
}

TEST_F(NetTest, KeepAlivesGoOutEveryFifteenSecondsAndTakeNoSessionNorCacheEntry)
{
    test::ScopedSettings keepAlive(WithKeepAlive("sayhello"));
    StartServer();
    ConnectToServer();
    clock->Advance(milliseconds(10'000));
    // Two ticks have run by now, at 1 ms and 5,001 ms. The keep-alive waits for the one at 10,001
    // ms.
    EXPECT_EQ(KeepAlives(*server), 0u);
    clock->Advance(milliseconds(1)); // the third tick
    ASSERT_TRUE(WaitUntil([&] { return KeepAlives(*server) == 1; }));
    // Three more ticks of 5 s lead to 25,001 ms, where the second keep-alive is due.
    clock->Advance(milliseconds(15'000));
    ASSERT_TRUE(WaitUntil([&] { return KeepAlives(*server) == 2; }));
    EXPECT_EQ(conn().getCachPacksLen(), 0);
    EXPECT_EQ(conn().curSession(), 0);
    EXPECT_EQ(server->Received().size(), 2u);
    EXPECT_EQ(server->Received()[0].proto, "sayhello");
    EXPECT_EQ(Undecodable(*server), 0u);
}

// A stock server decodes every frame the client sends: with no keep-alive protocol (or one the
// client schema lacks) nothing goes out, and the receive time-out still runs.
TEST_F(NetTest, WithoutAKeepAliveProtocolNoFrameGoesOut)
{
    for (const char* proto : {"", "nosuchproto"})
    {
        SCOPED_TRACE(proto);
        test::ScopedSettings keepAlive(WithKeepAlive(proto));
        StartServer();
        log.Clear();
        ConnectToServer();
        // This passes 10,001 ms and 25,001 ms, the two ticks at which a configured keep-alive
        // would have gone out.
        clock->Advance(milliseconds(30'001));
        EXPECT_TRUE(server->Received().empty());
        // An empty name turns keep-alives off without a word, while a name the schema lacks is
        // reported in the log.
        EXPECT_EQ(log.Contains("no keep-alive is sent"), *proto != 0);
        clock->Advance(milliseconds(10'000));
        EXPECT_FALSE(net->isConnect());
        EXPECT_TRUE(server->Received().empty());
    }
}

// As in a real run, the heartbeat ticks on a worker thread while the main thread sends and pumps.
TEST_F(NetTest, HeartbeatTicksOnAWorkerThreadBesideTheMainThread)
{
    test::ScopedSettings keepAlive(WithKeepAlive("sayhello"));
    StartServer();
    ConnectToServer();
    // The callback is registered once, with the first request, and then runs for the answers to
    // the later sayhello requests too.
    int answers = 0;
    net->Send("sayhello", nullptr,
              NetCallback(nullptr, {3, 0}, [&](const std::string&, const SpObject*) { ++answers; }));
    std::thread ticker(
        [&]
        {
            // Six steps make 30 s, with ticks from 1 ms to 25,001 ms: two keep-alives, and still
            // short of the 40 s time-out whatever the threads' timing.
            for (int i = 0; i < 6; ++i)
                clock->Advance(milliseconds(5'000));
        });
    for (int i = 0; i < 20; ++i)
    {
        net->Send("sayhello", nullptr);
        Frame();
    }
    // Join before the fatal assertions: they return from the test, and destroying a thread that is
    // still joinable ends the process.
    ticker.join();
    // 23 packets are the first request, the 20 of the loop and the 2 keep-alives. The answers stop
    // at 21 because the keep-alives bring none to the callback.
    ASSERT_TRUE(WaitUntil([&] { return KeepAlives(*server) == 2 && server->Received().size() == 23; }));
    ASSERT_TRUE(FramesUntil([&] { return answers == 21; }));
    EXPECT_EQ(Undecodable(*server), 0u);
}

TEST_F(NetTest, AnyReceivedBytesPostponeTheTimeOut)
{
    StartServer();
    ConnectToServer();
    clock->Advance(milliseconds(30'000));
    // The count is read before the push, so a packet that arrives at once still shows as a rise.
    const std::int32_t before = RemoteConnection::recvCount();
    server->PushHeartbeat();
    ASSERT_TRUE(WaitUntil([&] { return RemoteConnection::recvCount() > before; }));
    // Now 30 s: the tick at 65 s + 1 ms sees 35 s of silence, the one at 70 s + 1 ms 40 s.
    clock->Advance(milliseconds(40'000));
    EXPECT_TRUE(net->isConnect());
    // Reaches 71 s and so passes the deciding tick at 70 s + 1 ms. Silence is counted from the
    // tick at 30 s + 1 ms, the first one after the bytes came in.
    clock->Advance(milliseconds(1'001));
    EXPECT_FALSE(net->isConnect());
}

TEST_F(NetTest, ANewConnectRestartsTheHeartbeatAndAnOldTimerNoLongerActs)
{
    StartServer();
    ConnectToServer();
    clock->Advance(milliseconds(30'000));
    net->Close();
    EXPECT_EQ(clock->PendingTimers(), 0u);
    ConnectToServer();
    EXPECT_EQ(clock->PendingTimers(), 1u);
    // The new heartbeat has seen at most 35 s of silence by its last tick. Had the old count of 30
    // s carried over, the connection would have dropped long before this.
    clock->Advance(milliseconds(39'000));
    EXPECT_TRUE(net->isConnect());
}

TEST_F(NetTest, AFailingSendClosesWithAnErrorAndKeepsEveryTypedRequest)
{
    StartServer();
    ConnectToServer();
    server->DropClients(); // a quiet close: the client's receive loop just ends
    listener.events.clear();
    int sends = 0;
    // The first sends after the peer has closed can still succeed, as the socket accepts the bytes
    // before the failure is known. The loop therefore sends until the connection reports the
    // error, and counts as it goes.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            net->Send("sayhello", nullptr);
            ++sends;
            return !net->isConnect();
        }));
    // The request whose send failed is in the cache as well, so the cache size equals the number
    // of attempts. Sessions start at 1, which makes that number the failing session in the log
    // line below.
    EXPECT_EQ(conn().getCachPacksLen(), sends);
    Frame();
    ASSERT_EQ(listener.States(), (std::vector<NetState>{NetState::Error}));
    EXPECT_FALSE(listener.events[0].param);
    EXPECT_TRUE(log.Contains("send error, protoName:sayhello, session:" + std::to_string(sends) + ", exp:"));
}

TEST_F(NetTest, ResendSendsTheCachedRequestsAgainAndSucceedsWhenAllAreAnswered)
{
    StartServer();
    // Passing true connects in the reconnecting state: typed requests are cached under their
    // session numbers but held back until Resend.
    ConnectToServer(true);
    const SpObject arg(ArgType::Table, {"what", "again"});
    for (int i = 0; i < 3; ++i)
        net->Send("sayhello", &arg);
    EXPECT_EQ(server->Received().size(), 0u);
    listener.events.clear();
    net->Resend(false);
    ASSERT_TRUE(server->WaitForReceived(3));
    EXPECT_EQ(Sessions(server->Received()), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(SpObject::AsString(server->Received()[2].arg ? &*server->Received()[2].arg : nullptr, "what", "", false),
              "again");
    ASSERT_TRUE(FramesUntilEvents(2));
    EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::ResendStart, NetState::ResendSuccess}));
    // Start and success must reach the listener in different frames, even when the answers come in
    // quickly.
    EXPECT_LT(listener.events[0].frame, listener.events[1].frame);
    EXPECT_FALSE(net->checkIfHasCachePacks());
    EXPECT_TRUE(log.Contains("resend: sayhello, 3"));

    // Reconnecting is over: the next request goes straight out.
    net->Send("sayhello", nullptr);
    ASSERT_TRUE(server->WaitForReceived(4));
}

TEST_F(NetTest, ResendWithNewSessionsStartsAtTheNumberLastIssued)
{
    StartServer();
    for (const bool useNew : {true, false})
    {
        SCOPED_TRACE(useNew);
        // Drops the unanswered requests of the previous pass, which would otherwise be sent again
        // with the three new ones.
        net->ClearMsgQueue();
        server->SetFaults({.silent = true});
        ConnectToServer(true);
        const std::size_t seen = server->Received().size();
        const std::int32_t base = conn().curSession();
        // Two numbers are taken without a request, so the cached sessions do not begin right after
        // base and the two numbering modes can be told apart.
        net->GetNextSession();
        net->GetNextSession();
        for (int i = 0; i < 3; ++i)
            net->Send("sayhello", nullptr); // base + 3, 4, 5
        net->Resend(useNew);
        ASSERT_TRUE(server->WaitForReceived(seen + 3));
        const auto all = server->Received();
        // The server keeps the packets of both passes, so the first "seen" ones are skipped.
        const std::vector<std::int32_t> got =
            Sessions(std::vector<DevGameServerPacket>(all.begin() + static_cast<long>(seen), all.end()));
        if (useNew)
        {
            // With base 0 the requests were cached as 3, 4 and 5 and go out as 5, 6 and 7. The
            // number last issued is used again for the first request, and the counter ends one
            // past the last number sent.
            EXPECT_EQ(got, (std::vector<std::int32_t>{base + 5, base + 6, base + 7}));
            EXPECT_EQ(conn().curSession(), base + 8);
        }
        else
        {
            EXPECT_EQ(got, (std::vector<std::int32_t>{base + 3, base + 4, base + 5}));
            EXPECT_EQ(conn().curSession(), base + 5);
        }
        std::vector<std::int32_t> cached;
        for (const auto& info : conn().CachePacks())
            cached.push_back(info.session);
        // The cache must carry the numbers that went out, since the answers will name those.
        EXPECT_EQ(cached, got);
    }
}

TEST_F(NetTest, ResendFailsWhenTheSummedFrameTimeReachesFifteenSeconds)
{
    StartServer();
    server->SetFaults({.silent = true});
    ConnectToServer(true);
    net->Send("sayhello", nullptr);
    listener.events.clear();
    net->Resend(false);
    // 29 frames of 0.5 s sum to 14.5 s, and the 30th reaches 15 s exactly. Halves add up without
    // rounding in a float, so the limit falls on a known frame.
    for (int i = 0; i < 29; ++i)
        Frame(0.5f);
    EXPECT_EQ(conn().curNetState(), NetState::ResendStart);
    Frame(0.5f);
    EXPECT_EQ(conn().curNetState(), NetState::ResendFail);
    EXPECT_FALSE(net->isConnect());
    // The state changes inside one frame, and the listener is told in the next.
    Frame(0.5f);
    EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::ResendStart, NetState::ResendFail}));
    EXPECT_TRUE(log.Contains("resend failed"));
    EXPECT_EQ(conn().getCachPacksLen(), 1); // kept for the next try
}

TEST_F(NetTest, ResendWithAnEmptyCacheSucceedsOnTheFollowingFrame)
{
    net->Resend(true);
    Frame();
    EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::ResendStart}));
    // The state runs one event ahead of the listener: this frame delivers the start and already
    // finds nothing left to wait for.
    EXPECT_EQ(conn().curNetState(), NetState::ResendSuccess);
    Frame();
    EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::ResendStart, NetState::ResendSuccess}));
}

TEST_F(NetTest, HeartbeatsDoNotDisturbAResend)
{
    test::ScopedSettings keepAlive(WithKeepAlive("sayhello"));
    StartServer();
    server->SetFaults({.silent = true});
    ConnectToServer(true);
    net->Send("sayhello", nullptr);
    net->Send("sayhello", nullptr);
    clock->Advance(milliseconds(26'000)); // two keep-alives
    // Keep-alives go out even while typed requests are held back for the resend.
    ASSERT_TRUE(WaitUntil([&] { return KeepAlives(*server) == 2; }));
    EXPECT_EQ(conn().getCachPacksLen(), 2);
    net->Resend(true);
    ASSERT_TRUE(server->WaitForReceived(4));
    // The two requests were cached as 1 and 2, and new numbering starts at the last one issued, 2.
    // Had the keep-alives taken sessions, the numbers would be higher.
    EXPECT_EQ(Sessions(server->Received()), (std::vector<std::int32_t>{2, 3}));
}

TEST_F(NetTest, ClearMsgQueueForgetsCachedRequestsAndQueuedPackets)
{
    StartServer();
    ConnectToServer(true);
    net->Send("sayhello", nullptr);
    server->PushHeartbeat();
    // No frame is pumped after the push, so the packet stays in the queue until it is cleared.
    ASSERT_TRUE(WaitUntil([&] { return conn().packQueue().Count() == 1; }));
    net->ClearMsgQueue();
    EXPECT_FALSE(net->checkIfHasCachePacks());
    EXPECT_EQ(conn().packQueue().Count(), 0u);
    // The session counter is not reset, so the number of a forgotten request is not handed out
    // again.
    EXPECT_EQ(conn().curSession(), 1);
}
} // namespace hk
