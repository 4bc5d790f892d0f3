#pragma once
// Particle effects by resource id for the scripts. Each effect is a copy of a template from the
// resource registry under the root object "ParticleRoot" (made on first play, and again once it
// was destroyed). An effect with a lifetime is destroyed when it ends, or, when caching is asked
// for, deactivated and kept in the cache for the next play of its id. Main thread only.

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "fx/ParticleCache.h"

#include <cstdint>
#include <memory>

namespace hk
{
class ParticleManager
{
public:
    static constexpr const char* ROOT_NAME = "ParticleRoot";

    // Scripts may make their own; the program uses the one instance.
    ParticleManager() = default;
    static ParticleManager& instance();
    // For tests: a fresh instance (scene objects stay with the scene).
    static void ResetForTests();

    // The effect's object, or null when the template cannot be instantiated. `duration` > 0
    // with `cache`: the effect goes back to the cache after `duration` seconds of game time and
    // the next play of `resId` takes it from there; > 0 without `cache`: destroyed after
    // `duration`; otherwise it lives until destroyed by other means.
    engine::GameObject* PlayParticle(std::int32_t resId, float duration, bool cache);
    // Destroys the root with every effect under it and empties the cache.
    void ClearCache();
    void CreateRoot();

    engine::Transform* particleRoot() const { return m_particleRoot.Get(); }
    const ParticleCache& cache() const { return *m_particleCache; }

private:
    static std::unique_ptr<ParticleManager> s_instance;

    // Shared with the finish callbacks of the effects, which may outlive this manager.
    std::shared_ptr<ParticleCache> m_particleCache = std::make_shared<ParticleCache>();
    engine::Ref<engine::Transform> m_particleRoot;
};
} // namespace hk
