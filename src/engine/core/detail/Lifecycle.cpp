#include "engine/core/detail/Lifecycle.h"

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentType.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/RuntimeState.h"
#include "engine/core/detail/SafeCall.h"
#include "engine/core/detail/WalkScope.h"

#include <vector>

namespace hk::engine::detail
{
namespace
{
// The behaviours of an object as handles that callbacks cannot invalidate.
std::vector<Ref<Behaviour>> BehavioursOf(const GameObject& go)
{
    std::vector<Ref<Behaviour>> out;
    for (const auto& c : go.components())
        if (Behaviour* b = c->AsBehaviour())
            out.emplace_back(b);
    return out;
}

void PushBehaviours(WalkScope& walk, const GameObject& go)
{
    for (const auto& c : go.components())
        if (Behaviour* b = c->AsBehaviour())
            walk.Push(*b);
}

void PushChildren(WalkScope& walk, const GameObject& go)
{
    Transform* t = go.transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
        walk.Push(*t->GetChild(i)->gameObject());
}

// Replaces the walk's entries after its object with the object's children and takes `step`
// into each, while the object lives.
template <class Step> void WalkChildren(WalkScope& walk, const GameObject& go, Step step)
{
    walk.Truncate(1);
    PushChildren(walk, go);
    for (std::size_t i = 1; i < walk.size(); ++i)
    {
        if (!walk.Get<GameObject>(0))
            return;
        if (GameObject* child = walk.Get<GameObject>(i))
            step(*child);
    }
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
    WalkScope walk;
    walk.Push(b);
    SafeCall([&] { b.OnEnable(); });
    // OnEnable may have disabled or destroyed it.
    if (walk.Get<Behaviour>(0) && b.m_enabledState && !b.m_destroyRequested)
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
    WalkScope walk; // the object, then its behaviours or its children
    walk.Push(go);
    PushBehaviours(walk, go);
    for (std::size_t i = 1; i < walk.size(); ++i)
    {
        if (Behaviour* b = walk.Get<Behaviour>(i))
        {
            // No callback has run since the object was found active.
            if (!b->m_awoken)
                Awaken(*b);
            else if (b->m_enabled)
                Enable(*b);
        }
        // The callbacks may have destroyed or deactivated the object.
        if (!walk.Get<GameObject>(0) || !go.activeInHierarchy())
            return;
    }
    WalkChildren(walk, go, [](GameObject& child) { ActivateTree(child); });
}

void Lifecycle::DeactivateTree(GameObject& go)
{
    // A callback further up may have activated it again.
    if (go.activeInHierarchy())
        return;
    WalkScope walk; // the object, then its behaviours or its children
    walk.Push(go);
    PushBehaviours(walk, go);
    for (std::size_t i = 1; i < walk.size(); ++i)
    {
        if (Behaviour* b = walk.Get<Behaviour>(i))
        {
            Disable(*b);
            if (walk.Get<Behaviour>(i))
                State().routines.StopAll(*b);
        }
        // The callbacks may have destroyed the object or activated it again; what is still
        // enabled then stays so.
        if (!walk.Get<GameObject>(0) || go.activeInHierarchy())
            return;
    }
    WalkChildren(walk, go, [](GameObject& child) { DeactivateTree(child); });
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
