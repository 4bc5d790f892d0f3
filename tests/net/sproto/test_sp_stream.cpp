/*
 * Exercises SpStream, a growable byte buffer with a position for reading and writing, a tail that
 * ends the content and an offset where the content starts. Writes go in at the position and may
 * enlarge the buffer, while reads are bounded by the tail and not by the capacity. Position and
 * tail are absolute indexes into the buffer, so they include the offset. Moving the position is
 * unchecked, and a bad one surfaces at the next growing write.
 */
#include "SprotoTestUtil.h"
#include "net/sproto/SpStream.h"

#include <climits>
#include <gtest/gtest.h>
#include <stdexcept>

namespace hk
{
namespace
{
std::vector<std::uint8_t> Bytes(int count, std::uint8_t value)
{
    return std::vector<std::uint8_t>(static_cast<std::size_t>(count), value);
}

// Catches runtime_error alone. The out_of_range that reads raise is a logic_error, so it would
// escape from here and fail the test.
std::string ErrorOf(const std::function<void()>& write)
{
    try
    {
        write();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST(SpStream, GrowsToTheWriteOrByAQuarterWhicheverIsMore)
{
    SpStream stream;
    EXPECT_EQ(stream.Capacity(), SpStream::DEFAULT_SIZE);
    stream.Write(Bytes(3000, 7));
    // A quarter more than 2050 is 2562, which is less than the 3000 needed, so the write decides.
    // Next, 3100 is needed but a quarter more than 3000 is 3750, so the quarter decides.
    EXPECT_EQ(stream.Capacity(), 3000);
    stream.Write(Bytes(100, 9));
    EXPECT_EQ(stream.Capacity(), 3750);
    EXPECT_EQ(stream.Position(), 3100);
    EXPECT_EQ(stream.Tail(), 3100);
    EXPECT_EQ(stream.Length(), 3100);
    EXPECT_FALSE(stream.IsOverflow());
    EXPECT_EQ(stream.Buffer()[2999], 7);
    EXPECT_EQ(stream.Buffer()[3000], 9);
}

TEST(SpStream, WritesAndReadsLittleEndianValues)
{
    SpStream stream(4);
    stream.Write(std::int16_t{-2});
    stream.Write(std::uint16_t{0xBEEF});
    stream.Write(std::int32_t{-123456});
    stream.Write(std::int64_t{0x0102030405060708});
    stream.Write(std::uint8_t{0xAB});
    const std::vector<std::uint8_t> tail = {1, 2, 3, 4, 5};
    // The arguments are a start index and a count, so bytes 2, 3 and 4 of the array are written.
    stream.Write(tail, 1, 3);
    EXPECT_EQ(test::StreamHex(stream), "feffefbec01dfeff0807060504030201ab020304");

    stream.SetPosition(stream.Offset());
    EXPECT_EQ(stream.ReadInt16(), -2);
    EXPECT_EQ(stream.ReadUInt16(), 0xBEEF);
    EXPECT_EQ(stream.ReadInt32(), -123456);
    EXPECT_EQ(stream.ReadInt64(), 0x0102030405060708);
    // Reads the 0xAB byte: a value other than 0 counts as true, not just 1.
    EXPECT_TRUE(stream.ReadBoolean());
    EXPECT_EQ(stream.ReadBytes(2), (std::vector<std::uint8_t>{2, 3}));
    std::uint8_t last = 0;
    stream.Read(std::span(&last, 1));
    EXPECT_EQ(last, 4);
    EXPECT_THROW(stream.ReadByte(), std::out_of_range);
}

TEST(SpStream, ReadsStopAtTheTail)
{
    // The array holds 6 bytes but the tail is 3, so a 4-byte read must fail even though the memory
    // is there. The failed read leaves the position at 0.
    SpStream stream(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}, 0, 6, 3);
    EXPECT_THROW(stream.ReadInt32(), std::out_of_range);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.ReadUInt16(), 0x0201);
    EXPECT_THROW(stream.ReadBytes(2), std::out_of_range);
    EXPECT_THROW(stream.ReadBytes(-1), std::out_of_range);
}

TEST(SpStream, WrapsAnArrayWithOffsetCountAndTail)
{
    // Offset 2 plus count 6 gives a capacity of 8, although the array has 10 bytes. Length is tail
    // minus offset, 5 - 2 = 3, and Available is capacity minus position, 8 - 2 = 6.
    SpStream stream(std::vector<std::uint8_t>{9, 9, 1, 2, 3, 0, 0, 0, 0, 0}, 2, 6, 5);
    EXPECT_EQ(stream.Offset(), 2);
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(stream.Capacity(), 8);
    EXPECT_EQ(stream.Tail(), 5);
    EXPECT_EQ(stream.Length(), 3);
    EXPECT_EQ(stream.Available(), 6);
    EXPECT_EQ(test::StreamHex(stream), "010203");

    // Growing keeps everything before the position, the bytes before the offset included.
    stream.SetPosition(stream.Tail());
    stream.Write(Bytes(5, 4));
    EXPECT_EQ(stream.Capacity(), 10);
    EXPECT_EQ(stream.Buffer()[0], 9);
    EXPECT_EQ(test::StreamHex(stream), "0102030404040404");

    // Here 2 + 3 exceeds the 4 bytes of the array, and in the next line the tail of 5 does.
    EXPECT_THROW(SpStream(std::vector<std::uint8_t>(4), 2, 3), std::out_of_range);
    EXPECT_THROW(SpStream(std::vector<std::uint8_t>(4), 0, 4, 5), std::out_of_range);
}

TEST(SpStream, ResetCutAndPositionHelpers)
{
    SpStream stream(8);
    stream.Write(std::int32_t{1});
    EXPECT_TRUE(stream.CanWrite(4));
    EXPECT_FALSE(stream.CanWrite(5));
    // Stepping back from 4 to 2 and cutting there discards the last two bytes written.
    stream.PositionAdd(-2);
    stream.CutTailToPosition();
    EXPECT_EQ(stream.Tail(), 2);
    // Position 12 passes the capacity of 8 without an exception; IsOverflow is how a caller
    // notices.
    stream.PositionAdd(10);
    EXPECT_TRUE(stream.IsOverflow());
    stream.Reset();
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Tail(), 0);
    EXPECT_FALSE(stream.IsOverflow());
}

TEST(SpStream, GrowthFailuresRaiseTheirTexts)
{
    SpStream negative;
    negative.SetPosition(-1);
    // The message reports the size growth would have chosen. Position -1 plus one byte needs 0, so
    // the quarter wins with 2562. For position 3000 the need of 3001 is larger, so that is
    // reported.
    EXPECT_EQ(ErrorOf([&] { negative.Write(std::uint8_t{1}); }),
              "SpStream:Error: mPosition Error: pos=-1 buf.len=2050 nbuf.len=2562");

    SpStream beyond;
    beyond.PositionAdd(3000);
    EXPECT_EQ(ErrorOf([&] { beyond.Write(std::uint8_t{1}); }),
              "SpStream:Error: mPosition Error: pos=3000 buf.len=2050 nbuf.len=3001");

    SpStream huge;
    huge.PositionAdd(2000);
    // 2000 plus INT_MAX - 100 does not fit an int, so the claim must fail and leave the existing
    // buffer in place.
    EXPECT_EQ(ErrorOf([&] { huge.Claim(INT_MAX - 100); }), "SpStream:Error: allow new buffer FAIL");
    EXPECT_EQ(huge.Capacity(), SpStream::DEFAULT_SIZE);
}
} // namespace hk
