#pragma once
// Zero-packing of sproto data: 8-byte groups become a bitmap byte and their non-zero bytes,
// and stretches of (nearly) zero-free groups are copied raw behind FF and a group count.
// Malformed or oversized packed input is logged and gives -1 or null, never a crash.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace hk
{
class SpStream;

class SpPacker
{
public:
    // Packs the input from its position to its tail onto the output at its position (growing
    // it); both positions move past what they read and wrote. Returns the packed size.
    static int Pack(SpStream& input, SpStream& output);
    // The input unpacked into a pooled stream positioned at its start; null on failure.
    static std::unique_ptr<SpStream> Unpack(SpStream& input);
    // Unpacks the input from its position to its tail into the output at its position without
    // growing it. Returns the unpacked size; when that is more than the output has room for,
    // nothing counts as written and the caller may retry with a larger stream. -1 (logged) for
    // malformed input or more than SpCodec::MAX_SIZE bytes. The input's position moves to its
    // tail unless the input is malformed.
    static int Unpack(SpStream& input, SpStream& output);

    // The most bytes packing n bytes can give.
    static std::size_t PackBound(std::size_t n);
    // Packs into out, which must hold PackBound(input.size()) bytes; returns the packed size.
    static std::size_t Pack(std::span<const std::uint8_t> input, std::uint8_t* out);
    // Unpacks into out as far as it has room, returning the full unpacked size, or -1 with
    // error set (not logged).
    static long long Unpack(std::span<const std::uint8_t> input, std::span<std::uint8_t> out, std::string& error);
};
} // namespace hk
