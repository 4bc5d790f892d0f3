#pragma once
// A loaded template: one object hierarchy kept outside the running scene, never woken, never
// found by GameObject::Find. Each Instantiate makes a new copy in the running scene (or under a
// parent); freeing the Prefab frees the template's objects, not the copies.

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"

namespace hk::engine
{
class Prefab final : public Object
{
public:
    ~Prefab() override;

    // The template's root object, with its components and children as loaded.
    GameObject* root() const { return m_root; }
    GameObject* Instantiate(Transform* parent = nullptr, bool instantiateInWorldSpace = false) const;

private:
    friend class SceneLoader;
    Prefab() = default;

    Scene m_scene{false};
    GameObject* m_root = nullptr;
};
} // namespace hk::engine
