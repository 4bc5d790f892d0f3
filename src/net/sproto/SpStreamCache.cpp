/*
 * Keeps spare streams as a stack under one lock: Get pops the top one or allocates, and Collect
 * empties a stream and pushes it. The caller owns a stream between the two calls.
 */
#include "net/sproto/SpStreamCache.h"

namespace hk
{
std::int32_t SpStreamCache::sSpStreamCacheFreeIdx = -1;
std::unique_ptr<SpStream> SpStreamCache::sSpStreamCache[kSpStreamCacheMax];
std::mutex SpStreamCache::sSpStreamCacheLockObj;

std::unique_ptr<SpStream> SpStreamCache::Get()
{
    {
        std::lock_guard lock(sSpStreamCacheLockObj);
        if (sSpStreamCacheFreeIdx >= 0 && sSpStreamCacheFreeIdx < kSpStreamCacheMax)
            return std::move(sSpStreamCache[sSpStreamCacheFreeIdx--]);
    }
    return std::make_unique<SpStream>(SpStream::DEFAULT_SIZE);
}

void SpStreamCache::Collect(std::unique_ptr<SpStream> sp)
{
    if (!sp)
        return;
    std::lock_guard lock(sSpStreamCacheLockObj);
    const std::int32_t i = sSpStreamCacheFreeIdx + 1;
    // With ten streams held, i is 10 and the extra one is destroyed as sp goes out of scope.
    if (i >= kSpStreamCacheMax)
        return;
    sp->Reset();
    sSpStreamCache[i] = std::move(sp);
    sSpStreamCacheFreeIdx = i;
}

int SpStreamCache::FreeCount()
{
    std::lock_guard lock(sSpStreamCacheLockObj);
    return sSpStreamCacheFreeIdx + 1;
}
} // namespace hk
