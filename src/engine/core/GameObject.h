#pragma once
// A scene object: a name, an active flag, a transform and components. The scene owns game
// objects, a game object owns its components; both hand out raw pointers for immediate use and
// Ref<T> for keeping.

#include "engine/core/Component.h"
#include "engine/core/ComponentType.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hk::engine
{
class RectTransform;
class Scene;
namespace detail
{
struct SceneAccess;
}

class GameObject final : public Object
{
public:
    // A new active object at the root of the running scene.
    static GameObject* Create(std::string name);
    // A new active object under `parent` (in the parent's scene), at its local origin.
    static GameObject* Create(std::string name, Transform* parent);
    // The first object active in the hierarchy with this name, searched depth first from the
    // roots in order. A path "a/b/c" names an object c whose parent is b whose parent is a; a
    // leading "/" ties the first name to a root object.
    static GameObject* Find(std::string_view nameOrPath);

    ~GameObject() override;

    Transform* transform() const { return m_transform; }
    Scene* scene() const { return m_scene; }
    bool activeSelf() const { return m_activeSelf; }
    // Active itself and under active parents, in the running scene (objects of a loaded
    // template never are).
    bool activeInHierarchy() const;
    void SetActive(bool active);

    // Adds a component; on an object active in the running scene a behaviour gets Awake and
    // OnEnable before this returns. AddComponent<RectTransform>() turns the transform into a
    // rectangle transform (keeping its place in the hierarchy) and returns it.
    template <class T> T* AddComponent();
    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    // This object first, then its descendants depth first; inactive ones only when asked.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

private:
    friend class Scene;
    friend class Transform;
    friend struct detail::Lifecycle;
    friend struct detail::SceneAccess;
    friend const std::vector<std::unique_ptr<Component>>& detail::ComponentsOf(const GameObject* go);

    using Matcher = bool (*)(const Component*);

    GameObject(std::string name, Scene& scene);

    // `type` null: the component carries its type already.
    Component* Attach(std::unique_ptr<Component> component, const detail::ComponentType* type);
    RectTransform* UseRectTransform();
    // Puts `transform` in place of the current one, taking over its parent and children.
    void ReplaceTransform(std::unique_ptr<Transform> transform);
    Component* FindInChildren(bool includeInactive, Matcher match) const;
    void CollectInChildren(bool includeInactive, Matcher match, std::vector<Component*>& out) const;

    void DestroyNow() override;
    void OnDestroyRequested() override;

    std::vector<std::unique_ptr<Component>> m_components; // the transform first
    Transform* m_transform = nullptr;
    Scene* m_scene;
    std::size_t m_sceneIndex = 0;
    bool m_activeSelf = true;
    bool m_destroyRequested = false;
    bool m_dying = false;
};

template <class T> T* GameObject::AddComponent()
{
    static_assert(std::is_base_of_v<Component, T>, "AddComponent takes a component type");
    static_assert(!std::is_same_v<T, Transform>, "every game object has its transform already");
    if constexpr (std::is_same_v<T, RectTransform>)
        return UseRectTransform();
    else
    {
        auto component = std::make_unique<T>();
        T* raw = component.get();
        Attach(std::move(component), &detail::ComponentTypeOf<T>());
        return raw;
    }
}

template <class T> T* GameObject::GetComponent() const
{
    for (const auto& c : m_components)
        if (auto* t = dynamic_cast<T*>(c.get()))
            return t;
    return nullptr;
}

template <class T> std::vector<T*> GameObject::GetComponents() const
{
    std::vector<T*> out;
    for (const auto& c : m_components)
        if (auto* t = dynamic_cast<T*>(c.get()))
            out.push_back(t);
    return out;
}

template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const
{
    Component* c =
        FindInChildren(includeInactive, [](const Component* x) { return dynamic_cast<const T*>(x) != nullptr; });
    return dynamic_cast<T*>(c);
}

template <class T> std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const
{
    std::vector<Component*> found;
    CollectInChildren(
        includeInactive, [](const Component* x) { return dynamic_cast<const T*>(x) != nullptr; }, found);
    std::vector<T*> out;
    out.reserve(found.size());
    for (Component* c : found)
        out.push_back(dynamic_cast<T*>(c));
    return out;
}

namespace detail
{
// Instantiates the component's game object and returns the copy of the component.
Component* InstantiateComponent(const Component& component);
} // namespace detail

template <class T> T* Object::Instantiate(const T& component)
{
    static_assert(std::is_base_of_v<Component, T>, "Instantiate<T> takes a component");
    return dynamic_cast<T*>(detail::InstantiateComponent(component));
}
} // namespace hk::engine
