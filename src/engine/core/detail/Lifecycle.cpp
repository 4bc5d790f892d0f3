#include "engine/core/detail/Lifecycle.h"

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentType.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/RuntimeState.h"
#include "engine/core/detail/SafeCall.h"

#include <array>
#include <vector>

namespace hk::engine::detail
{
namespace
{
// The behaviours of an object as handles that callbacks cannot invalidate. Objects carry a few,
// so the list lives on the stack: panels are hidden and shown again often.
class BehaviourSnapshot
{
public:
    explicit BehaviourSnapshot(const GameObject& go)
    {
        for (const auto& c : go.components())
            if (Behaviour* b = c->AsBehaviour())
            {
                if (m_count < INLINE)
                    m_inline[m_count] = b;
                else
                {
                    if (m_more.empty())
                        m_more.assign(m_inline.begin(), m_inline.end());
                    m_more.emplace_back(b);
                }
                ++m_count;
            }
    }
    Ref<Behaviour>* begin() { return m_more.empty() ? m_inline.data() : m_more.data(); }
    Ref<Behaviour>* end() { return begin() + m_count; }

private:
    static constexpr std::size_t INLINE = 4;
    std::array<Ref<Behaviour>, INLINE> m_inline;
    std::vector<Ref<Behaviour>> m_more;
    std::size_t m_count = 0;
};

BehaviourSnapshot BehavioursOf(const GameObject& go)
{
    return BehaviourSnapshot(go);
}

std::vector<Ref<GameObject>> ChildrenOf(const GameObject& go)
{
    std::vector<Ref<GameObject>> out;
    Transform* t = go.transform();
    out.reserve(t->childCount());
    for (std::size_t i = 0; i < t->childCount(); ++i)
        out.emplace_back(t->GetChild(i)->gameObject());
    return out;
}

void CollectSubtree(GameObject& go, std::vector<Ref<GameObject>>& out)
{
    out.emplace_back(&go);
    Transform* t = go.transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
        CollectSubtree(*t->GetChild(i)->gameObject(), out);
}
} // namespace

void Lifecycle::Schedule(Behaviour& b)
{
    auto& lists = State().lists;
    if (!b.m_started)
    {
        lists[LIST_START].Add(b);
        return;
    }
    const std::uint8_t mask = b.m_type ? b.m_type->callbacks : 0;
    if (mask & CALLBACK_FIXED_UPDATE)
        lists[LIST_FIXED_UPDATE].Add(b);
    if (mask & CALLBACK_UPDATE)
        lists[LIST_UPDATE].Add(b);
    if (mask & CALLBACK_LATE_UPDATE)
        lists[LIST_LATE_UPDATE].Add(b);
    if (mask & CALLBACK_GUI)
        lists[LIST_GUI].Add(b);
}

void Lifecycle::Unschedule(Behaviour& b)
{
    for (auto& list : State().lists)
        list.Remove(b);
}

void Lifecycle::Enable(Behaviour& b)
{
    if (b.m_enabledState || b.m_dying)
        return;
    b.m_enabledState = true;
    Ref<Behaviour> self(&b);
    SafeCall([&] { b.OnEnable(); });
    // OnEnable may have disabled or destroyed it.
    if (self && b.m_enabledState && !b.m_destroyRequested)
        Schedule(b);
}

void Lifecycle::Disable(Behaviour& b)
{
    if (!b.m_enabledState)
        return;
    b.m_enabledState = false;
    Unschedule(b);
    SafeCall([&] { b.OnDisable(); });
}

void Lifecycle::Awaken(Behaviour& b)
{
    if (!b.m_awoken)
    {
        // Awake may destroy it; an object activated again skips the handle's cost.
        Ref<Behaviour> self(&b);
        b.m_awoken = true;
        SafeCall([&] { b.Awake(); });
        if (!self)
            return;
    }
    GameObject* go = b.gameObject();
    if (b.m_enabled && go && go->activeInHierarchy())
        Enable(b);
}

void Lifecycle::SetEnabled(Behaviour& b, bool enabled)
{
    if (b.m_enabled == enabled)
        return;
    b.m_enabled = enabled;
    // Before Awake the object has not been active yet; waking it will enable it.
    if (!b.m_awoken)
        return;
    GameObject* go = b.gameObject();
    if (!enabled)
        Disable(b);
    else if (go && go->activeInHierarchy())
        Enable(b);
}

void Lifecycle::ActivateTree(GameObject& go)
{
    if (!go.activeInHierarchy())
        return;
    Ref<GameObject> self(&go);
    for (auto& rb : BehavioursOf(go))
    {
        if (!self || !go.activeInHierarchy())
            return;
        if (Behaviour* b = rb.Get())
            Awaken(*b);
    }
    for (auto& rc : ChildrenOf(go))
    {
        if (!self)
            return;
        if (GameObject* child = rc.Get())
            ActivateTree(*child);
    }
}

void Lifecycle::DeactivateTree(GameObject& go)
{
    // A callback further up may have activated it again.
    if (go.activeInHierarchy())
        return;
    Ref<GameObject> self(&go);
    for (auto& rb : BehavioursOf(go))
    {
        if (!self)
            return;
        if (Behaviour* b = rb.Get())
        {
            Disable(*b);
            if (rb)
                State().routines.StopAll(*b);
        }
    }
    for (auto& rc : ChildrenOf(go))
    {
        if (!self)
            return;
        if (GameObject* child = rc.Get())
            DeactivateTree(*child);
    }
}

void Lifecycle::RequestDestroy(GameObject& go)
{
    std::vector<Ref<GameObject>> subtree;
    CollectSubtree(go, subtree);
    for (auto& r : subtree)
    {
        r->m_destroyRequested = true;
        for (const auto& c : r->components())
            RequestDestroy(*c);
    }
}

void Lifecycle::RequestDestroy(Component& c)
{
    c.m_destroyRequested = true;
    if (auto* b = dynamic_cast<Behaviour*>(&c))
        Unschedule(*b);
}

void Lifecycle::DestroyObject(GameObject& go)
{
    if (go.m_dying)
        return;
    const bool wasActive = go.activeInHierarchy();
    std::vector<Ref<GameObject>> subtree;
    CollectSubtree(go, subtree);
    for (auto& r : subtree)
    {
        r->m_dying = true;
        r->m_destroyRequested = true;
    }
    if (wasActive)
        for (auto& r : subtree)
            if (r)
                for (auto& rb : BehavioursOf(*r))
                    if (rb && !rb->m_dying)
                        Disable(*rb);
    for (auto& r : subtree)
    {
        if (!r)
            continue;
        for (auto& rb : BehavioursOf(*r))
        {
            Behaviour* b = rb.Get();
            if (!b || b->m_dying)
                continue;
            b->m_dying = true;
            State().routines.StopAll(*b);
            Unschedule(*b);
            if (b->m_awoken)
                SafeCall([&] { b->OnDestroy(); });
        }
    }
    // The dying flag kept every callback above from freeing `go`. An object that a callback
    // moved out of the subtree is dying all the same, and goes too.
    for (auto& r : subtree)
        if (r && r.Get() != &go && !r->transform()->IsChildOf(go.transform()))
        {
            r->transform()->Detach();
            r->scene()->Free(*r);
        }
    go.transform()->Detach();
    go.scene()->Free(go);
}

void Lifecycle::DestroyComponent(Component& c)
{
    GameObject* go = c.gameObject();
    if (c.m_dying || !go || go->m_dying)
        return;
    c.m_dying = true;
    Ref<GameObject> owner(go);
    if (auto* b = dynamic_cast<Behaviour*>(&c))
    {
        Disable(*b);
        State().routines.StopAll(*b);
        Unschedule(*b);
        if (b->m_awoken)
            SafeCall([&] { b->OnDestroy(); });
    }
    // OnDestroy may have destroyed the whole object, and this component with it.
    if (owner && !owner->m_dying)
        std::erase_if(owner->m_components, [&](const auto& p) { return p.get() == &c; });
}

bool Lifecycle::IsDoomed(const Component& c)
{
    return c.m_destroyRequested || c.m_dying;
}

void Lifecycle::RunStartPass()
{
    auto& lists = State().lists;
    lists[LIST_START].ForEach(
        [&](Behaviour& b)
        {
            lists[LIST_START].Remove(b);
            b.m_started = true;
            Ref<Behaviour> self(&b);
            SafeCall([&] { b.Start(); });
            if (self && b.m_enabledState && !b.m_destroyRequested)
                Schedule(b);
        });
}

void Lifecycle::BroadcastQuit()
{
    std::vector<Ref<GameObject>> all;
    for (GameObject* root : State().scene.roots())
        CollectSubtree(*root, all);
    for (auto& r : all)
    {
        if (!r)
            continue;
        for (auto& rb : BehavioursOf(*r))
            if (rb && rb->m_awoken && !rb->m_dying)
                SafeCall([&] { rb->OnApplicationQuit(); });
    }
}
} // namespace hk::engine::detail
