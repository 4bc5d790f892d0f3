// The development game server. Everything of a connection runs on the server's one worker
// thread, so sessions need no locks; the test-facing calls post their work to that thread.

#include "net/DevGameServer.h"

#include "net/BuiltInSchemas.h"
#include "net/SprotoUtil.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpStreamCache.h"
#include "net/sproto/SpType.h"
#include "net/sproto/SpTypeManager.h"

#include <array>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace hk
{
namespace
{
using asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

// Upper limit for WaitForReceived and WaitForAccepted, so a packet that does not come makes them
// return false instead of hanging the caller.
constexpr auto WAIT_BOUND = std::chrono::seconds(5);
// Gap before each piece of a split frame, long enough that the client tends to receive the pieces
// one by one.
constexpr auto SPLIT_PAUSE = std::chrono::milliseconds(20);
// The largest length the two-byte frame prefix can express.
constexpr std::size_t MAX_CLIENT_BODY = 65535;

// Turns a null import into an exception. The constructor calls it before the worker thread exists,
// so a bad schema leaves nothing to stop.
std::unique_ptr<SpTypeManager> ImportOrThrow(const std::string& schema, const char* what)
{
    std::unique_ptr<SpTypeManager> manager = SpTypeManager::Import(schema);
    if (!manager)
        throw std::runtime_error(std::string("serve-game: ") + what + " does not parse");
    return manager;
}

// Rewinds the encoded package, packs it and puts the packed size in front as two bytes, the layout
// that CutFrames reads on the way in.
Bytes Frame(SpStream& package)
{
    package.SetPosition(package.Offset());
    SpStream packed;
    const int size = SpPacker::Pack(package, packed);
    Bytes frame(static_cast<std::size_t>(size) + 2);
    // High byte first: a packed size of 300 is written as 1 and 44, since 1 * 256 + 44 = 300.
    frame[0] = static_cast<std::uint8_t>((size >> 8) & 0xFF);
    frame[1] = static_cast<std::uint8_t>(size & 0xFF);
    std::copy_n(packed.Buffer().data() + packed.Offset(), size, frame.begin() + 2);
    return frame;
}

// One socket write. Faults are turned into pieces when a frame is queued, so the write loop needs
// to know just about the pause before and the close after.
struct Piece
{
    Bytes bytes;
    bool pauseBefore = false;
    bool closeAfter = false;
};
} // namespace

struct DevGameServer::Impl
{
    // State of one client connection. Pending handlers capture the shared_ptr, so a session
    // outlives its removal from `sessions` until its last handler has run.
    struct Session : std::enable_shared_from_this<Session>
    {
        Session(Impl& s, tcp::socket sock) : server(s), socket(std::move(sock)), pause(server.io) {}

        Impl& server;
        tcp::socket socket;
        // Target of the read in progress; it lives in the session because the buffer must stay
        // valid until the handler runs.
        std::array<std::uint8_t, 4096> chunk{};
        // Bytes received but not yet cut into frames; between reads it holds at most one
        // incomplete frame.
        Bytes inbox;
        // The front piece is the one being paused for or written, and it is removed when its write
        // completes.
        std::deque<Piece> outbox;
        // True from the start of a piece's pause to the end of its write, which keeps a second
        // write from starting in between.
        bool writing = false;
        asio::steady_timer pause;
        // Frames collected under the joinFrames fault, back to back; heldFrames counts them.
        Bytes held;
        int heldFrames = 0;
    };

    // Schemas and the listening socket come first because both can throw, and a joinable
    // std::thread destroyed during unwinding would end the process. The work guard keeps io.run()
    // from returning while no handler is pending.
    explicit Impl(DevGameServerOptions opts)
        : options(std::move(opts)), acceptor(io), pushTimer(io), work(asio::make_work_guard(io))
    {
        c2sBuiltIn = ImportOrThrow(c2s::sproto, "the built-in client schema");
        s2cBuiltIn = ImportOrThrow(s2c::sproto, "the built-in server schema");
        for (const std::string& schema : options.requestSchemas)
            requestSchemas.push_back(ImportOrThrow(schema, "a request schema"));
        for (const std::string& schema : options.pushSchemas)
            pushSchemas.push_back(ImportOrThrow(schema, "a push schema"));
        Listen(options.port);
        // With port 0 the system picks a free one, so the real number is read back. SetRefuse
        // needs it to reopen the same port.
        port = acceptor.local_endpoint().port();
        thread = std::thread([this] { io.run(); });
        // Posted so that the accept loop and the push timer start on the worker, like the handlers
        // that follow them.
        asio::post(io,
                   [this]
                   {
                       Accept();
                       SchedulePush();
                   });
    }

    // Sockets and timer are closed on the worker, which owns them. After that the loop is stopped
    // and joined, before the members its handlers use are destroyed.
    ~Impl()
    {
        RunOnIo(
            [this]
            {
                asio::error_code ec;
                acceptor.close(ec);
                // The cancelled wait gets an error code, and its handler then returns without
                // scheduling another push.
                pushTimer.cancel();
                CloseAll();
            });
        work.reset();
        io.stop();
        thread.join();
    }

    // Runs on the worker thread, so the log function has to cope with being called from there.
    void Log(const std::string& line) const
    {
        if (options.log)
            options.log(line);
    }

    // Runs fn on the worker thread and waits for it.
    void RunOnIo(std::function<void()> fn)
    {
        // The lambda may capture by reference because this call blocks until it has run. Calling
        // it from the worker itself, for instance inside the reply or log function, would
        // deadlock: the thread would wait for a handler only it can run. fn must not throw either,
        // as the exception would leave io.run() on the worker.
        std::promise<void> done;
        asio::post(io,
                   [&]
                   {
                       fn();
                       done.set_value();
                   });
        done.get_future().wait();
    }

    void Listen(int atPort)
    {
        const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(atPort));
        // Each step runs only if the one before succeeded, so ec keeps the first error for the
        // message.
        asio::error_code ec;
        acceptor.open(endpoint.protocol(), ec);
        // Lets the port be bound again while old connections on it are still winding down, as
        // happens when SetRefuse reopens it.
        if (!ec)
            acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec)
            acceptor.bind(endpoint, ec);
        if (!ec)
            acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec)
        {
            // Leaves the acceptor closed, so a later SetRefuse(false) sees it as not open and can
            // try again.
            acceptor.close();
            throw std::runtime_error(
                fmt::format("serve-game: cannot listen on 127.0.0.1:{}: {}", atPort, ec.message()));
        }
    }

    // Keeps one accept pending: the handler sets up the client and then calls Accept again. An
    // error ends the chain, and SetRefuse starts a new one.
    void Accept()
    {
        acceptor.async_accept(
            [this](const asio::error_code& ec, tcp::socket socket)
            {
                if (ec)
                    return; // closed (refusing or stopping)
                asio::error_code ignored;
                // Without this, Nagle's algorithm could merge the small pieces of a split frame
                // into one segment.
                socket.set_option(tcp::no_delay(true), ignored);
                auto session = std::make_shared<Session>(*this, std::move(socket));
                // Inserted before the count goes up, so a test woken by WaitForAccepted can push
                // at once and reach this client.
                sessions.insert(session);
                Log("serve-game: client connected");
                {
                    std::lock_guard lock(mutex);
                    ++accepted;
                }
                changed.notify_all();
                Read(session);
                Bytes greeting;
                {
                    // Copied in a scope of its own because Queue locks the same mutex, which is
                    // not recursive.
                    std::lock_guard lock(mutex);
                    greeting = faults.onAccept;
                }
                if (!greeting.empty())
                    Queue(session, std::move(greeting), true);
                Accept();
            });
    }

    // The timer is armed again after each push, so the interval runs from the end of one push to
    // the next.
    void SchedulePush()
    {
        if (options.pushInterval.count() <= 0)
            return;
        pushTimer.expires_after(options.pushInterval);
        pushTimer.async_wait(
            [this](const asio::error_code& ec)
            {
                if (ec)
                    return;
                PushToAll();
                SchedulePush();
            });
    }

    void PushToAll()
    {
        if (sessions.empty())
            return;
        SpStream package;
        // The header carries a type but no session, which marks a request that expects no answer.
        s2cBuiltIn->Codec().Encode(s2cBuiltIn->GetType("package"),
                                   SpObject(ArgType::Table, {"type", s2cBuiltIn->GetProtocolByName("heartbeat")->Tag}),
                                   package);
        const Bytes frame = Frame(package);
        // Queue takes its own copy of the frame. It starts asynchronous writes whose handlers do
        // not run inside the call, so no session is erased during this loop.
        for (const auto& session : sessions)
            Queue(session, frame);
        Log("serve-game: push heartbeat");
    }

    // Reads whatever is available, cuts the complete frames out of it and reads again. An error,
    // which includes the client closing its end, closes the session and ends the chain.
    void Read(const std::shared_ptr<Session>& session)
    {
        session->socket.async_read_some(asio::buffer(session->chunk),
                                        [this, session](const asio::error_code& ec, std::size_t n)
                                        {
                                            if (ec)
                                            {
                                                Log("serve-game: client gone (" + ec.message() + ")");
                                                Close(session);
                                                return;
                                            }
                                            // Only the first n bytes of the chunk belong to this
                                            // read.
                                            session->inbox.insert(session->inbox.end(), session->chunk.begin(),
                                                                  session->chunk.begin() + static_cast<long>(n));
                                            CutFrames(session);
                                            if (session->socket.is_open())
                                                Read(session);
                                        });
    }

    // TCP keeps no message borders, so one read may bring half a frame or several. Complete frames
    // are handled in order and the rest waits in the inbox for the next read.
    void CutFrames(const std::shared_ptr<Session>& session)
    {
        Bytes& in = session->inbox;
        std::size_t read = 0;
        while (in.size() - read >= 2)
        {
            // Bytes 1 and 44 give a length of 300, so the frame is cut once 302 bytes are there. A
            // length of 0 is a complete, empty frame.
            const std::size_t len = static_cast<std::size_t>(in[read]) * 256 + in[read + 1];
            if (in.size() - read - 2 < len)
                break;
            HandleFrame(session, std::span<const std::uint8_t>(in.data() + read + 2, len));
            read += len + 2;
        }
        static_assert(MAX_CLIENT_BODY == 0xFFFF, "every 16-bit length fits the inbox");
        // Erased once after the loop, because HandleFrame works on a span into this buffer.
        in.erase(in.begin(), in.begin() + static_cast<long>(read));
    }

    // The protocol of a client request: the built-in schema first, then the extra ones.
    std::pair<SpProtocol*, SpTypeManager*> FindRequest(std::int32_t tag) const
    {
        // The manager is returned with the protocol since its codec and types must be used for
        // that request. If two schemas share a tag, the first one found wins; an unknown tag gives
        // two nulls.
        if (SpProtocol* p = c2sBuiltIn->GetProtocolByTag(tag))
            return {p, c2sBuiltIn.get()};
        for (const auto& manager : requestSchemas)
            if (SpProtocol* p = manager->GetProtocolByTag(tag))
                return {p, manager.get()};
        return {nullptr, nullptr};
    }

    void Record(DevGameServerPacket packet)
    {
        {
            // The lock ends before the notify, so a woken waiter can take the mutex straight away.
            std::lock_guard lock(mutex);
            received.push_back(std::move(packet));
        }
        changed.notify_all();
    }

    // Unpacks a frame, decodes the package header and, for a known request, the body after it.
    // Each outcome is recorded, including frames that cannot be decoded, so tests can count on one
    // packet per frame.
    void HandleFrame(const std::shared_ptr<Session>& session, std::span<const std::uint8_t> body)
    {
        DevGameServerPacket packet;
        // A stock sproto server cannot decode an empty frame either: it is logged as one.
        if (body.empty())
        {
            packet.keepAlive = true;
            packet.undecodable = true;
            Log("serve-game: recv an empty frame, which is no package");
            Record(std::move(packet));
            return;
        }
        SpStream input(body);
        std::unique_ptr<SpStream> unpacked = SpPacker::Unpack(input);
        std::optional<SpObject> header;
        if (unpacked)
            header = c2sBuiltIn->Codec().Decode(c2sBuiltIn->GetType("package"), *unpacked);
        if (!header)
        {
            Log(fmt::format("serve-game: recv {} bytes that are no package", body.size()));
            packet.undecodable = true;
            SpStreamCache::Collect(std::move(unpacked));
            Record(std::move(packet));
            return;
        }
        // Session 0 stands for a missing session, and such a request gets no answer below.
        packet.session = SpObject::AsInt(&*header, "session", 0, false);
        // A package without a type is the client's response to a server request.
        const SpObject* type = (*header)["type"];
        if (!type)
        {
            Log(fmt::format("serve-game: recv response session {}", packet.session));
            SpStreamCache::Collect(std::move(unpacked));
            Record(std::move(packet));
            return;
        }
        packet.tag = type->AsInt();
        auto [protocol, manager] = FindRequest(packet.tag);
        if (protocol)
        {
            packet.proto = protocol->Name;
            // Decoding goes on in the same stream, just behind the header. A body that does not
            // decode leaves arg empty, and the request is still answered.
            if (protocol->Request)
                packet.arg = manager->Codec().Decode(protocol->Request, *unpacked);
        }
        SpStreamCache::Collect(std::move(unpacked));
        std::string line = fmt::format("serve-game: recv {} (tag {}) session {}", protocol ? protocol->Name : "unknown",
                                       packet.tag, packet.session);
        if (packet.arg)
        {
            line += "\n";
            SprotoUtil::DumpObject(&*packet.arg, 1, line);
        }
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        Log(line);
        if (protocol && packet.session != 0)
            Answer(session, *protocol, *manager, packet);
        // Comes after Answer because it moves the packet away. It also means that the reply has
        // been through Queue when WaitForReceived reports the request.
        Record(std::move(packet));
    }

    // "sayhello" greets back; other protocols echo the request's fields that the response has.
    void Answer(const std::shared_ptr<Session>& session, const SpProtocol& protocol, SpTypeManager& manager,
                const DevGameServerPacket& request)
    {
        SpStream package;
        // The answer repeats the request's session, by which the client matches it to its call.
        manager.Codec().Encode(manager.GetType("package"), SpObject(ArgType::Table, {"session", request.session}),
                               package);
        DevGameServerReply made;
        if (options.reply)
        {
            try
            {
                made = options.reply(protocol.Name, request.arg ? &*request.arg : nullptr, request.session);
            }
            catch (const std::exception& e)
            {
                Log(fmt::format("serve-game: the reply to {} failed, answering an empty response: {}", protocol.Name,
                                e.what()));
                // Setting a response, though an empty one, keeps the built-in answer below from
                // being used.
                made.response = SpObject(ArgType::Table);
            }
        }
        // A protocol without a response type is answered by the header alone.
        if (protocol.Response)
        {
            SpObject response(ArgType::Table);
            // The reply function's record comes first, then the greeting, then the echo. The
            // manager check limits the greeting to the built-in schema; a "sayhello" from an extra
            // schema is echoed.
            if (made.response)
                response = std::move(*made.response);
            else if (protocol.Name == "sayhello" && &manager == c2sBuiltIn.get())
            {
                response.Insert("error_code", 0);
                // A request with what = "Ann" gets "hello, Ann".
                response.Insert(
                    "msg", "hello, " + SpObject::AsString(request.arg ? &*request.arg : nullptr, "what", "", false));
            }
            else if (request.arg)
            {
                // Walks the response's fields, not the request's: for a request with id and name
                // and a response with id and level, just id is copied.
                for (const SpField* field : protocol.Response->OrderedFields())
                    if (const SpObject* value = (*request.arg)[field->Name])
                        response.Insert(field->Name, *value);
            }
            if (!manager.Codec().Encode(protocol.Response, response, package))
            {
                Log(fmt::format("serve-game: the response to {} does not fit its schema; answering an empty one",
                                protocol.Name));
                manager.Codec().Encode(protocol.Response, SpObject(ArgType::Table), package);
            }
        }
        // The response is queued ahead of the pushes, so the client gets it first. A push that
        // cannot be framed is left out and the others still go.
        Queue(session, Frame(package));
        for (const auto& [name, arg] : made.pushes)
            if (std::optional<Bytes> frame = PushFrame(name, arg))
                Queue(session, std::move(*frame));
    }

    // A server request by name from the push schemas (the built-in one first), framed.
    std::optional<Bytes> PushFrame(const std::string& name, const SpObject& arg)
    {
        // The first schema with that name decides: if the argument does not fit there, later
        // schemas are not tried.
        for (SpTypeManager* manager : PushManagers())
            if (const SpProtocol* protocol = manager->GetProtocolByName(name))
            {
                SpStream package;
                manager->Codec().Encode(manager->GetType("package"), SpObject(ArgType::Table, {"type", protocol->Tag}),
                                        package);
                // For a protocol without a request body, arg is ignored and the header is the
                // whole package.
                if (protocol->Request && !manager->Codec().Encode(protocol->Request, arg, package))
                {
                    Log(fmt::format("serve-game: the push {} does not fit its schema; not sent", name));
                    return std::nullopt;
                }
                Log("serve-game: push " + name);
                return Frame(package);
            }
        Log(fmt::format("serve-game: no push schema has the protocol {}; not sent", name));
        return std::nullopt;
    }

    std::vector<SpTypeManager*> PushManagers() const
    {
        // Borrowed pointers; the managers stay owned by the Impl.
        std::vector<SpTypeManager*> managers{s2cBuiltIn.get()};
        for (const auto& m : pushSchemas)
            managers.push_back(m.get());
        return managers;
    }

    // `scripted`: bytes the script asked for, written even while the server is silent.
    void Queue(const std::shared_ptr<Session>& session, Bytes frame, bool scripted = false)
    {
        DevGameServerFaults f;
        {
            // Works on a copy, since a test may change the faults at any time. closeMidFrame is
            // cleared under the same lock, so one request for it cuts at most one frame.
            std::lock_guard lock(mutex);
            f = faults;
            faults.closeMidFrame = false;
        }
        // Silence drops the frame; it is not sent later when the fault is lifted.
        if (f.silent && !scripted)
            return;
        if (f.joinFrames > 1)
        {
            session->held.insert(session->held.end(), frame.begin(), frame.end());
            // With joinFrames = 3 the first two frames just wait here, and the third sends all of
            // them as one block. Values of 0 and 1 both mean no joining.
            if (++session->heldFrames < f.joinFrames)
                return;
            frame = std::exchange(session->held, {});
            session->heldFrames = 0;
        }
        if (f.closeMidFrame)
        {
            // A 10-byte frame is cut to 5 bytes. The minimum of 1 makes sure that something is
            // written before the close.
            frame.resize(std::max<std::size_t>(1, frame.size() / 2));
            session->outbox.push_back({std::move(frame), false, true});
        }
        else if (f.splitWrites > 0)
        {
            // A 7-byte frame with splitWrites = 3 becomes pieces of 3, 3 and 1 bytes, each with
            // its own pause.
            const auto step = static_cast<std::size_t>(f.splitWrites);
            for (std::size_t at = 0; at < frame.size(); at += step)
            {
                const auto end = std::min(frame.size(), at + step);
                session->outbox.push_back(
                    {Bytes(frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(end)), true,
                     false});
            }
        }
        else
            session->outbox.push_back({std::move(frame), false, false});
        Write(session);
    }

    // Starts the next piece unless one is under way. Asio forbids overlapping async_write calls on
    // one socket, so queued pieces wait for the completion handler to call this again.
    void Write(const std::shared_ptr<Session>& session)
    {
        if (session->writing || session->outbox.empty() || !session->socket.is_open())
            return;
        // Set before the pause too, or a frame queued during it would start a second write of the
        // same piece.
        session->writing = true;
        if (session->outbox.front().pauseBefore)
        {
            session->pause.expires_after(SPLIT_PAUSE);
            // The error code can be ignored: Close cancels the timer after closing the socket, and
            // WriteFront then returns at its check.
            session->pause.async_wait([this, session](const asio::error_code&) { WriteFront(session); });
        }
        else
            WriteFront(session);
    }

    void WriteFront(const std::shared_ptr<Session>& session)
    {
        if (!session->socket.is_open())
            return;
        // The buffer points into the front piece, which has to stay in place until the handler
        // runs. Appending to a deque does not move its existing elements.
        asio::async_write(session->socket, asio::buffer(session->outbox.front().bytes),
                          [this, session](const asio::error_code& ec, std::size_t)
                          {
                              // Read before pop_front destroys the piece.
                              const bool closeAfter = session->outbox.front().closeAfter;
                              session->outbox.pop_front();
                              session->writing = false;
                              if (ec || closeAfter)
                              {
                                  Log(closeAfter ? "serve-game: closed in the middle of a frame"
                                                 : "serve-game: write failed (" + ec.message() + ")");
                                  Close(session);
                                  return;
                              }
                              Write(session);
                          });
    }

    // May run twice for one session, for example when a failed write closes it and the pending
    // read then ends with an error. The error-code overloads and the erase by key make the second
    // call harmless.
    void Close(const std::shared_ptr<Session>& session)
    {
        asio::error_code ec;
        session->socket.shutdown(tcp::socket::shutdown_both, ec);
        session->socket.close(ec);
        session->pause.cancel();
        sessions.erase(session);
    }

    void CloseAll()
    {
        // Iterates over a copy because Close erases from `sessions`.
        auto all = sessions;
        for (const auto& session : all)
            Close(session);
    }

    DevGameServerOptions options;
    std::unique_ptr<SpTypeManager> c2sBuiltIn;
    std::unique_ptr<SpTypeManager> s2cBuiltIn;
    std::vector<std::unique_ptr<SpTypeManager>> requestSchemas;
    std::vector<std::unique_ptr<SpTypeManager>> pushSchemas;
    // Declared before the acceptor, the timer and the sessions, so it is destroyed after them;
    // their sockets and timers need a living io_context.
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer pushTimer;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    // Used on the worker thread alone while it runs, hence without a lock.
    std::set<std::shared_ptr<Session>> sessions;
    // Set before the thread starts and not changed afterwards, so Port can read it without a lock.
    int port = 0;
    std::thread thread;

    // Guards faults, received and accepted, the state shared between the worker and the calling
    // threads. Mutable so that the const getters and waits can lock it.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    DevGameServerFaults faults;
    std::vector<DevGameServerPacket> received;
    int accepted = 0;
};

DevGameServer::DevGameServer(DevGameServerOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
DevGameServer::~DevGameServer() = default;

int DevGameServer::Port() const
{
    return m_impl->port;
}

void DevGameServer::SetFaults(const DevGameServerFaults& faults)
{
    std::lock_guard lock(m_impl->mutex);
    // Takes effect with the next frame queued; pieces already in an outbox are written as they
    // were planned.
    m_impl->faults = faults;
}

void DevGameServer::SetRefuse(bool refuse)
{
    // Listen can throw on the worker, where nothing would catch it, so the exception is carried
    // back and thrown again in the caller.
    std::exception_ptr failure;
    m_impl->RunOnIo(
        [this, refuse, &failure]
        {
            Impl& s = *m_impl;
            asio::error_code ec;
            // Closing the acceptor ends the pending accept. Clients that are already connected
            // stay connected.
            if (refuse)
                s.acceptor.close(ec);
            else if (!s.acceptor.is_open())
            {
                try
                {
                    // Uses the port found at start-up and not options.port, which may be 0 and
                    // would give a different one.
                    s.Listen(s.port);
                    s.Accept();
                }
                catch (...)
                {
                    failure = std::current_exception();
                }
            }
        });
    if (failure)
        std::rethrow_exception(failure);
}

void DevGameServer::SendRaw(std::vector<std::uint8_t> bytes)
{
    m_impl->RunOnIo(
        [this, &bytes]
        {
            // Each session gets its own copy, marked as scripted so that silence does not hold it
            // back.
            for (const auto& session : m_impl->sessions)
                m_impl->Queue(session, bytes, true);
        });
}

void DevGameServer::PushHeartbeat()
{
    m_impl->RunOnIo([this] { m_impl->PushToAll(); });
}

bool DevGameServer::Push(const std::string& proto, const SpObject& arg)
{
    bool sent = false;
    m_impl->RunOnIo(
        [&]
        {
            std::optional<Bytes> frame = m_impl->PushFrame(proto, arg);
            // Tells whether a frame could be built, not whether anyone got it: the result is also
            // true with no client connected, and false when arg does not fit the schema.
            sent = frame.has_value();
            if (frame)
                for (const auto& session : m_impl->sessions)
                    m_impl->Queue(session, *frame);
        });
    return sent;
}

void DevGameServer::DropClients(bool reset)
{
    m_impl->RunOnIo(
        [this, reset]
        {
            // A copy again, as the loop erases from the original set.
            auto all = m_impl->sessions;
            for (const auto& session : all)
            {
                asio::error_code ec;
                // Linger with a timeout of 0 makes close send a reset and discard unsent data. The
                // other branch shuts the connection down in the normal way, so the client sees an
                // end of stream.
                if (reset)
                    session->socket.set_option(asio::socket_base::linger(true, 0), ec);
                else
                    session->socket.shutdown(tcp::socket::shutdown_both, ec);
                session->socket.close(ec);
                session->pause.cancel();
                m_impl->sessions.erase(session);
            }
        });
}

std::vector<DevGameServerPacket> DevGameServer::Received() const
{
    std::lock_guard lock(m_impl->mutex);
    // Returns a copy made under the lock, so the caller can go through it while more packets
    // arrive.
    return m_impl->received;
}

bool DevGameServer::WaitForReceived(std::size_t count) const
{
    std::unique_lock lock(m_impl->mutex);
    // Counts from the start of the server, not from this call: with 2 packets already recorded,
    // waiting for 3 needs one more. The predicate is checked first, so a count already reached
    // returns at once.
    return m_impl->changed.wait_for(lock, WAIT_BOUND, [&] { return m_impl->received.size() >= count; });
}

bool DevGameServer::WaitForAccepted(int count) const
{
    std::unique_lock lock(m_impl->mutex);
    // Dropped clients still count, so a test of reconnecting waits for 2 after the first
    // connection.
    return m_impl->changed.wait_for(lock, WAIT_BOUND, [&] { return m_impl->accepted >= count; });
}

int DevGameServer::AcceptedCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->accepted;
}
} // namespace hk
