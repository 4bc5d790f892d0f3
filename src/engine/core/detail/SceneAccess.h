#pragma once
// Structural operations on scenes for the engine's own sources (object creation, moving a
// built hierarchy from a staging scene into the running one).

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

#include <memory>
#include <string>

namespace hk::engine::detail
{
struct SceneAccess
{
    static GameObject* Create(Scene& scene, std::string name) { return scene.Create(std::move(name)); }
    static void TakeOver(Scene& to, Scene& from, GameObject& root) { to.TakeOver(from, root); }
    static void ReplaceTransform(GameObject& go, std::unique_ptr<Transform> t) { go.ReplaceTransform(std::move(t)); }
    // Attaches a component that already knows its type (a copy, or one made by the registry).
    static Component* Attach(GameObject& go, std::unique_ptr<Component> c) { return go.Attach(std::move(c), nullptr); }
    static Component* Attach(GameObject& go, std::unique_ptr<Component> c, const ComponentType& type)
    {
        return go.Attach(std::move(c), &type);
    }
};
} // namespace hk::engine::detail
