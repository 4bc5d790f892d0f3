// Connecting, closing and the state events, against the in-process server on loopback.

#include "NetTestSupport.h"
#include "engine/core/Runtime.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hk
{
namespace
{
using test::NetTest;

// A loopback listener whose accept queue is full, so that a further connect stays pending.
class FullBacklog
{
public:
    // Sets up the listener and uses up its queue before the test connects, so the test's own
    // connect finds no room and gets no answer.
    FullBacklog()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which asks the system for a free one;
        // getsockname then reports which port it chose.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listener, 0);
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Linux queues backlog + 1 connections; fill the queue and then some.
        for (int i = 0; i < 3; ++i)
        {
            // Non-blocking, because a connect beyond the queue's room would otherwise hang the
            // constructor.
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            // The descriptors stay open until the destructor runs; closing them earlier could free
            // the queue and let the test's connect complete.
            m_fillers.push_back(fd);
        }
    }
    ~FullBacklog()
    {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};
} // namespace

TEST_F(NetTest, AConnectReportsStartThenSuccessInSuccessiveFrames)
{
    StartServer();
    // Connect returns false here although the attempt is under way: the result arrives later
    // through the state events. The current state changes at once, while listeners hear of it from
    // a later frame.
    EXPECT_FALSE(net->Connect("127.0.0.1", server->Port(), false));
    EXPECT_EQ(conn().curNetState(), NetState::ConnectStart);
    EXPECT_TRUE(listener.events.empty()); // queued, not delivered yet
    ASSERT_TRUE(FramesUntilEvents(2));
    EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::ConnectStart, NetState::ConnectSuccess}));
    // Two states queued close together must still reach the listener in different frames.
    EXPECT_LT(listener.events[0].frame, listener.events[1].frame);
    EXPECT_TRUE(net->isConnect());
    EXPECT_TRUE(conn().IsHeartbeatRunning());
    EXPECT_TRUE(log.Contains("ClientNet, connect: 127.0.0.1 port: " + std::to_string(server->Port()) + " handle: "));
}

TEST_F(NetTest, AReceiveThatFailsAtOnceComesAfterTheConnectsSuccess)
{
    StartServer();
    DevGameServerFaults faults;
    faults.onAccept = {0xFF, 0xFF}; // a prefix larger than the receive buffer: the first receive fails
    server->SetFaults(faults);
    // The failing receive races the connect's completion; many connects give it its chances.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        SCOPED_TRACE(attempt);
        // Each round starts from the Error state left by the last one, so this also shows that a
        // failed connection can be opened again without closing it first.
        listener.events.clear();
        net->Connect("127.0.0.1", server->Port(), false);
        ASSERT_TRUE(FramesUntil([&] { return listener.Saw(NetState::Error); }));
        // The full list is compared, so an Error that overtook ConnectSuccess would fail the round
        // even if both arrived.
        EXPECT_EQ(listener.States(),
                  (std::vector<NetState>{NetState::ConnectStart, NetState::ConnectSuccess, NetState::Error}));
        EXPECT_EQ(conn().curNetState(), NetState::Error);
        EXPECT_FALSE(net->isConnect());
        EXPECT_FALSE(conn().IsHeartbeatRunning());
    }
}

TEST_F(NetTest, AHostNameIsResolvedWhileTheConnectIsPending)
{
    StartServer();
    // The call returns with the state at ConnectStart, as it does for a numeric address.
    EXPECT_FALSE(net->Connect("localhost", server->Port(), false));
    EXPECT_EQ(conn().curNetState(), NetState::ConnectStart);
    ASSERT_TRUE(FramesUntilEvents(2));
    EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::ConnectStart, NetState::ConnectSuccess}));
    EXPECT_TRUE(server->WaitForAccepted(1));
}

TEST_F(NetTest, ARefusedConnectFailsAndClosesTheSocket)
{
    StartServer();
    server->SetRefuse(true);
    net->Connect("127.0.0.1", server->Port(), false);
    ASSERT_TRUE(FramesUntilEvents(2));
    EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::ConnectStart, NetState::ConnectFail}));
    EXPECT_FALSE(net->isConnect());
    EXPECT_TRUE(log.Contains("beginReceive error,"));
    EXPECT_TRUE(log.Contains("connect failed"));

    // The same server taking connections again.
    server->SetRefuse(false);
    // Refusal leaves nothing behind that would keep the same connection object from succeeding
    // afterwards.
    ConnectToServer();
    EXPECT_TRUE(net->isConnect());
}

TEST_F(NetTest, ConnectFailuresThatCannotStartAreReportedNotRaised)
{
    const struct
    {
        const char* host;
        // Ports have 16 bits, so 70000 and -1 are out of range, and 0 is no port to connect to. In
        // these cases no ConnectStart is reported: the state is ConnectFail when Connect returns,
        // and a single event follows in the next frame.
        int port;
    } cases[] = {{"127.0.0.1", 0}, {"127.0.0.1", 70000}, {"127.0.0.1", -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host + std::string(":") + std::to_string(c.port));
        listener.events.clear();
        EXPECT_FALSE(net->Connect(c.host, c.port, false));
        EXPECT_EQ(conn().curNetState(), NetState::ConnectFail);
        Frame();
        EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::ConnectFail}));
    }
}

TEST_F(NetTest, AConnectThatNeverCompletesTimesOutAfterMoreThanTenSecondsOfFrameTime)
{
    FullBacklog pending;
    // The timeout counts the time passed to Frame and not the clock, so the test need not wait ten
    // real seconds.
    net->Connect("127.0.0.1", pending.port(), false);
    // 0.5 s frames sum exactly: 20 of them make 10 s, which does not time out.
    for (int i = 0; i < 20; ++i)
        Frame(0.5f);
    ASSERT_EQ(conn().curNetState(), NetState::ConnectStart) << "the pending connect completed; backlog not full";
    // The 21st frame brings the sum to 10.5 s, past the limit. The state changes in this frame;
    // one more is run so that the queued ConnectFail has been delivered before the events are
    // compared.
    Frame(0.5f);
    EXPECT_EQ(conn().curNetState(), NetState::ConnectFail);
    Frame(0.5f);
    EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::ConnectStart, NetState::ConnectFail}));
    EXPECT_TRUE(log.Contains("connect timeout"));
    EXPECT_TRUE(log.Contains("connect failed"));
}

TEST_F(NetTest, DisconnectQueuesItsEventAndCloseTellsNobody)
{
    StartServer();
    ConnectToServer();
    listener.events.clear();
    net->Close();
    EXPECT_FALSE(net->isConnect());
    EXPECT_EQ(conn().curNetState(), NetState::Disconnect);
    EXPECT_FALSE(conn().IsHeartbeatRunning());
    // Several frames are run so that an event queued by Close would have had time to arrive.
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(listener.events.empty());
    EXPECT_TRUE(log.Contains("close socket"));

    // Close on a closed connection logs nothing.
    log.Clear();
    net->Close();
    Frame();
    EXPECT_FALSE(log.Contains("close socket"));

    ConnectToServer();
    listener.events.clear();
    // Disconnect differs from Close in that listeners hear of it, through the queue and therefore
    // in a later frame.
    net->Disconnect();
    Frame();
    EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::Disconnect}));
    EXPECT_TRUE(log.Contains("disconnect."));
}

TEST_F(NetTest, AListenerAddedTwiceHearsTwiceAndAFailingListenerKeepsItsEvent)
{
    // Throws on its first call and accepts the later ones. It records the state before throwing,
    // so an event delivered again shows up twice in seen.
    class Raising : public INetStateListener
    {
    public:
        void OnNetStateChanged(NetState state, const std::optional<std::string>&) override
        {
            seen.push_back(state);
            if (failuresLeft-- > 0)
                throw std::runtime_error("listener failed");
        }
        int failuresLeft = 1;
        std::vector<NetState> seen;
    } raising;
    net->AddNetStateListener(&listener); // now twice
    net->AddNetStateListener(&raising);
    conn().AddNetState(NetState::ResendSuccess);
    conn().AddNetState(NetState::Error, std::string("why"));

    // Listeners are called in the order they were added: the fixture's listener hears the event
    // twice, then the exception leaves Update before the event is taken off the queue.
    EXPECT_THROW(conn().Update(), std::runtime_error);
    // The first listener heard it twice, the event stays at the head.
    EXPECT_EQ(listener.States(), (std::vector<NetState>{NetState::ResendSuccess, NetState::ResendSuccess}));
    // This update delivers ResendSuccess again, to listeners that had already heard it as well,
    // and the next one delivers Error. The fixture's listener ends with 2 + 2 + 2 = 6 events, the
    // last being Error.
    conn().Update();
    conn().Update();
    EXPECT_EQ(raising.seen, (std::vector<NetState>{NetState::ResendSuccess, NetState::ResendSuccess, NetState::Error}));
    ASSERT_EQ(listener.events.size(), 6u);
    EXPECT_EQ(listener.events[5].state, NetState::Error);
    EXPECT_EQ(listener.events[5].param, "why");
    // The listener is a local object registered by pointer, so it has to be taken out before it
    // goes out of scope.
    net->RemoveNetStateListener(&raising);
}

TEST_F(NetTest, AListenerMayCallBackIntoTheConnection)
{
    StartServer();
    // Connects and sends from inside the delivery of Disconnect, while the connection is still
    // working through its events. The done flag limits this to the first Disconnect, so a later
    // one would not start another attempt.
    class Reconnector : public INetStateListener
    {
    public:
        Reconnector(ClientNet& n, int p) : net(n), port(p) {}
        void OnNetStateChanged(NetState state, const std::optional<std::string>&) override
        {
            if (state == NetState::Disconnect && !done)
            {
                done = true;
                net.Connect("127.0.0.1", port, true);
                net.Send("sayhello", nullptr); // cached only while reconnecting
            }
        }
        ClientNet& net;
        int port;
        bool done = false;
    } reconnector(*net, server->Port());
    net->AddNetStateListener(&reconnector);
    net->Disconnect();
    ASSERT_TRUE(FramesUntil([&] { return listener.Saw(NetState::ConnectSuccess); }));
    // The message sent from the listener is still held in the cache once the connection has
    // succeeded.
    EXPECT_EQ(conn().getCachPacksLen(), 1);
    net->RemoveNetStateListener(&reconnector);
}
} // namespace hk
