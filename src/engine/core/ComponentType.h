#pragma once
// What the engine knows of a component's C++ type without virtual calls: how to copy it and
// which per-frame callbacks it overrides (the runtime lists a behaviour only for those). One
// static record per type, attached by AddComponent and by the component registry.

#include "engine/core/Behaviour.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace hk::engine::detail
{
enum CallbackBit : std::uint8_t
{
    CALLBACK_FIXED_UPDATE = 1,
    CALLBACK_UPDATE = 2,
    CALLBACK_LATE_UPDATE = 4,
    CALLBACK_GUI = 8,
};

struct ComponentType
{
    const char* cppName;
    std::unique_ptr<Component> (*copy)(const Component&); // null when the type cannot be copied
    std::uint8_t callbacks;
};

// A callback declared anywhere below Behaviour changes the type of &T::F. One that is not
// public cannot be named from here, and only an override can be non-public.
template <class T> constexpr bool OverridesFixedUpdate()
{
    if constexpr (requires { &T::FixedUpdate; })
        return !std::is_same_v<decltype(&T::FixedUpdate), void (Behaviour::*)()>;
    else
        return true;
}

template <class T> constexpr bool OverridesUpdate()
{
    if constexpr (requires { &T::Update; })
        return !std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>;
    else
        return true;
}

template <class T> constexpr bool OverridesLateUpdate()
{
    if constexpr (requires { &T::LateUpdate; })
        return !std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>;
    else
        return true;
}

template <class T> constexpr bool OverridesOnGUI()
{
    if constexpr (requires { &T::OnGUI; })
        return !std::is_same_v<decltype(&T::OnGUI), void (Behaviour::*)()>;
    else
        return true;
}

template <class T> constexpr std::uint8_t CallbackMaskOf()
{
    if constexpr (!std::is_base_of_v<Behaviour, T>)
        return 0;
    else
        return static_cast<std::uint8_t>(
            (OverridesFixedUpdate<T>() ? CALLBACK_FIXED_UPDATE : 0) | (OverridesUpdate<T>() ? CALLBACK_UPDATE : 0) |
            (OverridesLateUpdate<T>() ? CALLBACK_LATE_UPDATE : 0) | (OverridesOnGUI<T>() ? CALLBACK_GUI : 0));
}

template <class T> std::unique_ptr<Component> CopyAs(const Component& c)
{
    return std::make_unique<T>(static_cast<const T&>(c));
}

template <class T> constexpr auto CopierOf() -> std::unique_ptr<Component> (*)(const Component&)
{
    if constexpr (std::is_copy_constructible_v<T>)
        return &CopyAs<T>;
    else
        return nullptr;
}

template <class T> const ComponentType& ComponentTypeOf()
{
    static const ComponentType type{typeid(T).name(), CopierOf<T>(), CallbackMaskOf<T>()};
    return type;
}
} // namespace hk::engine::detail
