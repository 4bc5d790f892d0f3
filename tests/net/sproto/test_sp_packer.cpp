/*
 * Checks SpPacker, which squeezes zero bytes out of data in groups of eight, in both directions.
 * Pack reads a stream from its position and appends to another, leaving both positions at the end,
 * so a stream must be rewound before it is unpacked. Unpack either returns a new stream, with
 * nullptr for malformed or oversized input, or writes into a stream that the caller supplies. The
 * tests compare exact packed bytes, round trips, error texts and where the positions end up.
 */
#include "SprotoTestUtil.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpStreamCache.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using test::FromHex;
using test::StreamHex;

std::string Repeat(const std::string& hex, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += hex;
    return out;
}

// Starting the output at 4 bytes makes longer results grow it. The checks ensure that the returned
// size matches what was written and that the input was read to its tail.
std::string PackHex(const std::string& hex)
{
    SpStream input(FromHex(hex));
    SpStream output(4);
    const int size = SpPacker::Pack(input, output);
    EXPECT_EQ(size, output.Length());
    EXPECT_EQ(input.Position(), input.Tail());
    return StreamHex(output);
}

// Bytes that mix zero and non-zero runs, the same on every run.
std::vector<std::uint8_t> MixedBytes(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t seed = 12345;
    for (auto& b : bytes)
    {
        // The multiplication wraps modulo 2^32, which is well defined for unsigned types and keeps
        // the sequence identical on each platform.
        seed = seed * 1103515245u + 12345u;
        // The upper half is used because the low bits of such a generator repeat after short
        // periods.
        const std::uint32_t r = seed >> 16;
        b = (r % 3 == 0) ? 0 : static_cast<std::uint8_t>(r);
    }
    return bytes;
}
} // namespace

TEST(SpPacker, PacksTheStandardsExamples)
{
    const std::string full = Repeat("8a", 8);
    // A group becomes a bitmap byte, lowest bit first, followed by its non-zero bytes. In 08 00 00
    // 00 03 00 02 00 the bytes 0, 4 and 6 are set, so the bitmap is 0x01 + 0x10 + 0x40 = 0x51,
    // then 08 03 02. A run is ff, the group count minus one, then the raw bytes: thirty 8a bytes
    // fill four groups after padding, hence ff 03 and two trailing zeros.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"0000", "00"},
        {"0800000003000200 19000000aa010000", "51080302 3119aa01"},
        {Repeat("8a", 30), "ff03" + Repeat("8a", 30) + "0000"},
        // 7 and 6 non-zero bytes extend a run, 5 end it, and 7 do not open one.
        {Repeat("11", 8) + "1111110011111111" + "0022222222222200" + "3300330033333300" + "4444444400444444",
         "ff02" + Repeat("11", 8) + "1111110011111111" + "0022222222222200" + "75" + "3333333333" + "ef" +
             "44444444444444"},
        // A run holds at most 256 groups; the next full group opens another.
        {Repeat(full, 257), "ffff" + Repeat(full, 256) + "ff00" + full},
        {Repeat(full, 256) + "1111111111111100", "ffff" + Repeat(full, 256) + "7f" + Repeat("11", 7)},
        {"0100000000000000 0000000000000000", "0101 00"},
    };
    for (const auto& [input, packed] : cases)
    {
        // The trace is cut to 48 characters because the longest inputs run to thousands of hex
        // digits.
        SCOPED_TRACE(input.substr(0, 48));
        EXPECT_EQ(PackHex(input), test::Compact(packed));
    }
}

TEST(SpPacker, UnpackReversesPackUpToZeroPadding)
{
    for (std::size_t n : {1u, 7u, 8u, 9u, 100u, 2047u, 2048u, 2049u, 5000u})
    {
        SCOPED_TRACE(n);
        const std::vector<std::uint8_t> data = MixedBytes(n);
        SpStream input(data);
        // A one-byte stream has to grow during packing, so growth is exercised along with the
        // format.
        SpStream packed(1);
        const int size = SpPacker::Pack(input, packed);
        EXPECT_LE(static_cast<std::size_t>(size), SpPacker::PackBound(n));
        // Pack leaves the position at the end, and Unpack would find nothing to read without this
        // rewind.
        packed.SetPosition(packed.Offset());
        std::unique_ptr<SpStream> unpacked = SpPacker::Unpack(packed);
        ASSERT_TRUE(unpacked);
        std::vector<std::uint8_t> expected = data;
        // Packing works on whole groups, so the original length is lost and comes back rounded up
        // to a multiple of 8: 9 bytes return as 16.
        expected.resize((n + 7) / 8 * 8, 0);
        EXPECT_EQ(StreamHex(*unpacked), test::ToHex(expected));
        EXPECT_EQ(unpacked->Position(), unpacked->Offset());
        SpStreamCache::Collect(std::move(unpacked));
    }
}

TEST(SpPacker, MalformedPackedDataFailsWithALoggedError)
{
    // The reported byte is where the faulty run starts. In 00 ff 00 the first 00 is a complete
    // empty group, so the run begins at byte 1, and its count 00 means one group of 8 bytes.
    const std::pair<std::string, const char*> cases[] = {
        {"ff", "a run without its count at byte 0"},
        {"00ff00" + Repeat("11", 7), "a run of 8 bytes with 7 left at byte 1"},
        {"0301", "a group that lacks its bytes at the end (2 bytes)"},
        {"ff01" + Repeat("22", 15), "a run of 16 bytes with 15 left at byte 0"},
    };
    for (const auto& [hex, error] : cases)
    {
        SCOPED_TRACE(hex);
        test::LogCapture log;
        SpStream input(FromHex(hex));
        EXPECT_EQ(SpPacker::Unpack(input), nullptr);
        // A failed unpack leaves the input position where it was.
        EXPECT_EQ(input.Position(), 0);
        EXPECT_TRUE(log.Contains(std::string("SpPacker:Unpack Error: ") + error))
            << (log.entries().empty() ? "nothing logged" : log.entries()[0].condition);
    }
    // Empty input is valid and gives an empty stream, which callers must tell apart from the
    // nullptr of a failure.
    SpStream empty(std::vector<std::uint8_t>{});
    std::unique_ptr<SpStream> nothing = SpPacker::Unpack(empty);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->Length(), 0);
}

TEST(SpPacker, UnpackingBeyondMaxSizeFails)
{
    // Every zero bitmap byte stands for eight zero bytes.
    const std::size_t groups = SpCodec::MAX_SIZE / 8;
    // 125000 zero bytes expand to exactly 1000000, which is still allowed. One more byte would
    // make 1000008, so a small packet can exceed the limit.
    SpStream fits(std::vector<std::uint8_t>(groups, 0));
    std::unique_ptr<SpStream> unpacked = SpPacker::Unpack(fits);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->Length(), SpCodec::MAX_SIZE);

    test::LogCapture log;
    SpStream tooBig(std::vector<std::uint8_t>(groups + 1, 0));
    EXPECT_EQ(SpPacker::Unpack(tooBig), nullptr);
    EXPECT_TRUE(log.Contains("SpPacker:Unpack Error: the unpacked data exceeds MAX_SIZE (1000000 bytes)"));
}

TEST(SpPacker, LargePacketsUnpackIntoAStreamOfExactlyTheirSize)
{
    const std::vector<std::uint8_t> data = MixedBytes(5000);
    SpStream input(data);
    SpStream packed(1);
    SpPacker::Pack(input, packed);
    packed.SetPosition(packed.Offset());

    // When the result does not fit, this overload returns the size needed and leaves the output
    // untouched, yet the input has been read to its tail. A retry must rewind it first, as is done
    // below.
    SpStream small(16);
    EXPECT_EQ(SpPacker::Unpack(packed, small), 5000);
    EXPECT_EQ(small.Position(), 0);
    EXPECT_EQ(small.Tail(), 0);
    EXPECT_EQ(packed.Position(), packed.Tail());

    packed.SetPosition(packed.Offset());
    std::unique_ptr<SpStream> unpacked = SpPacker::Unpack(packed);
    ASSERT_TRUE(unpacked);
    // The new stream is sized to the result and not to the default. 5000 is 625 whole groups, so
    // there is no padding and the data compares equal directly.
    EXPECT_EQ(unpacked->Capacity(), 5000);
    EXPECT_EQ(unpacked->Length(), 5000);
    EXPECT_EQ(std::vector<std::uint8_t>(unpacked->Buffer().begin(), unpacked->Buffer().end()), data);
}

TEST(SpPacker, UnpacksAtTheOutputsPositionWhenItFits)
{
    SpStream input(FromHex("51 020304"));
    // The tail of 1 marks only 'x' as content, while the array has room for 10 bytes. Unpacking 8
    // bytes from position 1 just fits and ends at 9.
    SpStream output(std::vector<std::uint8_t>{'x', 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 10, 1);
    output.SetPosition(1);
    EXPECT_EQ(SpPacker::Unpack(input, output), 8);
    EXPECT_EQ(StreamHex(output), test::Compact("78 0200000003000400"));
    EXPECT_EQ(output.Position(), 9);
}
} // namespace hk
