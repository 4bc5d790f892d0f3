#pragma once
// Messages by name: a public method of a behaviour, called by its name on a game object, with
// an optional string argument. This is how code outside the scene (the Android side of the
// application, a developer's run option) reaches a behaviour it only knows by object name.
//
// The methods are those declared with ListenerMethods::Register. With an argument, the method's
// string form is called, else its form without one; without an argument only the latter.
// The object's components are tried in order and the first that has the method takes it.
//
// Main thread only.

#include <optional>
#include <string>
#include <string_view>

namespace hk::engine
{
class GameObject;

// False when no component of `target` has the method.
bool SendMessage(GameObject& target, std::string_view methodName, const std::optional<std::string>& argument = {});

// Finds the object like GameObject::Find and sends it the message. A missing object or method
// is one warning naming it, and nothing else happens; false then. An exception of the method is
// logged as the engine logs a failing callback.
bool SendMessageTo(std::string_view objectName, std::string_view methodName,
                   const std::optional<std::string>& argument = {});
} // namespace hk::engine
