#pragma once
// Receives what the schema parser declares: each record type, then each protocol.

#include <memory>

namespace hk
{
class SpType;
class SpProtocol;

class SpProtoParserListener
{
public:
    virtual ~SpProtoParserListener() = default;
    virtual void OnNewType(std::unique_ptr<SpType> type) = 0;
    virtual void OnNewProtocol(std::unique_ptr<SpProtocol> protocol) = 0;
};
} // namespace hk
