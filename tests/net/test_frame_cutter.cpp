// The frame cutter alone: receives given as byte chunks, frames as they come out.

#include "net/FrameCutter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hk
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

// Feeds chunks of bytes to FrameCutter::Cut the way a socket would and collects the bodies that
// come out. Receive appends each chunk at recvOffset, and Cut then takes out the complete frames
// and leaves recvOffset just behind the bytes still waiting. Buffer and offsets therefore carry
// over from one Receive to the next, and a test needs a new Cutter for each stream. A chunk must
// fit in the space left behind recvOffset, as nothing here checks it.
struct Cutter
{
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(FrameCutter::BUFFER_SIZE);
    int read = 0;
    int recvOffset = 0;
    std::vector<Bytes> frames;

    // One completed receive of these bytes; the frames it completed.
    std::size_t Receive(const Bytes& bytes, std::optional<int>* oversized = nullptr)
    {
        std::copy(bytes.begin(), bytes.end(), buffer.begin() + recvOffset);
        recvOffset += static_cast<int>(bytes.size());
        const std::size_t before = frames.size();
        // The body handed to the callback is a view into buffer, which the next receive
        // overwrites, so it is copied into frames at once.
        auto over = FrameCutter::Cut(buffer, read, recvOffset,
                                     [&](std::span<const std::uint8_t> body)
                                     { frames.emplace_back(body.begin(), body.end()); });
        // Without the pointer an oversize report is dropped, and the caller sees only the number
        // of completed frames.
        if (oversized)
            *oversized = over;
        return frames.size() - before;
    }
};

Bytes Frame(std::size_t bodySize, std::uint8_t fill)
{
    // The length goes high byte first and counts the body alone: 300 gives 0x01, 0x2C.
    Bytes f{static_cast<std::uint8_t>(bodySize >> 8), static_cast<std::uint8_t>(bodySize & 0xFF)};
    f.insert(f.end(), bodySize, fill);
    return f;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
} // namespace

TEST(FrameCutter, CutsFramesWhateverTheReceivesLookLike)
{
    const Bytes a = Frame(5, 0xA1);
    const Bytes b = Frame(0, 0);
    const Bytes c = Frame(300, 0xC3);
    const Bytes stream = Cat({a, b, c});
    struct Case
    {
        const char* name;
        // The three frames take 7, 2 and 302 bytes, 311 in all. Sizes {1, 7, 2} cut at offsets 1,
        // 8 and 10, each between the two length bytes of a frame.
        std::vector<std::size_t> receiveSizes; // the last one takes the rest
    };
    const Case cases[] = {
        {"all in one receive", {}},
        {"byte by byte", std::vector<std::size_t>(stream.size() - 1, 1)},
        {"split inside a length prefix", {1, 7, 2}},
        {"split right after a prefix", {2, 5, 2}},
        {"three pieces of the last frame", {9, 100, 100}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Cutter cutter;
        std::size_t at = 0;
        for (std::size_t size : test.receiveSizes)
        {
            cutter.Receive(
                Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + size)));
            at += size;
        }
        // The rest always arrives as one last receive; with no sizes given, that is the whole
        // stream.
        cutter.Receive(Bytes(stream.begin() + static_cast<long>(at), stream.end()));
        ASSERT_EQ(cutter.frames.size(), 3u);
        EXPECT_EQ(cutter.frames[0], Bytes(5, 0xA1));
        EXPECT_TRUE(cutter.frames[1].empty());
        EXPECT_EQ(cutter.frames[2], Bytes(300, 0xC3));
        // Nothing is left over, so the next receive starts at the front of the buffer again.
        EXPECT_EQ(cutter.recvOffset, 0);
    }
}

TEST(FrameCutter, AFrameSplitOverThreeReceivesComesOutOnceAfterTheThird)
{
    const Bytes f = Frame(10, 0x42);
    Cutter cutter;
    // The frame is 12 bytes in three pieces of four. The first holds the prefix and two body
    // bytes, so the length is known but the body isn't complete.
    EXPECT_EQ(cutter.Receive(Bytes(f.begin(), f.begin() + 4)), 0u);
    EXPECT_EQ(cutter.Receive(Bytes(f.begin() + 4, f.begin() + 8)), 0u);
    EXPECT_EQ(cutter.Receive(Bytes(f.begin() + 8, f.end())), 1u);
    EXPECT_EQ(cutter.frames[0], Bytes(10, 0x42));
}

TEST(FrameCutter, OneByteOfANewFrameWaitsAtTheStartOfTheBuffer)
{
    Cutter cutter;
    Bytes receive = Frame(3, 0x11);
    receive.push_back(0x00); // first length byte of the next frame
    EXPECT_EQ(cutter.Receive(receive), 1u);
    // Five of the six bytes were used. The spare one is moved to index 0, so the buffer does not
    // fill up over many receives.
    EXPECT_EQ(cutter.recvOffset, 1);
    EXPECT_EQ(cutter.buffer[0], 0x00);
    // 0x02 joins the waiting 0x00 to make a length of 2.
    EXPECT_EQ(cutter.Receive({0x02, 0x77, 0x78}), 1u);
    EXPECT_EQ(cutter.frames[1], (Bytes{0x77, 0x78}));
}

TEST(FrameCutter, TheLargestBodyFitsAndOneMoreIsReportedNeverDelivered)
{
    {
        Cutter cutter;
        std::optional<int> oversized;
        const Bytes biggest = Frame(FrameCutter::MAX_BODY, 0x5A);
        // 8190 + 2 = 8192: a frame of the largest body fills the buffer completely, so a longer
        // one could never be held whole.
        ASSERT_EQ(biggest.size(), static_cast<std::size_t>(FrameCutter::BUFFER_SIZE));
        EXPECT_EQ(cutter.Receive(biggest, &oversized), 1u);
        EXPECT_FALSE(oversized);
        EXPECT_EQ(cutter.frames[0].size(), 8190u);
    }
    // 8191 is the first length over the limit and 0xFFFF the largest a prefix can hold, which must
    // be read as 65535 and not as a negative number.
    for (int len : {8191, 8192, 0xFFFF})
    {
        SCOPED_TRACE(len);
        Cutter cutter;
        std::optional<int> oversized;
        const Bytes before = Frame(2, 0x01);
        Bytes receive = before;
        receive.push_back(static_cast<std::uint8_t>(len >> 8));
        receive.push_back(static_cast<std::uint8_t>(len & 0xFF));
        // Only 100 body bytes follow, far fewer than announced, so the report has to come from the
        // prefix alone, without waiting for the body.
        receive.insert(receive.end(), 100, 0xEE);
        EXPECT_EQ(cutter.Receive(receive, &oversized), 1u); // the frame before it still comes out
        EXPECT_EQ(oversized, len);
        EXPECT_EQ(cutter.frames.size(), 1u);
    }
}
} // namespace hk
