#pragma once
// Component types that scenes and templates name. Each type is registered once, with its
// type name as the files spell it and its serialisable fields:
//
//     ComponentRegistry::Register<Mover>("Mover", {
//         Field("speed", &Mover::speed),      // kind follows from the member's type
//         Field("target", &Mover::target),    // Ref<GameObject> or Ref<SomeComponent>
//     });
//
// Member types and their kinds: bool, int, float, std::string, Vector2, Vector3, Color, Ref<T>
// (a game object or a component, by path), std::vector<Ref<T>>, std::vector<std::string>,
// std::vector<PersistentListener>, and the assets std::shared_ptr<Sprite> (an atlas path and a
// sprite name), std::shared_ptr<Texture2D> and std::shared_ptr<AnimationClip> (an archive
// path), which the scene loader's asset
// loader fetches. A registered type must be default-constructible and
// copyable (or override Component::Clone). Each library registers its components at start;
// Transform, RectTransform, Camera, Canvas and the widgets (engine/ui) are registered from the
// outset.

#include "engine/core/ComponentType.h"
#include "engine/core/Math.h"
#include "engine/core/PersistentListener.h"
#include "engine/core/Ref.h"
#include "engine/ui/Color.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hk::engine
{
class GameObject;

enum class FieldKind
{
    Bool,
    Int,
    Float,
    String,
    Vector2,
    Vector3,
    ObjectRef,
    ObjectRefList,
    StringList,
    Listeners,
    Color,
    Sprite,
    Texture,
    AnimationClip,
};

class Sprite;
class Texture2D;
class AnimationClip;

// How a reference field of declared type Ref<T> reads and writes, without knowing T.
struct RefOps
{
    Object* (*get)(const void* ref);
    // False when `obj` is not a T (null always fits).
    bool (*set)(void* ref, Object* obj);
    // What a reference to `go` means for this field: the object itself, or its first T.
    Object* (*pick)(GameObject& go);
    // T's name, for messages.
    std::string (*typeName)();
    // For std::vector<Ref<T>>: size, resize and the element at an index.
    std::size_t (*size)(const void* list);
    void (*resize)(void* list, std::size_t n);
    void* (*at)(void* list, std::size_t i);
};

struct FieldInfo
{
    std::string name;
    FieldKind kind;
    // The member inside a component of the registered type.
    std::function<void*(Component&)> address;
    // Reference kinds only.
    const RefOps* refs = nullptr;
    // Asset kinds: a flag of the component set when the asset cannot be had (optional).
    std::function<bool*(Component&)> missingFlag;
};

struct RegisteredComponent
{
    std::string name;
    const detail::ComponentType* type;
    // Null for types that files cannot add (the transforms, which every object has).
    std::unique_ptr<Component> (*create)();
    bool (*isInstance)(const Component* c);
    std::vector<FieldInfo> fields;
};

class ComponentRegistry
{
public:
    // Registering a name again for the same type replaces its fields; for another type it is a
    // programming error (std::logic_error).
    template <class T> static void Register(std::string typeName, std::vector<FieldInfo> fields);

    static const RegisteredComponent* Find(std::string_view typeName);
    static const RegisteredComponent* FindFor(const Component& c);
    // The registered name of a type, or its C++ name when it is not registered.
    static std::string NameOf(const detail::ComponentType& type);

    // Points the reference fields of a registered component through `map` (after Instantiate).
    static void RemapFields(Component& c, const ObjectRemap& map);

private:
    static void Add(RegisteredComponent entry);
};

namespace detail
{
template <class T> struct IsRef : std::false_type
{
};
template <class T> struct IsRef<Ref<T>> : std::true_type
{
    using Target = T;
};

template <class T> struct IsRefList : std::false_type
{
};
template <class T> struct IsRefList<std::vector<Ref<T>>> : std::true_type
{
    using Target = T;
};

template <class T> std::string RefTypeName()
{
    if constexpr (std::is_same_v<T, GameObject>)
        return "GameObject";
    else if constexpr (std::is_same_v<T, Object>)
        return "Object";
    else if constexpr (std::is_same_v<T, Component>)
        return "Component";
    else
        return ComponentRegistry::NameOf(ComponentTypeOf<T>());
}

Object* PickGameObject(GameObject& go);
// The first component of `go` that `isInstance` accepts.
Component* PickComponent(GameObject& go, bool (*isInstance)(const Component*));

template <class T> const RefOps& RefOpsOf()
{
    static const RefOps ops{
        [](const void* ref) -> Object* { return static_cast<const Ref<T>*>(ref)->Get(); },
        [](void* ref, Object* obj) -> bool
        {
            T* t = dynamic_cast<T*>(obj);
            if (obj && !t)
                return false;
            *static_cast<Ref<T>*>(ref) = t;
            return true;
        },
        [](GameObject& go) -> Object*
        {
            if constexpr (std::is_base_of_v<T, GameObject>)
                return PickGameObject(go);
            else
                return PickComponent(go, [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; });
        },
        &RefTypeName<T>,
        [](const void* list) { return static_cast<const std::vector<Ref<T>>*>(list)->size(); },
        [](void* list, std::size_t n) { static_cast<std::vector<Ref<T>>*>(list)->resize(n); },
        [](void* list, std::size_t i) -> void* { return &(*static_cast<std::vector<Ref<T>>*>(list))[i]; },
    };
    return ops;
}
} // namespace detail

// A field of a registered component, its kind taken from the member's type.
template <class C, class M> FieldInfo Field(std::string name, M C::*member)
{
    static_assert(std::is_base_of_v<Component, C>, "fields belong to components");
    FieldInfo f{std::move(name),
                FieldKind::Bool,
                [member](Component& c) -> void* { return &(static_cast<C&>(c).*member); },
                nullptr,
                {}};
    if constexpr (std::is_same_v<M, bool>)
        f.kind = FieldKind::Bool;
    else if constexpr (std::is_same_v<M, int>)
        f.kind = FieldKind::Int;
    else if constexpr (std::is_same_v<M, float>)
        f.kind = FieldKind::Float;
    else if constexpr (std::is_same_v<M, std::string>)
        f.kind = FieldKind::String;
    else if constexpr (std::is_same_v<M, Vector2>)
        f.kind = FieldKind::Vector2;
    else if constexpr (std::is_same_v<M, Vector3>)
        f.kind = FieldKind::Vector3;
    else if constexpr (std::is_same_v<M, Color>)
        f.kind = FieldKind::Color;
    else if constexpr (std::is_same_v<M, std::shared_ptr<Sprite>>)
        f.kind = FieldKind::Sprite;
    else if constexpr (std::is_same_v<M, std::shared_ptr<Texture2D>>)
        f.kind = FieldKind::Texture;
    else if constexpr (std::is_same_v<M, std::shared_ptr<AnimationClip>>)
        f.kind = FieldKind::AnimationClip;
    else if constexpr (detail::IsRef<M>::value)
    {
        f.kind = FieldKind::ObjectRef;
        f.refs = &detail::RefOpsOf<typename detail::IsRef<M>::Target>();
    }
    else if constexpr (std::is_same_v<M, std::vector<std::string>>)
        f.kind = FieldKind::StringList;
    else if constexpr (std::is_same_v<M, std::vector<PersistentListener>>)
    {
        f.kind = FieldKind::Listeners;
        f.refs = &detail::RefOpsOf<Object>();
    }
    else if constexpr (detail::IsRefList<M>::value)
    {
        f.kind = FieldKind::ObjectRefList;
        f.refs = &detail::RefOpsOf<typename detail::IsRefList<M>::Target>();
    }
    else
        static_assert(sizeof(M) == 0, "this member type cannot be a serialised field");
    return f;
}

// An asset field whose failure to load also sets the component's flag `missing`.
template <class C, class M, class F> FieldInfo AssetField(std::string name, M C::*member, bool F::*missing)
{
    FieldInfo f = Field(std::move(name), member);
    f.missingFlag = [missing](Component& c) -> bool* { return &(static_cast<C&>(c).*missing); };
    return f;
}

namespace detail
{
// Whether T (or a base below Component) declares its own Clone.
template <class T> constexpr bool OverridesClone()
{
    if constexpr (requires { &T::Clone; })
        return !std::is_same_v<decltype(&T::Clone), std::unique_ptr<Component> (Component::*)() const>;
    else
        return true;
}
} // namespace detail

template <class T> void ComponentRegistry::Register(std::string typeName, std::vector<FieldInfo> fields)
{
    static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
    static_assert(std::is_default_constructible_v<T>, "a registered component needs a default constructor");
    static_assert(std::is_copy_constructible_v<T> || detail::OverridesClone<T>(),
                  "templates copy their components: make the type copyable or override Clone");
    Add(RegisteredComponent{
        std::move(typeName),
        &detail::ComponentTypeOf<T>(),
        []() -> std::unique_ptr<Component> { return std::make_unique<T>(); },
        [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; },
        std::move(fields),
    });
}
} // namespace hk::engine
