/*
 * Checks the process-wide pool that hands out SpStream objects for reuse. Get transfers ownership
 * to the caller, taking a pooled stream if there is one and making a default-sized one otherwise.
 * Collect takes the stream back, empties it and keeps it while the pool has room.
 */
#include "net/sproto/SpStreamCache.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace hk
{
namespace
{
// The pool is process-wide: each test starts from an empty one.
class SpStreamCacheTest : public testing::Test
{
protected:
    void SetUp() override { Drain(); }
    void TearDown() override { Drain(); }
    static void Drain()
    {
        // Each returned stream is destroyed at once because its unique_ptr is discarded, so the
        // pool shrinks by one per pass until it is empty.
        while (SpStreamCache::FreeCount() > 0)
            SpStreamCache::Get();
    }
};
} // namespace

TEST_F(SpStreamCacheTest, AnEmptyPoolGivesNewDefaultStreams)
{
    std::unique_ptr<SpStream> stream = SpStreamCache::Get();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Capacity(), SpStream::DEFAULT_SIZE);
    EXPECT_EQ(SpStreamCache::FreeCount(), 0);
}

TEST_F(SpStreamCacheTest, KeepsTenEmptiedStreamsAndDropsTheEleventh)
{
    std::vector<SpStream*> collected;
    for (int i = 0; i < SpStreamCache::kSpStreamCacheMax + 1; ++i)
    {
        auto stream = std::make_unique<SpStream>(8 + i);
        stream->Write(std::int32_t{i});
        // The raw pointers serve only to compare addresses. They must not be dereferenced, since
        // ownership passes to the pool and the last stream is not kept.
        collected.push_back(stream.get());
        SpStreamCache::Collect(std::move(stream));
    }
    // A null stream is ignored and does not take a place in the pool.
    SpStreamCache::Collect(nullptr);
    EXPECT_EQ(SpStreamCache::FreeCount(), SpStreamCache::kSpStreamCacheMax);

    // Last in, first out; the eleventh was dropped.
    std::unique_ptr<SpStream> top = SpStreamCache::Get();
    // Index 9 is the tenth stream, the last one that was accepted.
    EXPECT_EQ(top.get(), collected[9]);
    EXPECT_EQ(top->Position(), top->Offset());
    EXPECT_EQ(top->Length(), 0);
    EXPECT_EQ(SpStreamCache::FreeCount(), 9);
}

TEST_F(SpStreamCacheTest, StaysConsistentUnderSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 2000; ++i)
                {
                    std::unique_ptr<SpStream> stream = SpStreamCache::Get();
                    stream->Write(std::uint8_t{1});
                    SpStreamCache::Collect(std::move(stream));
                }
            });
    for (auto& thread : threads)
        thread.join();
    // A thread holds one stream at a time, so four threads can leave at most 4 in the pool, and
    // the final Collect leaves at least 1.
    EXPECT_GE(SpStreamCache::FreeCount(), 1);
    EXPECT_LE(SpStreamCache::FreeCount(), 4);
    // The count is read once before the loop, as every Get lowers it. Zero length shows that the
    // byte written by a thread was cleared on return.
    for (int i = SpStreamCache::FreeCount(); i > 0; --i)
        EXPECT_EQ(SpStreamCache::Get()->Length(), 0);
}
} // namespace hk
