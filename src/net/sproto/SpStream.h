#pragma once
// The codec's byte stream: a buffer with a data window [offset, tail) and a read/write position,
// all absolute in the buffer. Writes that do not fit grow the buffer (see Claim); reads never
// pass the tail. Multi-byte integers are little-endian. Failures are raised as
// std::runtime_error with the texts the log shows.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace hk
{
class SpStream
{
public:
    static constexpr int DEFAULT_SIZE = 2050;

    SpStream() : SpStream(DEFAULT_SIZE) {}
    explicit SpStream(int length);
    // Over an existing array: data from offset, count bytes of room (the capacity ends at
    // offset + count), data ending at tail (absolute; offset + count when left out).
    SpStream(std::vector<std::uint8_t> buffer, int offset, int count);
    SpStream(std::vector<std::uint8_t> buffer, int offset, int count, int tail);
    // A copy of the bytes, positioned at their start.
    explicit SpStream(std::span<const std::uint8_t> data);

    int Length() const { return mTail - mOffset; }
    int Available() const { return mLength - mPosition; }
    int Capacity() const { return mLength; }
    int Position() const { return mPosition; }
    void SetPosition(int position) { mPosition = position; }
    int Offset() const { return mOffset; }
    int Tail() const { return mTail; }
    std::span<std::uint8_t> Buffer() { return mBuffer; }
    std::span<const std::uint8_t> Buffer() const { return mBuffer; }
    // The bytes from the position to the tail (empty when the position lies outside them).
    std::span<const std::uint8_t> Remaining() const;

    void Reset() { mPosition = mTail = mOffset; }
    bool IsOverflow() const { return mPosition > mLength; }
    bool CanWrite(int count) const { return mPosition >= 0 && static_cast<long long>(mPosition) + count <= mLength; }
    void PositionAdd(int count) { mPosition += count; }
    void CutTailToPosition() { mTail = mPosition; }

    std::uint8_t ReadByte();
    bool ReadBoolean() { return ReadByte() != 0; }
    std::int16_t ReadInt16() { return static_cast<std::int16_t>(ReadUInt16()); }
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt32();
    std::int64_t ReadInt64();
    std::vector<std::uint8_t> ReadBytes(int count);
    void Read(std::span<std::uint8_t> out);

    void Write(std::uint8_t value) { *Claim(1) = value; }
    void Write(std::int16_t value) { Write(static_cast<std::uint16_t>(value)); }
    void Write(std::uint16_t value);
    void Write(std::int32_t value);
    void Write(std::int64_t value);
    void Write(std::span<const std::uint8_t> bytes);
    void Write(std::span<const std::uint8_t> bytes, int offset, int count);

    // Room for count bytes at the position: grows the buffer when they do not fit, moves the
    // position past them and the tail with it, and returns where they start.
    std::uint8_t* Claim(int count)
    {
        if (count < 0 || !CanWrite(count))
            Grow(count);
        std::uint8_t* at = mBuffer.data() + mPosition;
        mPosition += count;
        if (mPosition > mTail)
            mTail = mPosition;
        return at;
    }

private:
    void Grow(int count);
    const std::uint8_t* Take(int count);

    std::vector<std::uint8_t> mBuffer;
    int mOffset = 0;
    int mLength = 0;
    int mPosition = 0;
    int mTail = 0;
};
} // namespace hk
