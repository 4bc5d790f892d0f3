#pragma once
// The sproto RPC host: encodes requests with their package header and session, and decodes
// received frame bodies into SpRpcResult, asking the packet bridge first.
//
// The session table is written by whichever thread sends and read by the main thread's
// dispatch, so every access holds its own lock.

#include "net/SessionTable.h"
#include "net/SpinLock.h"
#include "net/sproto/SpObject.h"
#include "net/sproto/SpStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace hk
{
class IPacketBridge;
class PackageStream;
class SpProtocol;
class SpType;
class SpTypeManager;

enum class SpRpcOp : std::int32_t
{
    Request = 0,
    Response = 1,
    Unknown = 2,
};

const char* SpRpcOpName(SpRpcOp op);

// One decoded packet.
class SpRpcResult
{
public:
    SpRpcResult() = default;
    SpRpcResult(std::int32_t s, const SpProtocol* p, SpRpcOp o, std::optional<SpObject>&& a)
        : Session(s), Protocol(p), Op(o), Arg(std::move(a))
    {
    }

    std::int32_t Session = 0;
    const SpProtocol* Protocol = nullptr;
    SpRpcOp Op = SpRpcOp::Unknown;
    std::optional<SpObject> Arg;
    // The script bridge consumed the packet: native callbacks must not run.
    bool bProcess = false;
};

// Receives the decoded packets of a connection.
using OnRecvData = std::function<void(SpRpcResult& result)>;

class SpRpc
{
public:
    // Null when the schema does not parse or has no type named `package`.
    static std::unique_ptr<SpRpc> Create(std::string_view proto, std::string_view package);
    ~SpRpc();

    // Parses the client-to-server schema; false (logged by the parser) when it does not parse.
    bool Attach(std::string_view proto);

    // Appends the zero-packed request package to `stream` at its position. Throws
    // std::runtime_error for a protocol the client-to-server schema lacks, writing nothing.
    // Calls must not overlap.
    void Request(std::string_view proto, const SpObject* args, std::int32_t session, SpStream& stream);
    // A session awaiting a response; a null protocol is looked up by tag. Session 0 is ignored.
    void AddSession(std::int32_t session, const SpProtocol* protocol, std::int32_t tag);
    // One frame body into `result`, whose earlier contents are replaced (a caller decoding many
    // packets keeps one result, and each record is decoded where the callbacks read it). False
    // for a packet that is consumed or dropped (logged). Throws for a body that does not unpack
    // or decode, and passes on what the bridge raises. Main thread: calls must not overlap
    // (a call nested in the bridge or a callback is fine).
    bool Dispatch(SpStream& stream, IPacketBridge* bridge, SpRpcResult& result);
    // The same with a result of its own; nullopt where the form above gives false.
    std::optional<SpRpcResult> Dispatch(SpStream& stream, IPacketBridge* bridge);

    SpTypeManager* hostTypeManager() const { return mHostTypeManager.get(); }
    SpTypeManager* attachTypeManager() const { return mAttachTypeManager.get(); }
    const SpProtocol* SessionProtocol(std::int32_t session) const;
    std::size_t SessionCount() const;

private:
    SpRpc() = default;
    bool DispatchRequest(PackageStream& u, std::int32_t type, std::int32_t session, IPacketBridge* bridge,
                         SpRpcResult& result);
    bool DispatchResponse(PackageStream& u, std::int32_t session, IPacketBridge* bridge, SpRpcResult& result);
    // The session's protocol (null when unknown), and the session forgotten.
    const SpProtocol* TakeSession(std::int32_t session);
    // The body unpacked into the kept stream (or a pooled one); null when it does not unpack.
    std::unique_ptr<SpStream> Unpack(SpStream& stream);
    const SpObject* HeaderField(const SpObject& header, int index, std::string_view name) const;
    SpObject MakeHeader(std::int32_t tag, std::int32_t session) const;

    std::unique_ptr<SpTypeManager> mHostTypeManager;
    std::unique_ptr<SpTypeManager> mAttachTypeManager;
    SpType* mHeaderType = nullptr;
    // Where a decoded header keeps `type` and `session` (-1: the header type lacks the field).
    int mTypeIndex = -1;
    int mSessionIndex = -1;
    SessionTable mSessions;
    // Held only around the table's own operations, never while calling out.
    mutable SpinLock mSessionsLock;
    // Request's own state: calls are serialised by the sender (the connection lock). The
    // unpacked package being built, and the protocol of the last name asked for.
    SpStream mScratch;
    std::string mLastProtoName;
    SpProtocol* mLastProtocol = nullptr;
    // Dispatch's own state (main thread): the pooled stream the last packet was unpacked into,
    // kept for the next one unless the bridge kept it (then the pool gives another). Packets in
    // a row then cost no trip through the pool's lock.
    std::unique_ptr<SpStream> mUnpacked;
};
} // namespace hk
