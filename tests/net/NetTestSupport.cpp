#include "NetTestSupport.h"

#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "net/BuiltInSchemas.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpTypeManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace hk::test
{
namespace
{
// The schema is imported on the first call and kept until the program ends, so protocol pointers
// taken from it stay usable between calls.
SpTypeManager& C2s()
{
    static std::unique_ptr<SpTypeManager> manager = SpTypeManager::Import(c2s::sproto);
    return *manager;
}

SpTypeManager& S2c()
{
    static std::unique_ptr<SpTypeManager> manager = SpTypeManager::Import(s2c::sproto);
    return *manager;
}

// Encoding leaves the position behind the last byte, so the stream is rewound to its offset before
// packing. Only the `size` bytes that Pack reports are copied.
Bytes Packed(SpStream& package)
{
    package.SetPosition(package.Offset());
    SpStream out;
    const int size = SpPacker::Pack(package, out);
    return Bytes(out.Buffer().begin() + out.Offset(), out.Buffer().begin() + out.Offset() + size);
}
} // namespace

bool WaitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done())
    {
        // The deadline is checked only after `done` has failed, so `done` runs at least once and a
        // condition that already holds returns without sleeping.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Bytes Framed(const Bytes& body)
{
    Bytes frame(body.size() + 2);
    // High byte first: a body of 300 bytes gives 0x01 0x2C. Two bytes hold at most 65535.
    frame[0] = static_cast<std::uint8_t>(body.size() >> 8);
    frame[1] = static_cast<std::uint8_t>(body.size() & 0xFF);
    std::copy(body.begin(), body.end(), frame.begin() + 2);
    return frame;
}

Bytes SayhelloResponse(std::int32_t session, std::int32_t errorCode, const std::string& msg)
{
    SpStream package;
    C2s().Codec().Encode(C2s().GetType("package"), SpObject(ArgType::Table, {"session", session}), package);
    C2s().Codec().Encode(C2s().GetProtocolByName("sayhello")->Response,
                         SpObject(ArgType::Table, {"error_code", errorCode, "msg", msg}), package);
    return Packed(package);
}

Bytes HeaderOnlyResponse(std::int32_t session)
{
    SpStream package;
    C2s().Codec().Encode(C2s().GetType("package"), SpObject(ArgType::Table, {"session", session}), package);
    return Packed(package);
}

Bytes ServerRequest(std::int32_t tag, std::int32_t session)
{
    SpObject header(ArgType::Table, {"type", tag});
    // Session 0 means the header carries no session field at all, not a field with value 0.
    if (session != 0)
        header.Insert("session", session);
    SpStream package;
    S2c().Codec().Encode(S2c().GetType("package"), header, package);
    return Packed(package);
}

void RecordingListener::OnNetStateChanged(NetState state, const std::optional<std::string>& param)
{
    events.push_back({state, param, engine::Time::frameCount()});
}

std::vector<NetState> RecordingListener::States() const
{
    std::vector<NetState> states;
    for (const auto& e : events)
        states.push_back(e.state);
    return states;
}

bool RecordingListener::Saw(NetState state) const
{
    return std::any_of(events.begin(), events.end(), [state](const RecordedEvent& e) { return e.state == state; });
}

void NetTest::SetUp()
{
    engine::Runtime::Reset();
    clock = std::make_shared<engine::ManualTimeService>();
    engine::TimeService::Install(clock);
    net = ClientNet::instance();
    net->Init();
    net->AddNetStateListener(&listener);
}

void NetTest::TearDown()
{
    // The runtime is reset while the server and the manual clock still exist; the clock is
    // uninstalled last.
    engine::Runtime::Reset();
    server.reset();
    engine::TimeService::Install(nullptr);
}

void NetTest::StartServer(DevGameServerOptions options)
{
    // Replaces whatever interval the caller put into the options.
    options.pushInterval = std::chrono::milliseconds(0);
    server = std::make_unique<DevGameServer>(std::move(options));
}

void NetTest::Frame(float dt)
{
    engine::Runtime::Tick(dt);
}

bool NetTest::FramesUntil(const std::function<bool()>& done, float dt)
{
    return WaitUntil(
        [&]
        {
            // The frame comes before the check, so at least one frame runs even if `done` already
            // holds.
            Frame(dt);
            return done();
        });
}

void NetTest::ConnectToServer(bool isReconnect)
{
    ASSERT_TRUE(server);
    // Only events after this index count, so a ConnectSuccess left from an earlier connection
    // cannot satisfy a reconnect.
    const std::size_t before = listener.events.size();
    EXPECT_FALSE(net->Connect("127.0.0.1", server->Port(), isReconnect));
    ASSERT_TRUE(FramesUntil(
        [&]
        {
            return std::any_of(listener.events.begin() + static_cast<long>(before), listener.events.end(),
                               [](const RecordedEvent& e) { return e.state == NetState::ConnectSuccess; });
        }));
    ASSERT_TRUE(server->WaitForAccepted(1));
}

bool NetTest::FramesUntilEvents(std::size_t count, float dt)
{
    return FramesUntil([&] { return listener.events.size() >= count; }, dt);
}
} // namespace hk::test
