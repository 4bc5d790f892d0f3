// Object::Destroy and DestroyImmediate. The runtime empties the queue at the end of the frame.

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/RuntimeState.h"

namespace hk::engine
{
namespace
{
// A RectTransform counts too, since the cast accepts derived types. Call it with a non-null
// object, because a match reads the name.
bool RefuseTransform(const Object* obj)
{
    if (!dynamic_cast<const Transform*>(obj))
        return false;
    Debug::LogError("Can't destroy the Transform of '" + obj->name() + "'; destroy its game object instead");
    return true;
}
} // namespace

void Object::Destroy(Object* obj, float delay)
{
    if (!obj || obj->IsDestroyed() || RefuseTransform(obj))
        return;
    auto& state = detail::State();
    if (delay > 0.0f)
    {
        // A delayed request just records a due time on the engine clock; the object hears nothing
        // through OnDestroyRequested at this point.
        state.timedDestroys.push_back({Ref<Object>(obj), Time::timeAsDouble() + delay});
        return;
    }
    // The object is told at once, before it enters the queue.
    obj->OnDestroyRequested();
    state.destroyQueue.emplace_back(obj);
}

void Object::DestroyImmediate(Object* obj)
{
    if (!obj || obj->IsDestroyed() || RefuseTransform(obj))
        return;
    obj->DestroyNow();
}

} // namespace hk::engine
