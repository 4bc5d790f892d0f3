/*
 * Gives each object an id and a life record, which its destructor marks dead before releasing it.
 */
#include "engine/core/Object.h"

namespace hk::engine
{
namespace
{
int NextInstanceId()
{
    static int next = 0;
    return ++next;
}
} // namespace

void detail::ThrowMissingReference()
{
    throw MissingReferenceError("the object has been destroyed but is still being accessed");
}

Object::Object() : m_life(new detail::ObjectLife), m_instanceId(NextInstanceId()) {}

Object::Object(std::string name)
    : m_life(new detail::ObjectLife), m_name(std::move(name)), m_instanceId(NextInstanceId())
{
}

// Delegating gives the copy its own life record and id, so destroying one leaves the other alive.
Object::Object(const Object& other) : Object(other.m_name) {}

Object::~Object()
{
    m_life->alive = false;
    detail::ReleaseObjectLife(m_life);
}
} // namespace hk::engine
