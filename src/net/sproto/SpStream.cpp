/*
 * A byte buffer with one position shared by reading and writing, and integers stored low byte
 * first. Reads go through Take, which checks the readable window and then advances; writes fill
 * the room Claim returns. Grow replaces the buffer, so pointers and spans from earlier calls end
 * there. Bad ranges and failed growth are thrown.
 */
#include "net/sproto/SpStream.h"

#include <fmt/format.h>
#include <limits>
#include <new>
#include <stdexcept>

namespace hk
{
SpStream::SpStream(int length)
    : mBuffer(static_cast<std::size_t>(length > 0 ? length : 0)), mLength(length > 0 ? length : 0)
{
}

SpStream::SpStream(std::vector<std::uint8_t> buffer, int offset, int count)
    : SpStream(std::move(buffer), offset, count, offset + count)
{
}

// Keeps 0 <= offset <= tail <= offset + count <= buffer size. With 10 bytes, offset 2, count 6 and
// tail 5, bytes 2 to 4 are readable and mLength is 8.
SpStream::SpStream(std::vector<std::uint8_t> buffer, int offset, int count, int tail) : mBuffer(std::move(buffer))
{
    const long long size = static_cast<long long>(mBuffer.size());
    if (offset < 0 || count < 0 || offset + static_cast<long long>(count) > size || tail < offset ||
        tail > offset + static_cast<long long>(count))
        throw std::out_of_range(fmt::format("SpStream:Error: bad window: offset={0} count={1} tail={2} buf.len={3}",
                                            offset, count, tail, size));
    mOffset = mPosition = offset;
    mLength = offset + count;
    mTail = tail;
}

SpStream::SpStream(std::span<const std::uint8_t> data)
    : SpStream(std::vector<std::uint8_t>(data.begin(), data.end()), 0, static_cast<int>(data.size()))
{
}

// A view into the buffer that leaves the position where it is; a position that is negative or not
// before the tail gives an empty span.
std::span<const std::uint8_t> SpStream::Remaining() const
{
    if (mPosition < 0 || mPosition >= mTail)
        return {};
    return std::span<const std::uint8_t>(mBuffer).subspan(static_cast<std::size_t>(mPosition),
                                                          static_cast<std::size_t>(mTail - mPosition));
}

// Makes room for count bytes after the position, adding about a quarter or more to keep
// reallocations rare: with mLength 100 and position 98, count 4 gives 125 bytes and count 60 gives
// 158.
void SpStream::Grow(int count)
{
    const long long p = mPosition;
    const long long wanted = p + count;
    const long long grown = static_cast<long long>(mLength) * 5 / 4;
    const long long newLength = wanted > grown ? wanted : grown;
    const long long oldLength = static_cast<long long>(mBuffer.size());
    if (p < 0 || p > oldLength || p > newLength || count < 0)
        throw std::runtime_error(
            fmt::format("SpStream:Error: mPosition Error: pos={0} buf.len={1} nbuf.len={2}", p, oldLength, newLength));
    std::vector<std::uint8_t> buffer;
    try
    {
        // Positions are int, so a larger size is treated as a failed allocation.
        if (newLength > std::numeric_limits<int>::max())
            throw std::bad_alloc();
        buffer.resize(static_cast<std::size_t>(newLength));
    }
    catch (const std::bad_alloc&)
    {
        throw std::runtime_error("SpStream:Error: allow new buffer FAIL");
    }
    // Only the bytes before the position are carried over; the rest start as zeros.
    std::memcpy(buffer.data(), mBuffer.data(), static_cast<std::size_t>(p));
    mBuffer = std::move(buffer);
    mLength = static_cast<int>(newLength);
}

// Checks before moving, so a failed read leaves the position alone. The pointer lasts until the
// buffer is replaced.
const std::uint8_t* SpStream::Take(int count)
{
    if (count < 0 || mPosition < mOffset || static_cast<long long>(mPosition) + count > mTail)
        throw std::out_of_range(
            fmt::format("SpStream:Error: read past the end: pos={0} count={1} tail={2}", mPosition, count, mTail));
    const std::uint8_t* at = mBuffer.data() + mPosition;
    mPosition += count;
    return at;
}

std::uint8_t SpStream::ReadByte()
{
    return *Take(1);
}

std::uint16_t SpStream::ReadUInt16()
{
    const std::uint8_t* p = Take(2);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Assembled unsigned from the top byte down, then converted: FE FF FF FF gives -2.
std::int32_t SpStream::ReadInt32()
{
    const std::uint8_t* p = Take(4);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int32_t>(v);
}

std::int64_t SpStream::ReadInt64()
{
    const std::uint8_t* p = Take(8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

std::vector<std::uint8_t> SpStream::ReadBytes(int count)
{
    const std::uint8_t* p = Take(count);
    return std::vector<std::uint8_t>(p, p + count);
}

void SpStream::Read(std::span<std::uint8_t> out)
{
    const std::uint8_t* p = Take(static_cast<int>(out.size()));
    std::memcpy(out.data(), p, out.size());
}

void SpStream::Write(std::uint16_t value)
{
    std::uint8_t* p = Claim(2);
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void SpStream::Write(std::int32_t value)
{
    std::uint8_t* p = Claim(4);
    // Unsigned, so the shifts are plain byte extraction for negative values too: -2 is written as
    // FE FF FF FF.
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void SpStream::Write(std::int64_t value)
{
    std::uint8_t* p = Claim(8);
    const auto v = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void SpStream::Write(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::runtime_error("SpStream:Error: allow new buffer FAIL");
    const int count = static_cast<int>(bytes.size());
    std::uint8_t* p = Claim(count);
    // An empty span may hold a null pointer, which memcpy must not be given even for 0 bytes.
    if (count > 0)
        std::memcpy(p, bytes.data(), bytes.size());
}

void SpStream::Write(std::span<const std::uint8_t> bytes, int offset, int count)
{
    // Negative values are ruled out first, so the unsigned sum is meaningful.
    if (offset < 0 || count < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > bytes.size())
        throw std::out_of_range(
            fmt::format("SpStream:Error: bad slice: offset={0} count={1} len={2}", offset, count, bytes.size()));
    Write(bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
}
} // namespace hk
