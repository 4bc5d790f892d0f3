#include "timing/WalkCoroutine.h"

#include "engine/core/GameObject.h"

namespace hk
{
void WalkCoroutine::DoWalk(float interval, int step, StepFunc cb)
{
    auto* go = engine::GameObject::Create("WalkCoroutine");
    go->AddComponent<WalkCoroutine>()->Init(interval, step, std::move(cb));
}

void WalkCoroutine::Init(float interval, int step, StepFunc cb)
{
    StartCoroutine(Walk(interval, step, std::move(cb)));
}

engine::Routine WalkCoroutine::Walk(float interval, int step, StepFunc cb)
{
    for (int k = 0;;)
    {
        bool more = cb(k);
        ++k;
        if (!more)
        {
            Destroy(gameObject());
            co_return;
        }
        // The remainder keeps the sign of k, so a negative step pauses like its absolute value;
        // a step of 0 never pauses.
        if (step != 0 && k % step == 0 && interval != 0.0f)
            co_await engine::WaitForSeconds{interval};
    }
}
} // namespace hk
