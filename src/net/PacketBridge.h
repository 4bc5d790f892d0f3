#pragma once
// Where every received packet passes before native code decodes it, and where every sent
// session is recorded: the script bridge implements it; without one, native code handles
// everything.

#include "net/PackageStream.h"

#include <cstdint>
#include <string>

namespace hk
{
class SpProtocol;

class IPacketBridge
{
public:
    virtual ~IPacketBridge() = default;
    // `stream` holds the unpacked package, positioned just after its header; a bridge that
    // hands it on shares it, so that a script keeping it keeps it safely. True lets the native
    // path decode the packet and run its callbacks.
    virtual bool OnRequestData(PackageStream& stream, std::int32_t type) = 0;
    // `protocol` is null for a session unknown to the native schema.
    virtual bool OnResponseData(PackageStream& stream, const SpProtocol* protocol, std::int32_t session) = 0;
    // After a request's frame was written. A session recorded twice is an error, raised.
    virtual void OnSendData(std::int32_t session, const std::string& protoName) = 0;
};
} // namespace hk
