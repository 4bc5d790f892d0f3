#pragma once
// A small pool of codec streams for unpacking received packets, shared by every thread under
// one lock.

#include "net/sproto/SpStream.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace hk
{
class SpStreamCache
{
public:
    static constexpr std::int32_t kSpStreamCacheMax = 10;

    // A pooled stream, or a new one of SpStream::DEFAULT_SIZE bytes when the pool is empty.
    static std::unique_ptr<SpStream> Get();
    // Empties the stream and keeps it while the pool has room; null is ignored.
    static void Collect(std::unique_ptr<SpStream> sp);
    // How many streams the pool holds.
    static int FreeCount();

private:
    // Index of the top free stream, -1 when the pool is empty.
    static std::int32_t sSpStreamCacheFreeIdx;
    static std::unique_ptr<SpStream> sSpStreamCache[kSpStreamCacheMax];
    static std::mutex sSpStreamCacheLockObj;
};
} // namespace hk
