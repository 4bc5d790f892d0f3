#pragma once
// Shared by the network tests: a fresh runtime, manual wall clock and facade per test, an
// in-process development server, state-event recording, and frames built from the built-in
// schemas the way a server builds them.

#include "engine/services/ManualTimeService.h"
#include "net/ClientNet.h"
#include "net/DevGameServer.h"
#include "net/crypt/CryptTestKeys.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hk::test
{
using Bytes = std::vector<std::uint8_t>;

// Polls `done` every millisecond for at most 5 s of real time.
bool WaitUntil(const std::function<bool()>& done);

// The 2-byte big-endian length, then the body.
Bytes Framed(const Bytes& body);
// Packed packages as the server sends them: a response for `session` with a sayhello record
// (or none), and a request of the server schema's tag.
Bytes SayhelloResponse(std::int32_t session, std::int32_t errorCode, const std::string& msg);
Bytes HeaderOnlyResponse(std::int32_t session);
Bytes ServerRequest(std::int32_t tag, std::int32_t session);

struct RecordedEvent
{
    NetState state;
    std::optional<std::string> param;
    int frame;
};

class RecordingListener : public INetStateListener
{
public:
    void OnNetStateChanged(NetState state, const std::optional<std::string>& param) override;
    std::vector<NetState> States() const;
    bool Saw(NetState state) const;

    std::vector<RecordedEvent> events;
};

class NetTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void StartServer(DevGameServerOptions options = {});
    // One frame of `dt` seconds.
    static void Frame(float dt = 0.1f);
    // Frames of `dt` until `done` holds, waiting between them for socket events (5 s bound).
    static bool FramesUntil(const std::function<bool()>& done, float dt = 0.02f);
    // Connects to the server and runs frames until the listeners saw ConnectSuccess.
    void ConnectToServer(bool isReconnect = false);
    // Frames until the listener has seen `count` events in all.
    bool FramesUntilEvents(std::size_t count, float dt = 0.02f);

    RemoteConnection& conn() { return net->connection(); }

    LogCapture log;
    // Init switches the packet cipher on, which reads its keys from the settings.
    ScopedSettings settings{SharedPacketKeys()};
    std::shared_ptr<engine::ManualTimeService> clock;
    std::unique_ptr<DevGameServer> server;
    ClientNet* net = nullptr;
    RecordingListener listener;
};
} // namespace hk::test
