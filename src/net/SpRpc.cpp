/*
 * Turns outgoing calls into packed packages and received packages back into typed results. A
 * package is a header record followed by a body: headers and incoming requests use the host
 * schema, outgoing requests and their responses the attached one. Attach must therefore succeed
 * before Request can encode. A nonzero session ties the two directions together: Request or
 * AddSession files a protocol under it, and a response, which carries no type, is decoded by the
 * protocol found there.
 */
#include "net/SpRpc.h"

#include "app/GameLogger.h"
#include "net/PackageStream.h"
#include "net/PacketBridge.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpField.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStreamCache.h"
#include "net/sproto/SpTypeManager.h"

#include <stdexcept>
#include <string>

namespace hk
{
namespace
{
// The failures of a dispatch, out of the way of the packets that decode.
[[noreturn, gnu::cold, gnu::noinline]] void Fail(const std::string& text)
{
    throw std::runtime_error(text);
}

[[gnu::cold, gnu::noinline]] void LogDropped(const char* text, std::int32_t number)
{
    GameLogger::LogError(text + std::to_string(number));
}

// Leaves Arg alone, because the record held there may be decoded into again; each caller then
// resets it or decodes over it.
void Fill(SpRpcResult& result, std::int32_t session, const SpProtocol* protocol, SpRpcOp op, bool processed)
{
    result.Session = session;
    result.Protocol = protocol;
    result.Op = op;
    result.bProcess = processed;
}
} // namespace

const char* SpRpcOpName(SpRpcOp op)
{
    switch (op)
    {
    case SpRpcOp::Request:
        return "Request";
    case SpRpcOp::Response:
        return "Response";
    case SpRpcOp::Unknown:
        return "Unknown";
    }
    return "Unknown";
}

std::unique_ptr<SpRpc> SpRpc::Create(std::string_view proto, std::string_view package)
{
    std::unique_ptr<SpTypeManager> host = SpTypeManager::Import(proto);
    if (!host)
        return nullptr;
    SpType* header = host->GetType(package);
    if (!header)
        return nullptr;
    // The private constructor is out of reach for std::make_unique. Moving the owning pointer does
    // not move the type manager itself, so the header pointer found through it still holds.
    std::unique_ptr<SpRpc> rpc(new SpRpc);
    rpc->mHostTypeManager = std::move(host);
    rpc->mHeaderType = header;
    (void)header->FiledsNames(); // lays the type out: the fields know their places
    if (const SpField* type = header->GetFieldByName("type"))
        rpc->mTypeIndex = type->Index;
    if (const SpField* session = header->GetFieldByName("session"))
        rpc->mSessionIndex = session->Index;
    return rpc;
}

SpRpc::~SpRpc()
{
    SpStreamCache::Collect(std::move(mUnpacked));
}

bool SpRpc::Attach(std::string_view proto)
{
    mAttachTypeManager = SpTypeManager::Import(proto);
    return mAttachTypeManager != nullptr;
}

void SpRpc::Request(std::string_view proto, const SpObject* args, std::int32_t session, SpStream& stream)
{
    if (!mHostTypeManager || !mAttachTypeManager || !mHeaderType)
        throw std::runtime_error("SpRpc: no schema to encode " + std::string(proto));
    // A run of requests with one name costs one lookup. A name that was not found leaves a null
    // protocol, so it is looked up afresh next time.
    if (!mLastProtocol || mLastProtoName != proto)
    {
        mLastProtocol = mAttachTypeManager->GetProtocolByName(proto);
        mLastProtoName = proto;
    }
    SpProtocol* protocol = mLastProtocol;
    if (!protocol)
        throw std::runtime_error("SpRpc: no protocol named " + std::string(proto));

    mScratch.Reset();
    SpObject header = MakeHeader(protocol->Tag, session);
    // The header type belongs to the host schema and the body to the attached one, so each needs
    // its own codec; both land back to back in the scratch stream. With null args the package is
    // the header alone.
    if (!mHostTypeManager->Codec().Encode(mHeaderType, header, mScratch))
        throw std::runtime_error("SpRpc: the header of " + protocol->Name + " does not encode");
    if (args && !mAttachTypeManager->Codec().Encode(protocol->Request, *args, mScratch))
        throw std::runtime_error("SpRpc: the request of " + protocol->Name + " does not encode");

    // Filed after encoding, so a request that fails to encode leaves no session behind, and before
    // the bytes reach the caller's stream, so the entry exists by the time a response can arrive.
    if (session != 0)
    {
        std::lock_guard lock(mSessionsLock);
        mSessions.Set(session, protocol);
    }
    mScratch.SetPosition(mScratch.Offset());
    SpPacker::Pack(mScratch, stream);
}

void SpRpc::AddSession(std::int32_t session, const SpProtocol* protocol, std::int32_t tag)
{
    if (session == 0)
        return;
    // The lookup runs before the lock is taken, which keeps the lock to the table's own work. A
    // tag that finds nothing leaves a null protocol, which DispatchResponse treats like an unknown
    // session.
    if (!protocol && mAttachTypeManager)
        protocol = mAttachTypeManager->GetProtocolByTag(tag);
    std::lock_guard lock(mSessionsLock);
    mSessions.Set(session, protocol);
}

const SpProtocol* SpRpc::SessionProtocol(std::int32_t session) const
{
    std::lock_guard lock(mSessionsLock);
    const SpProtocol* protocol = nullptr;
    mSessions.Find(session, protocol);
    return protocol;
}

std::size_t SpRpc::SessionCount() const
{
    std::lock_guard lock(mSessionsLock);
    return mSessions.size();
}

// Header and body are decoded one after the other from the same unpacked stream. The presence of
// the type field alone decides the direction: type 12 with session 5 is a request, session 5
// without a type is the response to session 5. A missing session counts as 0.
bool SpRpc::Dispatch(SpStream& stream, IPacketBridge* bridge, SpRpcResult& result)
{
    std::unique_ptr<SpStream> unpacked = Unpack(stream);
    if (!unpacked)
        Fail("the package does not unpack");
    PackageStream u(std::move(unpacked), &mUnpacked);
    SpObject header;
    if (!mHostTypeManager->Codec().Decode(mHeaderType, *u, header))
        Fail("the package header does not decode");
    const SpObject* sessionValue = HeaderField(header, mSessionIndex, "session");
    const std::int32_t session = sessionValue ? sessionValue->AsInt() : 0;
    if (const SpObject* type = HeaderField(header, mTypeIndex, "type"))
        return DispatchRequest(u, type->AsInt(), session, bridge, result);
    return DispatchResponse(u, session, bridge, result);
}

// Taken out of its slot for the call, so that a nested dispatch unpacks elsewhere.
std::unique_ptr<SpStream> SpRpc::Unpack(SpStream& stream)
{
    std::unique_ptr<SpStream> kept = std::move(mUnpacked);
    // The slot is empty on the first packet and during a nested dispatch; the packer then supplies
    // the stream.
    if (!kept)
        return SpPacker::Unpack(stream);
    const int start = stream.Position();
    kept->Reset();
    const int room = kept->Available();
    const int size = SpPacker::Unpack(stream, *kept);
    // A size above the room means the output did not fit: with room for 1000 bytes and a size of
    // 3000, the kept stream returns to its slot and the input is unpacked again from the saved
    // start.
    if (size >= 0 && size <= room)
    {
        kept->SetPosition(kept->Offset());
        return kept;
    }
    mUnpacked = std::move(kept);
    if (size < 0)
        return nullptr;
    // More than a pooled stream holds: the packer's own path gives a stream of its size.
    stream.SetPosition(start);
    return SpPacker::Unpack(stream);
}

std::optional<SpRpcResult> SpRpc::Dispatch(SpStream& stream, IPacketBridge* bridge)
{
    std::optional<SpRpcResult> result(std::in_place);
    if (!Dispatch(stream, bridge, *result))
        result.reset();
    return result;
}

// A fixed-key table of the header type when it has both fields (what the encoder takes fastest).
SpObject SpRpc::MakeHeader(std::int32_t tag, std::int32_t session) const
{
    if (mTypeIndex < 0 || mSessionIndex < 0)
    {
        SpObject table(ArgType::Table, {"type", tag});
        if (session != 0)
            table.Insert("session", session);
        return table;
    }
    SpObject header = SpObject::CreateWithKeys(mHeaderType->FiledsNames());
    SpDict& dict = *header.AsSpDict();
    dict.values[static_cast<std::size_t>(mTypeIndex)] = SpObject(tag);
    // Session 0 leaves its slot unset; Dispatch likewise reads an absent session as 0.
    if (session != 0)
        dict.values[static_cast<std::size_t>(mSessionIndex)] = SpObject(session);
    return header;
}

// By place in the decoded record's fixed-key table, which is how the decoder builds headers.
const SpObject* SpRpc::HeaderField(const SpObject& header, int index, std::string_view name) const
{
    const SpDict* dict = header.AsSpDict();
    if (!dict)
        return header[name];
    // An index of -1, a record too short for the index and a null value all count as an absent
    // field.
    if (index < 0 || static_cast<std::size_t>(index) >= dict->values.size() || dict->values[index].IsNull())
        return nullptr;
    return &dict->values[static_cast<std::size_t>(index)];
}

// The bridge sees the request before any lookup or decoding. If it answers false, the result stays
// untouched and the caller gets false, unlike a response, which is still reported with bProcess
// set.
bool SpRpc::DispatchRequest(PackageStream& u, std::int32_t type, std::int32_t session, IPacketBridge* bridge,
                            SpRpcResult& result)
{
    if (bridge && !bridge->OnRequestData(u, type))
        return false;
    SpProtocol* protocol = mHostTypeManager->GetProtocolByTag(type);
    if (!protocol)
    {
        LogDropped("not find sproto message id, ", type);
        return false;
    }
    Fill(result, session, protocol, SpRpcOp::Request, false);
    // Without a request type there is no body to decode, so a record left from an earlier packet
    // is cleared. Otherwise an existing record is decoded into again, and a new one is made only
    // when there is none.
    if (!protocol->Request)
        result.Arg.reset();
    else if (!mHostTypeManager->Codec().Decode(protocol->Request, *u, result.Arg ? *result.Arg : result.Arg.emplace()))
        Fail("the request of " + protocol->Name + " does not decode");
    if (session != 0)
    {
        std::lock_guard lock(mSessionsLock);
        mSessions.Set(session, protocol);
    }
    return true;
}

const SpProtocol* SpRpc::TakeSession(std::int32_t session)
{
    std::lock_guard lock(mSessionsLock);
    const SpProtocol* protocol = nullptr;
    mSessions.Take(session, protocol);
    return protocol;
}

bool SpRpc::DispatchResponse(PackageStream& u, std::int32_t session, IPacketBridge* bridge, SpRpcResult& result)
{
    // The session is forgotten whatever the bridge answers, even when it raises.
    const SpProtocol* protocol = TakeSession(session);
    // The protocol may be null here, so the bridge also sees responses whose session is unknown.
    // When it answers false, the caller gets true with bProcess set and no Arg.
    if (bridge && !bridge->OnResponseData(u, protocol, session))
    {
        Fill(result, session, protocol, SpRpcOp::Response, true);
        result.Arg.reset();
        return true;
    }
    if (!protocol)
    {
        LogDropped("not contain session: ", session);
        return false;
    }
    Fill(result, session, protocol, SpRpcOp::Response, false);
    if (!protocol->Response)
        result.Arg.reset();
    else if (!mAttachTypeManager->Codec().Decode(protocol->Response, *u,
                                                 result.Arg ? *result.Arg : result.Arg.emplace()))
        Fail("the response of " + protocol->Name + " does not decode");
    return true;
}
} // namespace hk
