#pragma once
// Delivering an event to handlers. Execute calls every live handler of the event's kind on one
// object; ExecuteHierarchy walks from an object up its parents and delivers to the first one
// that has such a handler, as pointer events bubble: a child without a click handler lets its
// parent take the click. A handler counts while its behaviour is active and enabled (a plain
// component while its object is active). A handler that throws is logged; the others still run.

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/SafeCall.h"

#include <vector>

namespace hk::engine::ExecuteEvents
{
namespace detail
{
inline bool IsLive(const Component& component)
{
    if (const auto* behaviour = dynamic_cast<const Behaviour*>(&component))
        return behaviour->isActiveAndEnabled();
    return component.gameObject()->activeInHierarchy();
}
} // namespace detail

template <class Handler> bool CanHandle(const GameObject* target)
{
    if (!target || !target->activeInHierarchy())
        return false;
    for (const auto& component : target->components())
        if (dynamic_cast<Handler*>(component.get()) && detail::IsLive(*component))
            return true;
    return false;
}

// The object that would take the event: `target` or the nearest parent with a handler.
template <class Handler> GameObject* GetEventHandler(GameObject* target)
{
    for (Transform* t = target ? target->transform() : nullptr; t; t = t->parent())
        if (CanHandle<Handler>(t->gameObject()))
            return t->gameObject();
    return nullptr;
}

// True when at least one handler ran.
template <class Handler, class Data, class Call> bool Execute(GameObject* target, Data& eventData, Call call)
{
    if (!target || !target->activeInHierarchy())
        return false;
    // A handler may add, remove or destroy components: collect first, check again before each call.
    std::vector<Ref<Component>> handlers;
    for (const auto& component : target->components())
        if (dynamic_cast<Handler*>(component.get()))
            handlers.emplace_back(component.get());
    bool ran = false;
    for (const auto& ref : handlers)
    {
        Component* component = ref.Get();
        if (!component || !detail::IsLive(*component))
            continue;
        ran = true;
        hk::engine::detail::SafeCall([&] { call(*dynamic_cast<Handler*>(component), eventData); });
    }
    return ran;
}

// The object that handled the event, or null.
template <class Handler, class Data, class Call>
GameObject* ExecuteHierarchy(GameObject* target, Data& eventData, Call call)
{
    GameObject* handler = GetEventHandler<Handler>(target);
    if (handler)
        Execute<Handler>(handler, eventData, call);
    return handler;
}
} // namespace hk::engine::ExecuteEvents
