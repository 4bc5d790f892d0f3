#pragma once
// Finished effects waiting to be played again, by resource id, oldest first. Lists are made on
// first use and kept; only their contents change.

#include "engine/core/Ref.h"
#include "fx/ParticleTimer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace hk
{
class ParticleCache
{
public:
    void Add(std::int32_t id, ParticleTimer* p);
    // Takes the oldest timer of `id` out, or null (an entry whose effect was destroyed reads
    // null too).
    ParticleTimer* Get(std::int32_t id);
    // Every entry of this timer, from the list of its id.
    void Remove(ParticleTimer* timer);
    // Destroys every cached effect and empties every list.
    void Clear();

    std::size_t Count(std::int32_t id) const;

private:
    std::unordered_map<std::int32_t, std::deque<engine::Ref<ParticleTimer>>> m_particleCacheMap;
};
} // namespace hk
