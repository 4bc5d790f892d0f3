#pragma once
// A part of a game object. Components are created by GameObject::AddComponent (or by loading a
// scene or template) and are owned by their game object.

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

#include <memory>
#include <string>
#include <vector>

namespace hk::engine
{
class Behaviour;
class Component;
class ComponentRegistry;
class ObjectRemap;

namespace detail
{
struct ComponentType;
struct Lifecycle;
// The components of `go`, transform first; used by the lookup templates below.
const std::vector<std::unique_ptr<Component>>& ComponentsOf(const GameObject* go);
} // namespace detail

class Component : public Object
{
public:
    ~Component() override;

    GameObject* gameObject() const { return m_gameObject; }
    Transform* transform() const;
    // A component is named after its game object.
    const std::string& name() const override;
    void SetName(std::string name) override;

    template <class T> T* GetComponent() const
    {
        for (const auto& c : detail::ComponentsOf(m_gameObject))
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
        return nullptr;
    }

    // A copy of this component's data for Instantiate, not yet attached to any object. The
    // default copy-constructs the concrete type; a type that cannot be copied overrides this.
    virtual std::unique_ptr<Component> Clone() const;
    // After Instantiate: point references to objects of the copied hierarchy at their copies.
    // The default handles the fields declared to the component registry; a component with
    // other references overrides this and calls the base.
    virtual void RemapReferences(const ObjectRemap& map);

    // The C++ type name, for messages.
    std::string typeName() const;
    // This component as a behaviour, or null: the life-cycle asks this on every (de)activation,
    // where a dynamic_cast would be most of the cost.
    virtual Behaviour* AsBehaviour() noexcept { return nullptr; }

protected:
    Component() = default;
    Component(const Component& other);

    void DestroyNow() override;
    void OnDestroyRequested() override;

private:
    friend class ComponentRegistry;
    friend class GameObject;
    friend struct detail::Lifecycle;

    GameObject* m_gameObject = nullptr;
    const detail::ComponentType* m_type = nullptr;
    bool m_destroyRequested = false;
    bool m_dying = false;
};

// Maps objects of an instantiated original to their copies.
class ObjectRemap
{
public:
    virtual ~ObjectRemap() = default;
    // The copy of `original`, or `original` itself when it lies outside the copied hierarchy.
    virtual Object* Map(Object* original) const = 0;

    template <class T> void Apply(Ref<T>& ref) const
    {
        if (T* original = ref.Get())
            ref = dynamic_cast<T*>(Map(original));
    }
};
} // namespace hk::engine
