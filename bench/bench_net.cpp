// The network client's two hot paths against their codec floor:
//   - one message pump over 10,000 queued small packets (sayhello responses: unpack, header
//     decode, the script bridge's look-up with no flags, record decode, native callback),
//     against unpacking and decoding the same bodies with the codec alone (on a shared machine,
//     run the two with --benchmark_enable_random_interleaving so that their repetitions alternate);
//   - a typed Send of sayhello on a connected loopback socket (session, resend cache, encode,
//     pack, frame, write), against encoding, packing and writing the same frame by hand.

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "net/BuiltInSchemas.h"
#include "net/ClientNet.h"
#include "net/NetworkManager.h"
#include "net/ProtocolProcessor.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpStreamCache.h"
#include "net/sproto/SpTypeManager.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace hk;
using Bytes = std::vector<std::uint8_t>;

// The bodies carry sessions 1 to PACKETS, one each. Both receive benchmarks handle this many per
// iteration and report it as their item count, so their rates compare packet for packet.
constexpr int PACKETS = 10'000;

// The manager is imported once, on the first call, and then shared by the hand-written encoders
// and decoders below. References to its types and protocols may be kept for the whole run.
SpTypeManager& C2s()
{
    static std::unique_ptr<SpTypeManager> manager = SpTypeManager::Import(c2s::sproto);
    return *manager;
}

// The packed body of the server's sayhello response for `session`.
Bytes Response(std::int32_t session)
{
    // Header and body go back to back into this one stream, and the position returns to the start
    // before packing so that Pack reads both.
    SpStream package;
    // The header names only the session, with no type, unlike the request header built in
    // BM_EncodePackWriteOfSayhello.
    C2s().Codec().Encode(C2s().GetType("package"), SpObject(ArgType::Table, {"session", session}), package);
    C2s().Codec().Encode(C2s().GetProtocolByName("sayhello")->Response,
                         SpObject(ArgType::Table, {"error_code", 0, "msg", "ok"}), package);
    package.SetPosition(0);
    SpStream packed;
    const int size = SpPacker::Pack(package, packed);
    // The copy is bounded by the size Pack returned, not by the length of the buffer.
    return Bytes(packed.Buffer().begin(), packed.Buffer().begin() + size);
}

// Element i answers session i + 1. The list is built on the first call, which both users make
// while their timing is paused, so the 10,000 encodes are never measured.
const std::vector<Bytes>& Bodies()
{
    static const std::vector<Bytes> bodies = []
    {
        std::vector<Bytes> out;
        for (int i = 1; i <= PACKETS; ++i)
            out.push_back(Response(i));
        return out;
    }();
    return bodies;
}

void BM_PumpOf10000Packets(benchmark::State& state)
{
    engine::Debug::SetConsoleEcho(false);
    engine::Debug::SetMainThread();
    engine::Runtime::Reset();
    ClientNet* net = ClientNet::instance();
    net->Init();
    NetworkManager::GetInstance(); // the bridge every packet passes, with no flags set
    // The callback below holds this local by reference, so it must not run once the function has
    // returned.
    std::int64_t answered = 0;
    // A good response has error_code 0 and adds 1. One without the field reads as -1 and adds 0,
    // so a record that decoded badly shows up as a missing answer.
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello",
                                   NetCallback(nullptr, {1, 0},
                                               [&](const std::string&, const SpObject* arg)
                                               { answered += SpObject::AsInt(arg, "error_code", -1, false) + 1; }));
    RemoteConnection& conn = net->connection();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < PACKETS; ++i)
        {
            // Session i + 1 must be known before its response is pumped, and it is the number
            // inside Bodies()[i]. Changing one offset without the other breaks the match.
            conn.rpc()->AddSession(i + 1, nullptr, 1);
            conn.packQueue().pushCmd(SpStream(std::span<const std::uint8_t>(Bodies()[i])));
        }
        state.ResumeTiming();
        engine::Runtime::Tick(0.1f); // one frame: the pump drains the queue
    }
    // Each packet of each iteration has to be counted: 3 iterations must give 30,000. Without this
    // check, a pump that dropped packets or left some queued would merely look fast.
    if (answered != static_cast<std::int64_t>(state.iterations()) * PACKETS)
        state.SkipWithError("not every packet reached its callback");
    state.SetItemsProcessed(state.iterations() * PACKETS);
    NetworkManager::ResetForTests();
    engine::Runtime::Reset();
}
BENCHMARK(BM_PumpOf10000Packets)->Unit(benchmark::kMicrosecond);

void BM_UnpackAndDecode10000Bodies(benchmark::State& state)
{
    SpTypeManager& c2s = C2s();
    // The types are looked up once, outside the loop, so only unpacking and decoding are timed.
    SpType* header = c2s.GetType("package");
    SpType* response = c2s.GetProtocolByName("sayhello")->Response;
    std::vector<SpStream> bodies;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The streams are made afresh with the timer paused, so each pass starts on unread bodies
        // and their copying costs nothing.
        bodies.clear();
        for (const Bytes& b : Bodies())
            bodies.emplace_back(std::span<const std::uint8_t>(b));
        state.ResumeTiming();
        std::int64_t sum = 0;
        for (auto& body : bodies)
        {
            std::unique_ptr<SpStream> u = SpPacker::Unpack(body);
            // The header has to be decoded first: the second Decode carries on in the same stream
            // from where this one stopped, the reverse of the order in Response.
            std::optional<SpObject> h = c2s.Codec().Decode(header, *u);
            std::optional<SpObject> r = c2s.Codec().Decode(response, *u);
            sum += SpObject::AsInt(&*h, "session", 0, false) + SpObject::AsInt(&*r, "error_code", -1, false);
            // The stream is handed over only after both decodes have read from it.
            SpStreamCache::Collect(std::move(u));
        }
        // Using the sum keeps the decodes from being optimized away. One pass gives 1 + 2 + ... +
        // 10,000 = 50,005,000, as each error_code is 0.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * PACKETS);
}
BENCHMARK(BM_UnpackAndDecode10000Bodies)->Unit(benchmark::kMicrosecond);

// A loopback listener that reads and drops everything one client writes.
class Sink
{
public:
    Sink()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port stays 0 and bind lets the system pick a free one; getsockname then
        // reads back which it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listener, 1);
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // The thread starts after listen, so a client may connect before accept is reached. It
        // serves exactly one client.
        m_reader = std::thread(
            [this]
            {
                const int fd = ::accept(m_listener, nullptr, nullptr);
                char buf[65536];
                // Ends on 0, when the client closes, or on -1, when the read fails.
                while (::read(fd, buf, sizeof buf) > 0)
                {
                }
                ::close(fd);
            });
    }
    // The join waits for the reader, which stops only when its client has connected and gone.
    // Users must therefore close their socket before the Sink leaves scope.
    ~Sink()
    {
        m_reader.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_reader;
};

void BM_TypedSendOfSayhello(benchmark::State& state)
{
    engine::Debug::SetConsoleEcho(false);
    engine::Debug::SetMainThread();
    engine::Runtime::Reset();
    {
        // The inner scope makes the sink outlive the client's connection, which the Reset at its
        // end closes.
        Sink sink;
        ClientNet* net = ClientNet::instance();
        net->Init();
        net->Connect("127.0.0.1", sink.port(), false);
        // The connection is completed by ticking, for at most 1,000 frames. If it never comes up,
        // the check after the loop reports it.
        for (int i = 0; i < 1000 && !net->isConnect(); ++i)
            engine::Runtime::Tick(0.01f);
        const SpObject arg(ArgType::Table, {"what", "hi"});
        RemoteConnection& conn = net->connection();
        for (auto _ : state)
        {
            net->Send("sayhello", &arg);
            // Answer every 64 requests, as a server would: their cache entries and sessions go.
            if (conn.getCachPacksLen() == 64)
            {
                state.PauseTiming();
                // The answers are only queued here and are handled by the Tick after the loop, so
                // the cache is not changed while it is being walked. Building them and pumping
                // them both stay outside the timing.
                for (const CachePackInfo& info : conn.CachePacks())
                    conn.packQueue().pushCmd(SpStream(std::span<const std::uint8_t>(Response(info.session))));
                engine::Runtime::Tick(0.1f);
                state.ResumeTiming();
            }
        }
        if (!net->isConnect())
            state.SkipWithError("the connection failed");
        engine::Runtime::Reset(); // closes the socket: the sink's reader ends
    }
}
BENCHMARK(BM_TypedSendOfSayhello);

void BM_EncodePackWriteOfSayhello(benchmark::State& state)
{
    Sink sink;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int noDelay = 1; // as the client's connection
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(sink.port()));
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    SpTypeManager& c2s = C2s();
    SpType* header = c2s.GetType("package");
    SpProtocol* sayhello = c2s.GetProtocolByName("sayhello");
    const SpObject arg(ArgType::Table, {"what", "hi"});
    // Both streams are reused by every iteration and reset before they are filled.
    SpStream package;
    SpStream frame;
    std::int32_t session = 0;
    for (auto _ : state)
    {
        package.Reset();
        // The type is the protocol's tag, which marks a request, and the session counts up from 1.
        c2s.Codec().Encode(header, SpObject(ArgType::Table, {"type", sayhello->Tag, "session", ++session}), package);
        c2s.Codec().Encode(sayhello->Request, arg, package);
        package.SetPosition(0);
        frame.Reset();
        // Two bytes are reserved for the length, which is known only after packing.
        frame.Write(std::uint8_t{0});
        frame.Write(std::uint8_t{0});
        const int size = SpPacker::Pack(package, frame);
        // The length goes high byte first: a size of 300 (0x012C) is written as 0x01, 0x2C. Two
        // bytes can hold at most 65,535.
        frame.Buffer()[0] = static_cast<std::uint8_t>(size >> 8);
        frame.Buffer()[1] = static_cast<std::uint8_t>(size & 0xFF);
        // A partial write counts as a failure too. MSG_NOSIGNAL turns a closed peer into an error
        // return instead of a SIGPIPE that would end the process.
        if (::send(fd, frame.Buffer().data(), static_cast<std::size_t>(frame.Length()), MSG_NOSIGNAL) != frame.Length())
            state.SkipWithError("send failed");
    }
    ::close(fd);
}
BENCHMARK(BM_EncodePackWriteOfSayhello);
} // namespace

BENCHMARK_MAIN();
