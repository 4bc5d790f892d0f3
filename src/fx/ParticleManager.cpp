#include "fx/ParticleManager.h"

#include "engine/core/Transform.h"
#include "res/ResourceManager.h"

namespace hk
{
std::unique_ptr<ParticleManager> ParticleManager::s_instance;

ParticleManager& ParticleManager::instance()
{
    if (!s_instance)
        s_instance = std::make_unique<ParticleManager>();
    return *s_instance;
}

void ParticleManager::ResetForTests()
{
    s_instance.reset();
}

engine::GameObject* ParticleManager::PlayParticle(std::int32_t resId, float duration, bool cache)
{
    const bool timedAndCached = duration > 0.0f && cache;
    // Only the timed-and-cached path re-activates what it takes, so only it takes from the
    // cache: an effect taken by the other paths would come back inactive.
    ParticleTimer* timer = timedAndCached ? m_particleCache->Get(resId) : nullptr;
    engine::GameObject* effect = timer ? timer->gameObject() : nullptr;
    if (!effect)
    {
        timer = nullptr;
        effect = ResourceManager::instance().Instantiate<engine::GameObject>(resId);
        if (!effect)
            return nullptr;
    }
    if (timedAndCached)
    {
        if (!timer)
        {
            timer = effect->AddComponent<ParticleTimer>();
            timer->SetId(resId);
        }
        timer->onFinishedCallBack =
            [weak = std::weak_ptr<ParticleCache>(m_particleCache)](std::int32_t id, ParticleTimer* t)
        {
            if (auto cacheList = weak.lock())
                cacheList->Add(id, t);
        };
        timer->SetLimitTime(duration);
        effect->SetActive(true);
    }
    else if (duration > 0.0f)
        engine::Object::Destroy(effect, duration);
    CreateRoot();
    effect->transform()->SetParent(m_particleRoot.Get(), false);
    return effect;
}

void ParticleManager::ClearCache()
{
    if (engine::Transform* root = m_particleRoot.Get())
        engine::Object::Destroy(root->gameObject());
    // The old root is gone for every later play, even before the end of the frame removes it.
    m_particleRoot.Reset();
    m_particleCache->Clear();
}

void ParticleManager::CreateRoot()
{
    if (!m_particleRoot)
        m_particleRoot = engine::GameObject::Create(ROOT_NAME)->transform();
}
} // namespace hk
