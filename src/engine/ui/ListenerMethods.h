#pragma once
// The methods that listeners stored in scenes and templates may call, by name. A component type
// declares each such method once, at start:
//
//     ListenerMethods::Register<ConsentPanel>("OnAgree", &ConsentPanel::OnAgree);   // void()
//     ListenerMethods::Register<Mixer>("SetVolume", &Mixer::SetVolume);             // void(float)
//
// A method takes nothing or one bool, int, float or string. When a listener's target is a game
// object, "SetActive" (bool) is the object's own, and any other name is looked up on its
// components in order.

#include "engine/core/Object.h"
#include "engine/core/PersistentListener.h"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hk::engine
{
class ListenerMethods
{
public:
    template <class T> static void Register(std::string name, void (T::*method)())
    {
        Add(std::move(name), 0, &IsA<T>,
            [method](Object& target, const ListenerArgument&) { (static_cast<T&>(target).*method)(); });
    }
    template <class T, class A> static void Register(std::string name, void (T::*method)(A))
    {
        using Value = std::remove_cvref_t<A>;
        static_assert(std::is_same_v<Value, bool> || std::is_same_v<Value, int> || std::is_same_v<Value, float> ||
                          std::is_same_v<Value, std::string>,
                      "a listener method takes nothing or one bool, int, float or string");
        Add(std::move(name), ListenerArgument(std::in_place_type<Value>).index(), &IsA<T>,
            [method](Object& target, const ListenerArgument& argument)
            { (static_cast<T&>(target).*method)(std::get<Value>(argument)); });
    }

    // Calls the method `name` that takes `argument`'s type (nothing for monostate) on `target`.
    // False when `target` has no such method.
    static bool Call(Object& target, std::string_view name, const ListenerArgument& argument);

private:
    using Invoker = std::function<void(Object&, const ListenerArgument&)>;

    template <class T> static bool IsA(const Object& obj) { return dynamic_cast<const T*>(&obj) != nullptr; }
    static void Add(std::string name, std::size_t argumentIndex, bool (*accepts)(const Object&), Invoker invoke);
};

namespace detail
{
// Calls every stored listener in order. Without its own argument a listener gets the event's
// `eventArgument` when its method takes it, else calls the method without one. A missing method
// or a failing one is logged and the next listener still runs; a destroyed target is skipped.
void InvokePersistent(const std::vector<PersistentListener>& listeners, const ListenerArgument& eventArgument);
} // namespace detail
} // namespace hk::engine
