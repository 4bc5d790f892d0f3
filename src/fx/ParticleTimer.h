#pragma once
// The lifetime of a cached effect: counts game time while its object is enabled and, when the
// time is up or the object is disabled by anything else, hands itself to its finish callback
// once per activation and deactivates the object.

#include "engine/core/Behaviour.h"

#include <cstdint>
#include <functional>

namespace hk
{
class ParticleTimer : public engine::Behaviour
{
public:
    using OnFinished = std::function<void(std::int32_t id, ParticleTimer* timer)>;

    // Null after it has run.
    OnFinished onFinishedCallBack;

    float LimitTime() const { return m_time; }
    void SetLimitTime(float seconds) { m_time = seconds; }
    std::int32_t id() const { return m_id; }
    void SetId(std::int32_t id) { m_id = id; }
    float runTime() const { return m_runTime; }

    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

private:
    void Finish();

    float m_time = 0.0f;
    float m_runTime = 0.0f;
    std::int32_t m_id = 0;
    bool isAlreadyCall = false;
};
} // namespace hk
