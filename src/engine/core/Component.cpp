/*
 * Ties a component to its game object, whose name and transform it presents as its own. Copying
 * goes through the type record, destruction through the life-cycle code and reference remapping
 * through the component registry.
 */
#include "engine/core/Component.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/ComponentType.h"
#include "engine/core/GameObject.h"
#include "engine/core/detail/Lifecycle.h"

#include <cstdlib>
#include <cxxabi.h>
#include <stdexcept>

namespace hk::engine
{
// The game object link and the destroy flags keep their defaults, so a copy starts detached. The
// type record is carried over, which lets the copy be cloned and looked up in turn.
Component::Component(const Component& other) : Object(other), m_type(other.m_type) {}

Component::~Component() = default;

Transform* Component::transform() const
{
    return m_gameObject ? m_gameObject->transform() : nullptr;
}

const std::string& Component::name() const
{
    return m_gameObject ? m_gameObject->name() : Object::name();
}

void Component::SetName(std::string name)
{
    if (m_gameObject)
        m_gameObject->SetName(std::move(name));
    else
        Object::SetName(std::move(name));
}

std::unique_ptr<Component> Component::Clone() const
{
    if (!m_type || !m_type->copy)
        throw std::logic_error(std::string("component ") + typeName() + " cannot be copied");
    return m_type->copy(*this);
}

void Component::DestroyNow()
{
    detail::Lifecycle::DestroyComponent(*this);
}

void Component::OnDestroyRequested()
{
    detail::Lifecycle::RequestDestroy(*this);
}

void Component::RemapReferences(const ObjectRemap& map)
{
    ComponentRegistry::RemapFields(*this, map);
}

std::string Component::typeName() const
{
    if (!m_type)
        return "Component";
    int status = 0;
    char* demangled = abi::__cxa_demangle(m_type->cppName, nullptr, nullptr, &status);
    // If demangling fails, the raw name is used. The text is copied before the free because
    // __cxa_demangle hands its buffer to the caller; freeing null is harmless.
    std::string name = status == 0 && demangled ? demangled : m_type->cppName;
    std::free(demangled);
    return name;
}
} // namespace hk::engine
