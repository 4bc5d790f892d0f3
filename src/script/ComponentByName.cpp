/*
 * Maps a type name to its registry entry, then either creates and attaches a component or searches
 * the object's existing ones. An unknown name gives null in both directions, without a message.
 */
#include "script/ComponentByName.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/detail/SceneAccess.h"

namespace hk
{
engine::Component* AddRegisteredComponent(engine::GameObject& go, const engine::RegisteredComponent& entry)
{
    // A type may be registered without a factory; it can then be found by name but not added.
    if (!entry.create)
        return nullptr;
    return engine::detail::SceneAccess::Attach(go, entry.create(), *entry.type);
}

engine::Component* AddComponentByName(engine::GameObject& go, std::string_view typeName)
{
    const engine::RegisteredComponent* entry = engine::ComponentRegistry::Find(typeName);
    return entry ? AddRegisteredComponent(go, *entry) : nullptr;
}

engine::Component* GetComponentByName(const engine::GameObject& go, std::string_view typeName)
{
    const engine::RegisteredComponent* entry = engine::ComponentRegistry::Find(typeName);
    if (!entry)
        return nullptr;
    // Components are tested in the object's own order, so the first match wins when several fit.
    for (const auto& c : go.components())
        if (entry->isInstance(c.get()))
            return c.get();
    return nullptr;
}
} // namespace hk
