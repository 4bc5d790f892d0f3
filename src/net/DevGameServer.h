#pragma once
// A development game server on 127.0.0.1 that speaks the client's frames and sproto packages:
// it answers "sayhello", answers requests of the game's own protocols (from extra schemas),
// pushes the server's "heartbeat" request every few seconds and logs what it receives. Runs on
// a worker thread of its own; `hearthkit serve-game` and the network tests use it.
//
// A fault script makes it misbehave on purpose: writes split into small pieces (one receive
// each), several frames joined into one write, a connection closed in the middle of a frame,
// silence, refused connections, and raw bytes of the test's choosing.

#include "net/sproto/SpObject.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hk
{
// A reply of the server's own making: the response record (none: the built-in answer), and
// server requests to push to the asking client after it, by protocol name.
struct DevGameServerReply
{
    std::optional<SpObject> response;
    std::vector<std::pair<std::string, SpObject>> pushes;
};

struct DevGameServerOptions
{
    // 0 for a free port.
    int port = 0;
    // Schema texts of requests the server answers, besides the built-in "sayhello".
    std::vector<std::string> requestSchemas;
    // Between two heartbeat pushes to every client; zero or less: no pushes.
    std::chrono::milliseconds pushInterval{5000};
    // Schema texts of server requests that replies and Push may send, besides "heartbeat".
    std::vector<std::string> pushSchemas;
    // Makes the reply to a request by its protocol name and argument, on the server's thread;
    // an exception is logged and the client gets an empty response. Null: built-in answers.
    std::function<DevGameServerReply(const std::string& proto, const SpObject* arg, std::int32_t session)> reply;
    // One line per packet received and per connection event; null: quiet.
    std::function<void(const std::string&)> log;
};

struct DevGameServerFaults
{
    // Every frame written in pieces of this many bytes, a short pause between pieces.
    int splitWrites = 0;
    // Replies and pushes held back until `joinFrames` frames are ready, then written at once.
    int joinFrames = 0;
    // The next frame is cut after half its bytes and the connection closed.
    bool closeMidFrame = false;
    // Receives and logs, writes nothing of its own (SendRaw still writes).
    bool silent = false;
    // Written to each client as soon as it is accepted, as they stand (framing included).
    std::vector<std::uint8_t> onAccept{};
};

// A packet the server received.
struct DevGameServerPacket
{
    std::string proto; // empty for an unknown tag or a response
    std::int32_t tag = -1;
    std::int32_t session = 0;
    bool keepAlive = false;   // an empty frame
    bool undecodable = false; // no package: an empty frame or bytes that do not unpack
    std::optional<SpObject> arg;
};

class DevGameServer
{
public:
    // Listens at once; throws std::runtime_error when the port or a schema cannot be used.
    explicit DevGameServer(DevGameServerOptions options);
    ~DevGameServer();
    DevGameServer(const DevGameServer&) = delete;
    DevGameServer& operator=(const DevGameServer&) = delete;

    int Port() const;
    void SetFaults(const DevGameServerFaults& faults);
    // Closes the listening socket (connections are refused) or opens it again on the same port.
    void SetRefuse(bool refuse);
    // These bytes to every connected client, as they stand (framing included), under the
    // split, join and close faults.
    void SendRaw(std::vector<std::uint8_t> bytes);
    // The framed server request `heartbeat` to every connected client.
    void PushHeartbeat();
    // The server request `proto` with `arg` to every connected client; false when no push
    // schema has that protocol.
    bool Push(const std::string& proto, const SpObject& arg);
    // Closes every client connection; `reset` aborts them (the clients see a reset).
    void DropClients(bool reset = false);

    std::vector<DevGameServerPacket> Received() const;
    // Bounded waits (5 s): true once that many packets arrived / clients were accepted in all.
    bool WaitForReceived(std::size_t count) const;
    bool WaitForAccepted(int count) const;
    int AcceptedCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace hk
