/*
 * Keeps a first-in, first-out queue of weakly used timers per id: Add appends at the back and Get
 * takes from the front.
 */
#include "fx/ParticleCache.h"

#include "engine/core/GameObject.h"

#include <algorithm>

namespace hk
{
void ParticleCache::Add(std::int32_t id, ParticleTimer* p)
{
    m_particleCacheMap[id].emplace_back(p);
}

ParticleTimer* ParticleCache::Get(std::int32_t id)
{
    auto& list = m_particleCacheMap[id];
    if (list.empty())
        return nullptr;
    ParticleTimer* timer = list.front().Get();
    list.pop_front();
    return timer;
}

void ParticleCache::Remove(ParticleTimer* timer)
{
    // The list is found by the timer's current id, so an id changed after Add would hide its
    // entry.
    auto it = m_particleCacheMap.find(timer->id());
    if (it == m_particleCacheMap.end())
        return;
    std::erase_if(it->second, [timer](const engine::Ref<ParticleTimer>& entry) { return entry.Get() == timer; });
}

void ParticleCache::Clear()
{
    for (auto& [id, list] : m_particleCacheMap)
        while (!list.empty())
        {
            // An effect destroyed elsewhere reads null here; its entry is still dropped.
            if (ParticleTimer* timer = list.front().Get())
                engine::Object::Destroy(timer->gameObject());
            list.pop_front();
        }
}

std::size_t ParticleCache::Count(std::int32_t id) const
{
    auto it = m_particleCacheMap.find(id);
    return it == m_particleCacheMap.end() ? 0 : it->second.size();
}
} // namespace hk
