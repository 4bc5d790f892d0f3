/*
 * Ends an effect's run through Finish, reached from the time limit or from OnDisable, whichever
 * comes first.
 */
#include "fx/ParticleTimer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace hk
{
void ParticleTimer::OnEnable()
{
    m_runTime = 0.0f;
    isAlreadyCall = false;
}

void ParticleTimer::Update()
{
    m_runTime += engine::Time::deltaTime();
    if (m_time <= m_runTime)
    {
        // Far below any limit: it cannot fire again in this activation.
        m_runTime = -100000.0f;
        Finish();
    }
}

void ParticleTimer::OnDisable()
{
    Finish();
}

void ParticleTimer::Finish()
{
    if (isAlreadyCall)
        return;
    // Set before deactivating, since the OnDisable that follows calls Finish again.
    isAlreadyCall = true;
    // Moved out first, so a callback assigned during the call survives.
    OnFinished cb = std::move(onFinishedCallBack);
    onFinishedCallBack = nullptr;
    if (cb)
        cb(m_id, this);
    gameObject()->SetActive(false);
}
} // namespace hk
