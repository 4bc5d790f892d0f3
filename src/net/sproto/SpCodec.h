#pragma once
// Record encoder and decoder of the sproto wire format, bound to one type manager. Failures
// (an object that does not fit its type, malformed or oversized data) are logged and give
// null or false; nothing is thrown.

#include "net/sproto/SpObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace hk
{
class SpStream;
class SpType;
class SpTypeManager;

class SpCodec
{
public:
    // The largest encoding in bytes; also the most bytes an unpacking may produce and the most
    // values one decoding may create.
    static constexpr int MAX_SIZE = 1000000;
    // Struct nesting, the top-level record included.
    static constexpr int MAX_DEPTH = 64;

    explicit SpCodec(SpTypeManager* typeManager) : mTypeManager(typeManager) {}

    // The record in a new stream of DEFAULT_SIZE, positioned at its start; null on failure.
    std::unique_ptr<SpStream> Encode(const SpType* type, const SpObject& obj);
    // The record written at the stream's position, which moves past it; on failure the
    // position and tail are put back.
    bool Encode(const SpType* type, const SpObject& obj, SpStream& stream);
    // The record at the stream's position, which moves past it (trailing bytes stay).
    std::optional<SpObject> Decode(const SpType* type, SpStream& stream);
    // The record at the start of data; used receives the bytes it took.
    std::optional<SpObject> Decode(const SpType* type, std::span<const std::uint8_t> data, std::size_t* used = nullptr);
    // The record at the stream's position decoded into out, replacing its value, and the
    // position moved past it; false (logged, out null, position kept) on failure. A reader that
    // keeps one value for many records saves moving each one into place.
    bool Decode(const SpType* type, SpStream& stream, SpObject& out);

private:
    bool Decode(const SpType* type, std::span<const std::uint8_t> data, SpObject& out, std::size_t& used);

    SpTypeManager* mTypeManager;
};
} // namespace hk
