// The session table against a plain map, through growth, collisions and removals.

#include "net/SessionTable.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace hk
{
namespace
{
const SpProtocol* P(std::intptr_t n)
{
    return reinterpret_cast<const SpProtocol*>(n);
}
} // namespace

TEST(SessionTableTest, AgreesWithAMapUnderRandomSetsAndTakes)
{
    SessionTable table;
    std::map<std::int32_t, const SpProtocol*> reference;
    std::mt19937 random(7);
    // A small key range makes long probe runs, wrap-arounds and repeated keys common.
    std::uniform_int_distribution<std::int32_t> key(-40, 300);
    for (int step = 0; step < 50'000; ++step)
    {
        const std::int32_t k = key(random);
        if (random() % 3 != 0)
        {
            table.Set(k, P(step + 1));
            if (k != 0)
                reference[k] = P(step + 1);
        }
        else
        {
            const SpProtocol* got = nullptr;
            const bool taken = table.Take(k, got);
            auto it = reference.find(k);
            ASSERT_EQ(taken, it != reference.end()) << "step " << step << " key " << k;
            if (taken)
            {
                EXPECT_EQ(got, it->second);
                reference.erase(it);
            }
        }
        ASSERT_EQ(table.size(), reference.size());
    }
    for (const auto& [k, v] : reference)
    {
        const SpProtocol* got = nullptr;
        ASSERT_TRUE(table.Find(k, got));
        EXPECT_EQ(got, v);
    }
}

TEST(SessionTableTest, ZeroIsNeverStoredAndNullValuesAreFound)
{
    SessionTable table;
    const SpProtocol* got = P(1);
    table.Set(0, P(5));
    EXPECT_EQ(table.size(), 0u);
    EXPECT_FALSE(table.Find(0, got));
    table.Set(9, nullptr);
    EXPECT_TRUE(table.Find(9, got));
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(table.Take(9, got));
    EXPECT_FALSE(table.Take(9, got));
}
// Counter sessions answered in order and out of order, mixed with keys that share low bits (so
// that their blocks collide and runs form), checked against a map through growth.
TEST(SessionTableTest, AgreesWithAMapForCounterRunsAndCollidingKeys)
{
    SessionTable table;
    std::map<std::int32_t, const SpProtocol*> reference;
    std::mt19937 random(11);
    std::int32_t counter = 0;
    for (int round = 0; round < 200; ++round)
    {
        for (int i = 0; i < 100; ++i)
        {
            const std::int32_t k =
                random() % 4 == 0 ? static_cast<std::int32_t>((random() % 64 + 1) << 20 | (i & 15)) : ++counter;
            table.Set(k, P(round * 1000 + i + 1));
            reference[k] = P(round * 1000 + i + 1);
        }
        // Answer most of them: oldest first, then some at random.
        for (int i = 0; i < 90 && !reference.empty(); ++i)
        {
            auto it = random() % 2 == 0 ? reference.begin()
                                        : std::next(reference.begin(), static_cast<long>(random() % reference.size()));
            const std::int32_t k = it->first;
            const SpProtocol* got = nullptr;
            ASSERT_TRUE(table.Take(k, got)) << "key " << k;
            EXPECT_EQ(got, it->second);
            reference.erase(it);
            ASSERT_FALSE(table.Find(k, got)) << "key " << k;
        }
        ASSERT_EQ(table.size(), reference.size());
    }
    for (const auto& [k, v] : reference)
    {
        const SpProtocol* got = nullptr;
        ASSERT_TRUE(table.Find(k, got)) << "key " << k;
        EXPECT_EQ(got, v);
    }
    const SpProtocol* got = nullptr;
    EXPECT_FALSE(table.Find(counter + 1, got));
}
} // namespace hk
