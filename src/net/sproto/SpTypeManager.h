#pragma once
// One parsed schema: its record types, built-in types and protocols, and the codec bound to it.
// A type whose field types are not all known yet is kept aside as incomplete and resolved when
// it is asked for. Lookups may come from several threads.

#include "net/sproto/SpCodec.h"
#include "net/sproto/SpProtoParserListener.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpType.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace hk
{
class SpStream;

class SpTypeManager : public SpProtoParserListener
{
public:
    SpTypeManager();
    SpTypeManager(const SpTypeManager&) = delete;
    SpTypeManager& operator=(const SpTypeManager&) = delete;

    // Parses the schema text into a new manager; null (logged) when it is not a valid schema.
    static std::unique_ptr<SpTypeManager> Import(std::string_view proto);
    // The same for schema text from the stream's position to its tail.
    static std::unique_ptr<SpTypeManager> Import(SpStream& stream);

    // A built-in type, a complete type, or an incomplete one that now resolves; else null.
    SpType* GetType(std::string_view name);
    SpProtocol* GetProtocolByName(std::string_view name) const;
    SpProtocol* GetProtocolByTag(std::int32_t tag) const;
    // Every record type, complete or not, in byte order of their full names.
    std::vector<SpType*> Types() const;
    // Every protocol in tag order.
    std::vector<SpProtocol*> Protocols() const;

    void OnNewType(std::unique_ptr<SpType> type) override;
    void OnNewProtocol(std::unique_ptr<SpProtocol> protocol) override;

    SpCodec& Codec() { return mCodec; }

private:
    using TypeMap = std::map<std::string, std::unique_ptr<SpType>, std::less<>>;

    SpType* FindAnyType(std::string_view name) const;
    bool TryResolve(SpType& type) const;

    mutable std::mutex mLock;
    std::map<std::string, std::unique_ptr<SpProtocol>, std::less<>> mProtocols;
    std::map<std::int32_t, SpProtocol*> mProtocolsByTag;
    TypeMap mTypes;
    TypeMap mIncompleteTypes;
    SpType mInteger;
    SpType mBoolean;
    SpType mString;
    SpType mBytes;
    SpType mDouble;
    SpCodec mCodec;
};
} // namespace hk
