// The byte layout of ByteBuffer and its faults.

#include "script/ByteBuffer.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace hk
{
namespace
{
// Checks ByteBuffer from both sides: the exact bytes each write produces, and the values that come
// back when those bytes are read. A buffer made without data is for writing and one made from
// bytes is for reading, and using either the wrong way throws. This helper builds the expected or
// faulty byte strings, including ones with zero bytes inside. The fault tests cover short data,
// bad lengths, the wrong direction and calls after Close.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    // Taking int lets a list hold values such as 0xAB, which brace initialisation would reject as
    // narrowing where char is signed.
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

TEST(ByteBufferLayout, IntegersLittleEndianFloatsBigEndian)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*write)(ByteBuffer&);
        std::string bytes;
    };
    // Strings carry a two-byte length, while bytes and buffers carry four. Lengths count bytes,
    // not characters: "h\xC3\xA9" is two characters in UTF-8 but has length 3. The integer -2 is
    // 0xFFFFFFFE, stored low byte first as FE FF FF FF, while the float 1.0 is 0x3F800000, stored
    // high byte first.
    const Case cases[] = {
        {"short and float", [](ByteBuffer& b) { b.WriteShort(1), b.WriteFloat(1.0f); },
         Bytes({1, 0, 0x3F, 0x80, 0, 0})},
        {"byte", [](ByteBuffer& b) { b.WriteByte(0xAB); }, Bytes({0xAB})},
        {"int", [](ByteBuffer& b) { b.WriteInt(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {"short", [](ByteBuffer& b) { b.WriteShort(0xBEEF); }, Bytes({0xEF, 0xBE})},
        {"long", [](ByteBuffer& b) { b.WriteLong(0x0102030405060708LL); }, Bytes({8, 7, 6, 5, 4, 3, 2, 1})},
        {"double", [](ByteBuffer& b) { b.WriteDouble(1.0); }, Bytes({0x3F, 0xF0, 0, 0, 0, 0, 0, 0})},
        {"string", [](ByteBuffer& b) { b.WriteString("h\xC3\xA9"); }, Bytes({3, 0, 'h', 0xC3, 0xA9})},
        {"bytes", [](ByteBuffer& b) { b.WriteBytes(std::string("a\0b", 3)); }, Bytes({3, 0, 0, 0, 'a', 0, 'b'})},
        {"buffer", [](ByteBuffer& b) { b.WriteBuffer(""); }, Bytes({0, 0, 0, 0})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ByteBuffer buffer;
        c.write(buffer);
        buffer.Flush();
        EXPECT_EQ(buffer.ToBytes(), c.bytes);
    }
}

TEST(ByteBufferLayout, ReadsBackWhatWasWritten)
{
    ByteBuffer out;
    out.WriteByte(200);
    out.WriteInt(std::numeric_limits<std::int32_t>::min());
    // The largest unsigned short must come back as 65535 and not as -1; likewise 200 for the byte
    // above.
    out.WriteShort(65535);
    out.WriteLong(-1234567890123LL);
    out.WriteFloat(-2.5f);
    out.WriteDouble(3.141592653589793);
    out.WriteString("text");
    out.WriteBytes(std::string("\0\1\2", 3));
    out.WriteBuffer("lua bytes");
    ByteBuffer in(out.ToBytes());
    // Values carry no type tags, so the reads must follow the order of the writes.
    EXPECT_EQ(in.ReadByte(), 200);
    EXPECT_EQ(in.ReadInt(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(in.ReadShort(), 65535);
    EXPECT_EQ(in.ReadLong(), -1234567890123LL);
    EXPECT_EQ(in.ReadFloat(), -2.5f);
    EXPECT_EQ(in.ReadDouble(), 3.141592653589793);
    EXPECT_EQ(in.ReadString(), "text");
    EXPECT_EQ(in.ReadBytes(), std::string("\0\1\2", 3));
    EXPECT_EQ(in.ReadBuffer(), "lua bytes");
    // The reads above used up every byte, so one more has nothing left to return.
    EXPECT_THROW(in.ReadByte(), std::out_of_range);
}

TEST(ByteBufferFaults, RefusesWhatWouldLoseOrInventData)
{
    // The prefix promises five bytes but two follow; the read throws instead of returning a
    // shortened string.
    ByteBuffer truncated(Bytes({5, 0, 'a', 'b'}));
    EXPECT_THROW(truncated.ReadString(), std::out_of_range);
    // Four FF bytes make a length of -1 when signed and far more than the data when unsigned.
    ByteBuffer negative(Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_THROW(negative.ReadBytes(), std::out_of_range);
    ByteBuffer reading(std::string("x"));
    EXPECT_THROW(reading.WriteByte(1), std::logic_error);
    EXPECT_EQ(reading.ToBytes(), "x");
    ByteBuffer writing(std::nullopt);
    writing.WriteByte(1);
    EXPECT_THROW(writing.ReadByte(), std::logic_error);
    // A two-byte length reaches 65535 at most, so 65536 would wrap to 0. The check comes before
    // the prefix is written, which is why the buffer still holds just its first byte.
    EXPECT_THROW(writing.WriteString(std::string(65536, 'x')), std::length_error);
    EXPECT_EQ(writing.ToBytes(), Bytes({1}));
    writing.WriteString(std::string(65535, 'x'));
    EXPECT_EQ(writing.ToBytes().size(), 1u + 2u + 65535u);
}

TEST(ByteBufferFaults, EveryCallAfterCloseFails)
{
    ByteBuffer buffer;
    buffer.WriteInt(1);
    buffer.Close();
    EXPECT_THROW(buffer.WriteInt(1), std::logic_error);
    EXPECT_THROW(buffer.ReadInt(), std::logic_error);
    EXPECT_THROW(buffer.ToBytes(), std::logic_error);
    EXPECT_THROW(buffer.Flush(), std::logic_error);
    // Unread data does not help: Close ends a reading buffer as well.
    ByteBuffer reader(std::string("abcd"));
    reader.Close();
    EXPECT_THROW(reader.ReadByte(), std::logic_error);
}
} // namespace
} // namespace hk
