#pragma once
// Components by the names that scenes give their types (the engine's component registry).

#include <string_view>

namespace hk
{
namespace engine
{
class Component;
class GameObject;
struct RegisteredComponent;
} // namespace engine

// A new component of the registered type on `go`; null when the type cannot be added by name.
engine::Component* AddRegisteredComponent(engine::GameObject& go, const engine::RegisteredComponent& entry);
engine::Component* AddComponentByName(engine::GameObject& go, std::string_view typeName);
// The first component of `go` of the registered type, or null.
engine::Component* GetComponentByName(const engine::GameObject& go, std::string_view typeName);
} // namespace hk
