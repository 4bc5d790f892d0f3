// The socket side of the connection: connect, the receive loop with its frame cutter, the send
// paths and close. States, resending and the message pump are in RemoteConnectionStates.cpp.

#include "net/RemoteConnection.h"

#include "app/GameLogger.h"
#include "app/Settings.h"
#include "engine/core/Log.h"
#include "engine/services/TimeService.h"
#include "net/FrameCutter.h"
#include "net/NetDataAnalysis.h"
#include "net/NetIo.h"
#include "net/PacketBridge.h"
#include "net/ProtocolProcessor.h"
#include "net/crypt/ProtoEncrypt.h"
#include "net/sproto/SpTypeManager.h"

#include <asio/ip/tcp.hpp>
#include <cerrno>
#include <chrono>
#include <exception>
#include <fmt/format.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>

namespace hk
{
// Byte totals over all connections, atomic because the network worker adds to one while other
// threads send.
std::atomic<std::int32_t> RemoteConnection::s_recvCount{0};
std::atomic<std::int32_t> RemoteConnection::s_sendCount{0};

// One connection attempt. Callbacks carry its generation instead of a pointer, so they can tell
// whether m_socket has been closed or replaced since they were started.
struct RemoteConnection::Socket
{
    explicit Socket(std::uint64_t gen) : socket(NetIo::Context()), resolver(NetIo::Context()), generation(gen) {}

    int fd() { return socket.native_handle(); }

    // Needs the socket in non-blocking mode: connect then usually answers EINPROGRESS and
    // isConnectOk polls for the end. Only a failure known at once is thrown.
    void StartConnect(const asio::ip::tcp::endpoint& endpoint)
    {
        connectStarted = true;
        if (::connect(fd(), endpoint.data(), static_cast<socklen_t>(endpoint.size())) != 0 && errno != EINPROGRESS)
            throw std::system_error(errno, std::generic_category(), "connect");
    }

    asio::ip::tcp::socket socket;
    // The host name is resolved on the network worker; the connect starts when it answers.
    asio::ip::tcp::resolver resolver;
    std::uint64_t generation;
    bool connectStarted = false;
    // Why the connect could not start (the name did not resolve, the connect was refused at once).
    std::string failure;
};

namespace
{
std::int64_t NowTicks()
{
    return engine::TimeService::Get().NowTicks();
}

// A blocking write with a time-out over the non-blocking socket (the receive runs on it too).
void SendAll(int fd, const std::uint8_t* data, int length, std::chrono::milliseconds timeout)
{
    // One deadline for the whole frame, so partial writes do not restart the time-out. It is
    // looked at only when the socket has no room.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (length > 0)
    {
        const ssize_t n = ::send(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
        if (n > 0)
        {
            // A partial write: if 600 of 1000 bytes were taken, data moves on by 600 and the loop
            // sends the other 400.
            data += n;
            length -= static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                throw std::runtime_error("send timed out");
            // Sleeps until there is room or the remaining time is over. The result of the poll is
            // not needed, because the next send shows whether there is room, a time-out or an
            // error.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
            continue;
        }
        throw std::system_error(errno, std::generic_category(), "send");
    }
}
} // namespace

// The receive buffer's 8192 bytes hold the largest body that Cut accepts, 8190, together with its
// two length bytes.
RemoteConnection::RemoteConnection()
    : m_recvBuffer(FrameCutter::BUFFER_SIZE), m_sendStream(SpStream::DEFAULT_SIZE),
      m_heartbeat(std::make_unique<Heartbeat>(*this))
{
}

// Close aborts a pending resolve or receive, but their callbacks still run on the network worker
// and use this object. The wait therefore lasts until each has counted itself off. It must not
// hold m_locker, which those callbacks take.
RemoteConnection::~RemoteConnection()
{
    Close();
    m_heartbeat->Shutdown();
    std::unique_lock lock(m_pendingLock);
    m_pendingDone.wait(lock, [this] { return m_pendingReceives == 0; });
}

bool RemoteConnection::Initialize(std::string_view s2c, std::string_view c2s, std::string_view head,
                                  OnRecvData recvCallback, bool encrytor)
{
    return Initialize(s2c, c2s, head, std::move(recvCallback), nullptr, encrytor);
}

bool RemoteConnection::Initialize(std::string_view s2c, std::string_view c2s, std::string_view head,
                                  ProtocolProcessor* processor, bool encrytor)
{
    // A null processor leaves this empty, and the full overload then logs the failure and returns
    // false.
    OnRecvData deliver;
    if (processor)
        deliver = [processor](SpRpcResult& result) { processor->onRecvData(result); };
    return Initialize(s2c, c2s, head, std::move(deliver), processor, encrytor);
}

bool RemoteConnection::Initialize(std::string_view s2c, std::string_view c2s, std::string_view head,
                                  OnRecvData recvCallback, ProtocolProcessor* processor, bool encrytor)
{
    if (IsDispatching())
    {
        // The packets in hand point into the RPC host and the callbacks being run.
        GameLogger::LogError("RemoteConnection.Initialize: refused while received packets are dispatched");
        return false;
    }
    try
    {
        // Built in a local first, so a schema that does not parse leaves the previous RPC host in
        // place.
        std::unique_ptr<SpRpc> rpc = SpRpc::Create(s2c, head);
        if (!rpc)
            throw std::runtime_error("SpRpc: no header type " + std::string(head) + " in the server schema");
        if (!rpc->Attach(c2s))
            throw std::runtime_error("SpRpc: the client schema does not parse");
        {
            // The heartbeat thread packs its keep-alive through m_rpc under the same lock, so the
            // host cannot be swapped in the middle of that.
            std::lock_guard lock(m_locker);
            m_rpc = std::move(rpc);
        }
        onRecvDataFunc = std::move(recvCallback);
        m_processor = processor;
        if (!onRecvDataFunc)
            throw std::runtime_error("onRecvdataFunc == null");
        SetEnableCrypt(encrytor);
        return true;
    }
    catch (const std::exception& e)
    {
        GameLogger::LogError(e.what());
        return false;
    }
}

// Only starts the connect. Its outcome is learnt later through isConnectOk and beginReceive. With
// isReconnect set, the typed Send puts requests in the cache without writing them.
bool RemoteConnection::Connect(const std::string& strHost, int port, bool isReconnect)
{
    Close();
    m_passTime = 0;
    m_connectCounter = 0;
    m_isReconnect = isReconnect;
    try
    {
        if (port <= 0 || port > 65535)
            throw std::invalid_argument("invalid port: " + std::to_string(port));
        std::lock_guard lock(m_locker);
        // The new number makes callbacks of an earlier socket recognisable as outdated, so they
        // leave this one alone.
        auto socket = std::make_unique<Socket>(++m_generation);
        socket->socket.open(asio::ip::tcp::v4());
        const int fd = socket->fd();
        timeval sendTimeout{0, SEND_TIMEOUT_MS * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        // Requests are small and answered one by one: each goes out at once, not behind Nagle's wait.
        socket->socket.set_option(asio::ip::tcp::no_delay(true));
        // Must come before StartConnect, which would otherwise block with m_locker held. SendAll
        // also relies on it to see EAGAIN instead of hanging in send.
        socket->socket.native_non_blocking(true);
        asio::error_code ec;
        // A dotted IPv4 address parses and connects straight away; a host name sets ec and goes
        // through the resolver.
        const asio::ip::address_v4 literal = asio::ip::make_address_v4(strHost, ec);
        if (!ec)
            socket->StartConnect(asio::ip::tcp::endpoint(literal, static_cast<unsigned short>(port)));
        else
            ResolveAndConnect(*socket, strHost, port);
        // Stored while m_locker is still held. The resolver's callback waits for that lock, so it
        // finds the socket already in place even if the answer comes at once.
        m_socket = std::move(socket);
        GameLogger::Log(fmt::format("ClientNet, connect: {} port: {} handle: {}", strHost, port, fd));
        AddNetState(NetState::ConnectStart);
        return m_bConnect;
    }
    catch (const std::exception& e)
    {
        Close();
        m_bConnect = false;
        GameLogger::LogError(e.what());
        AddNetState(NetState::ConnectFail);
        return false;
    }
}

// With the connection lock held: the name is resolved on the network worker, never on the
// main thread, and the connect starts there once it answers for the socket still current.
void RemoteConnection::ResolveAndConnect(Socket& socket, const std::string& host, int port)
{
    {
        // Counted before the operation starts, because the callback may run on the worker
        // immediately and takes one off again.
        std::lock_guard pending(m_pendingLock);
        ++m_pendingReceives;
    }
    const std::uint64_t generation = socket.generation;
    socket.resolver.async_resolve(
        asio::ip::tcp::v4(), host, std::to_string(port),
        [this, generation, host](const asio::error_code& ec, const asio::ip::tcp::resolver::results_type& results)
        {
            {
                // The lock orders this answer against Close and Connect: if either came first, the
                // socket is gone or has another generation and the answer is dropped.
                std::lock_guard lock(m_locker);
                if (m_socket && m_socket->generation == generation)
                {
                    try
                    {
                        if (ec)
                            throw std::runtime_error(host + ": " + ec.message());
                        if (results.empty())
                            throw std::runtime_error("no IPv4 address for " + host);
                        m_socket->StartConnect(*results.begin());
                    }
                    catch (const std::exception& e)
                    {
                        // Kept instead of thrown on: an exception leaving this callback would skip
                        // the count below, and the destructor would wait forever. beginReceive
                        // raises the text on its caller's thread.
                        m_socket->failure = e.what();
                    }
                }
            }
            std::lock_guard pending(m_pendingLock);
            --m_pendingReceives;
            // Notified with m_pendingLock held, so the waiting destructor cannot destroy the
            // condition variable during the call.
            m_pendingDone.notify_all();
        });
}

// True means that the attempt is over, not that it succeeded; beginReceive finds out which.
bool RemoteConnection::isConnectOk()
{
    std::lock_guard lock(m_locker);
    if (!m_socket)
        return false;
    if (!m_socket->failure.empty())
        return true; // beginReceive reports it
    // On Linux a TCP socket that has not begun to connect already polls as hung up, which would
    // look like a finished attempt below.
    if (!m_socket->connectStarted)
        return false;
    // A refused connect also wakes the poll; beginReceive then reports its failure.
    pollfd p{m_socket->fd(), POLLOUT, 0};
    // Waits at most 1 ms, since m_locker is held meanwhile and senders need it.
    return ::poll(&p, 1, 1) > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
}

// Finishes a connect that isConnectOk reported as over: it either starts the receive loop and the
// heartbeat or throws the reason for the failure.
void RemoteConnection::beginReceive()
{
    // Every step under both locks: a receive that fails at once (the server's first bytes are
    // bad) completes on the network worker, and its Close and Error must come after this
    // connect's success, never before it.
    std::lock_guard recv(m_recvLock);
    std::lock_guard lock(m_locker);
    // Bytes of an incomplete frame from the last connection would otherwise be taken for the start
    // of the new stream.
    m_recvOffset = 0;
    m_bConnect = true;
    m_packQueue.Clear();
    zeroMemory(m_recvBuffer);
    if (!m_socket)
        throw std::runtime_error("no socket to receive on");
    if (!m_socket->failure.empty())
        throw std::runtime_error(m_socket->failure);
    // SO_ERROR holds the result of the non-blocking connect: 0 for success, otherwise an errno
    // value such as ECONNREFUSED.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(m_socket->fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "connect");
    StartReceive();
    // Set before the heartbeat starts, whose first tick comes after 1 ms: a time left from an
    // earlier connection could already be more than 40 s old and would end the new one.
    m_lastRecvTick = NowTicks();
    m_lastSendTick = NowTicks();
    m_keepAliveProto = KeepAliveProtocol();
    m_heartbeat->Start();
    AddNetState(NetState::ConnectSuccess);
}

// With the receive lock and the connection lock held, and a socket.
void RemoteConnection::StartReceive()
{
    const std::uint64_t generation = m_socket->generation;
    {
        std::lock_guard pending(m_pendingLock);
        ++m_pendingReceives;
    }
    // New bytes go behind the incomplete frame that Cut left at the start: with 100 bytes left
    // over, up to 8092 more fit. There is always room, because an incomplete frame that Cut
    // accepts holds at most 8191 bytes.
    const auto offset = static_cast<std::size_t>(m_recvOffset);
    m_socket->socket.async_receive(asio::buffer(m_recvBuffer.data() + offset, m_recvBuffer.size() - offset),
                                   [this, generation](const asio::error_code& ec, std::size_t bytes)
                                   {
                                       // The server closing its side and our own close both end the loop quietly.
                                       if (ec == asio::error::eof || ec == asio::error::operation_aborted)
                                           recvCallback(generation, 0, {}, 0);
                                       else
                                           recvCallback(generation, ec.value(), ec ? ec.message() : std::string(),
                                                        bytes);
                                   });
}

// Runs on the network worker for each finished receive and, while the socket is still current,
// starts the next one. Thus one receive at a time writes into m_recvBuffer. A closed stream
// arrives as 0 bytes and ends the loop.
void RemoteConnection::recvCallback(std::uint64_t generation, int errorCode, const std::string& errorText,
                                    std::size_t bytes)
{
    // Declared before the lock below, so it is destroyed after it: the count drops on every way
    // out, and only once m_recvLock is free, which the destructor may then destroy.
    struct Done
    {
        RemoteConnection& self;
        ~Done()
        {
            std::lock_guard pending(self.m_pendingLock);
            --self.m_pendingReceives;
            self.m_pendingDone.notify_all();
        }
    } done{*this};

    // Taken before m_locker, the same order as in beginReceive; the opposite order could deadlock
    // the two.
    std::lock_guard recv(m_recvLock);
    // Call it with m_locker held, or the socket may change between the two tests.
    auto current = [this, generation] { return m_socket && m_socket->generation == generation; };
    try
    {
        int n = 0;
        {
            std::lock_guard lock(m_locker);
            if (current())
            {
                // An error from an outdated socket is ignored: n stays 0 and the callback just
                // returns.
                if (errorCode != 0)
                    throw std::runtime_error(errorText);
                n = static_cast<int>(bytes);
                if (n > 0)
                    m_lastRecvTick = NowTicks();
            }
        }
        if (n <= 0)
            return; // the heartbeat's receive time-out ends a connection that went quiet
        s_recvCount += n;
        m_recvOffset += n;
        const std::optional<int> oversized =
            FrameCutter::Cut(m_recvBuffer, m_read, m_recvOffset,
                             [this](std::span<const std::uint8_t> body) { m_packQueue.pushCmd(SpStream(body)); });
        // The lock was free while the frames were cut, so another thread may have closed or
        // replaced the socket. That is why current() is asked again before closing or receiving.
        std::lock_guard lock(m_locker);
        if (oversized)
        {
            // The frame can never fit the buffer and the stream cannot move past it.
            const std::string text = fmt::format("out of size!!!!!recv data size:{0}", *oversized);
            GameLogger::LogError(text);
            // For an outdated socket the log entry is enough; closing here would end the newer
            // connection.
            if (current())
            {
                Close();
                AddNetState(NetState::Error, text);
            }
            return;
        }
        if (current())
            StartReceive();
    }
    catch (const std::exception& e)
    {
        ReceiveFailed(std::string("NetSocket.recvCallback, exp: ") + e.what());
    }
}

void RemoteConnection::ReceiveFailed(const std::string& text)
{
    // Held over both steps, so that Connect cannot put a new socket in place between the close and
    // its Error event.
    std::lock_guard lock(m_locker);
    Close();
    engine::Debug::LogError(text);
    AddNetState(NetState::Error, text);
}

// Writes one finished frame and drops it silently when there is no socket. A failed write is not
// thrown to the caller but closes the connection and queues an Error.
void RemoteConnection::send(std::int32_t session, const std::string& proto, const std::uint8_t* data, int length)
{
    if (!data || length <= 0)
        return;
    s_sendCount += length;
    // Send and SendHeartbeat already hold this lock when they call here, as do several callers of
    // Close, so m_locker has to stay recursive.
    std::lock_guard lock(m_locker);
    if (!m_socket)
        return;
    try
    {
        m_lastSendTick = NowTicks();
        SendAll(m_socket->fd(), data, length, std::chrono::milliseconds(SEND_TIMEOUT_MS));
        if (NetDataAnalysis::GetOpenAnalysis())
            NetDataAnalysis::GetInstance().AddSendData(proto, length);
    }
    catch (const std::exception& e)
    {
        // Part of the frame may already be out, and the server would read the next frame as the
        // rest of it, so the stream cannot be continued.
        Close();
        GameLogger::LogWarning(
            fmt::format("send error, protoName:{0}, session:{1}, exp:{2} ", proto, session, e.what()));
        AddNetState(NetState::Error);
    }
}

// Packs a request into m_sendStream and returns a pointer into it. The next pack overwrites those
// bytes, so the caller must hold m_locker until they are sent.
void RemoteConnection::obj2Stream(const std::string& proto, const SpObject* arg, std::int32_t session,
                                  const std::uint8_t*& data, int& length)
{
    if (!m_rpc)
        throw std::runtime_error("the connection has no RPC host: Initialize first");
    m_sendStream.Reset();
    // Two placeholder bytes for the length, which is known only after packing.
    m_sendStream.Write(std::uint8_t{0});
    m_sendStream.Write(std::uint8_t{0});
    m_rpc->Request(proto, arg, session, m_sendStream);
    const int total = m_sendStream.Length();
    const int body = total - 2;
    if (body > MAX_SEND_BODY)
        throw std::length_error(fmt::format("{} packs to {} bytes, more than a frame holds", proto, body));
    std::span<std::uint8_t> buffer = m_sendStream.Buffer();
    const auto offset = static_cast<std::size_t>(m_sendStream.Offset());
    // Big-endian, as FrameCutter reads it: a body of 300 bytes gives 1 and 44, and 1 * 256 + 44 =
    // 300.
    buffer[offset] = static_cast<std::uint8_t>((body >> 8) & 0xFF);
    buffer[offset + 1] = static_cast<std::uint8_t>(body & 0xFF);
    data = buffer.data() + offset;
    length = total;
}

// Puts the two length bytes before a body that is already packed and copies its first srcLen bytes
// as they are. The result points into m_sendStream, with the same limit on its life as in
// obj2Stream.
void RemoteConnection::EncryptyData(std::span<const std::uint8_t> src, int srcLen, const std::uint8_t*& data,
                                    int& length)
{
    // A length of 0 passes and gives a frame of two zero bytes.
    if (srcLen < 0 || static_cast<std::size_t>(srcLen) > src.size())
        throw std::invalid_argument(fmt::format("{} bytes asked of a body of {}", srcLen, src.size()));
    if (srcLen > MAX_SEND_BODY)
        throw std::length_error(fmt::format("a body of {} bytes is more than a frame holds", srcLen));
    m_sendStream.Reset();
    m_sendStream.Write(static_cast<std::uint8_t>((srcLen >> 8) & 0xFF));
    m_sendStream.Write(static_cast<std::uint8_t>(srcLen & 0xFF));
    m_sendStream.Write(src.first(static_cast<std::size_t>(srcLen)));
    data = m_sendStream.Buffer().data() + m_sendStream.Offset();
    length = m_sendStream.Length();
}

void RemoteConnection::Send(const std::string& proto, const SpObject* arg)
{
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_locker);
        const std::int32_t s = ++m_curSession;
        // Cached before anything is written, so a request whose write fails is still there. The
        // deep copy keeps it independent of later changes to arg.
        m_cachePacks.emplace_back(s, proto, arg ? std::optional<SpObject>(arg->DeepClone()) : std::nullopt);
        m_cacheSize = m_cachePacks.size();
        // During a reconnect the request keeps its session number and waits in the cache; nothing
        // is written and the bridge is not told.
        if (m_isReconnect)
            return;
        try
        {
            const std::uint8_t* data = nullptr;
            int length = 0;
            obj2Stream(proto, arg, s, data, length);
            send(s, proto, data, length);
            if (m_bridge)
                m_bridge->OnSendData(s, proto);
        }
        catch (...)
        {
            // Rethrown below, after m_locker is released. It is a packing error or one raised by
            // the bridge, since send deals with failed writes itself.
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The caller supplies session and tag, and the request does not enter the resend cache. Errors are
// logged here, whereas the typed Send rethrows them.
void RemoteConnection::Send(const std::string& proto, std::span<const std::uint8_t> srcData, int srcLen,
                            std::int32_t session, std::int32_t tag)
{
    std::lock_guard lock(m_locker);
    try
    {
        if (!m_rpc)
            throw std::runtime_error("the connection has no RPC host: Initialize first");
        // Registered before the write, so the session is known by the time an answer can arrive.
        m_rpc->AddSession(session, nullptr, tag);
        const std::uint8_t* data = nullptr;
        int length = 0;
        EncryptyData(srcData, srcLen, data, length);
        send(session, proto, data, length);
        if (m_bridge)
            m_bridge->OnSendData(session, proto);
    }
    catch (const std::exception& e)
    {
        GameLogger::LogWarning(fmt::format("Send error, protoName:{0}, exp:{1} ", proto, e.what()));
    }
}

// The keep-alive protocol of the settings when the client schema declares it; else none.
std::string RemoteConnection::KeepAliveProtocol() const
{
    // An empty result switches the keep-alive off, because SendHeartbeat returns early on it.
    std::string proto = Settings::Instance().GetString("HeartbeatProto");
    if (proto.empty())
        return proto;
    if (!m_rpc || !m_rpc->attachTypeManager()->GetProtocolByName(proto))
    {
        GameLogger::LogError("heartbeat: HeartbeatProto '" + proto +
                             "' is no protocol of the client schema; no keep-alive is sent");
        return {};
    }
    return proto;
}

void RemoteConnection::SendHeartbeat(std::uint64_t generation)
{
    std::lock_guard lock(m_locker);
    // Tested under the lock, because Close or a new connect may have happened while this tick
    // waited for it.
    if (!m_heartbeat->IsCurrent(generation) || !isConnect() || m_keepAliveProto.empty())
        return;
    // Session 0: the server answers nothing, and nothing waits in the resend cache.
    const std::uint8_t* data = nullptr;
    int length = 0;
    obj2Stream(m_keepAliveProto, nullptr, 0, data, length);
    send(0, m_keepAliveProto, data, length);
}

void RemoteConnection::HeartbeatTimeout(std::uint64_t generation)
{
    // The test and the disconnect are one step under the lock; otherwise a connect finishing
    // between them would be ended by the old timer.
    std::lock_guard lock(m_locker);
    if (!m_heartbeat->IsCurrent(generation))
        return;
    m_heartbeat->Stop();
    Disconnect();
}

// May be called repeatedly and from any of the threads involved: without a socket it only resets
// the state and stops the heartbeat.
void RemoteConnection::Close()
{
    std::lock_guard lock(m_locker);
    m_curNetState = NetState::Disconnect;
    // Stop does not wait for a running tick. Waiting could deadlock, since that tick may need
    // m_locker or may itself be the caller.
    m_heartbeat->Stop();
    if (!m_socket)
        return;
    asio::error_code ec;
    m_socket->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    // A socket whose connect never completed has nothing to shut down.
    if (ec && ec != asio::error::not_connected)
        GameLogger::LogWarning("NetSocket.close, exp: " + ec.message());
    // Closing makes a pending receive complete with operation_aborted; its callback still runs and
    // lowers the pending count.
    m_socket->socket.close(ec);
    if (ec)
        GameLogger::LogWarning("NetSocket.close, exp: " + ec.message());
    GameLogger::LogYellow("close socket");
    m_bConnect = false;
    m_connectCounter = 0;
    m_socket.reset();
}

// Close queues no event, which lets failing paths announce Error or ConnectFail; an end by request
// or by time-out is announced here.
void RemoteConnection::Disconnect()
{
    Close();
    GameLogger::Log("disconnect.");
    AddNetState(NetState::Disconnect);
}

void RemoteConnection::SetEnableCrypt(bool on)
{
    // Switching on twice keeps the existing object, while switching off destroys it, so a pointer
    // obtained from encrypt() must not be kept across this call.
    std::lock_guard lock(m_locker);
    if (on && !m_encrypt)
        m_encrypt = std::make_unique<ProtoEncrypt>();
    else if (!on)
        m_encrypt.reset();
    m_isEnableCrypt = on;
}

ProtoEncrypt* RemoteConnection::encrypt() const
{
    // Guards only the reading of the pointer, which is null while encryption is off and stays
    // owned by the connection.
    std::lock_guard lock(m_locker);
    return m_encrypt.get();
}

void RemoteConnection::zeroMemory(std::span<std::uint8_t> buffer)
{
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
}
} // namespace hk
