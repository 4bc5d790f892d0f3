#pragma once
// An RPC message kind: its name, its tag on the wire and its request and response records.

#include <cstdint>
#include <string>

namespace hk
{
class SpType;

class SpProtocol
{
public:
    SpProtocol(std::string name, std::int32_t tag) : Name(std::move(name)), Tag(tag) {}

    // Takes a type named Name + ".request" or Name + ".response" into that slot; ignores others.
    void AddType(SpType* type);

    std::string Name;
    std::int32_t Tag;
    SpType* Request = nullptr;
    SpType* Response = nullptr;
    // "response nil": the peer answers with a header and no record.
    bool Confirm = false;
    // The full names of the request and response types ("Pos", "login.request"); empty for
    // none. The type manager looks them up when it takes the protocol.
    std::string RequestTypeName;
    std::string ResponseTypeName;
};
} // namespace hk
