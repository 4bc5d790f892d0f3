#pragma once
// The root of everything the engine manages. An object's identity (name, instance id) and its
// life: once destroyed it reads as null through every weak handle (Ref<T>), although code that
// kept a Ref still holds it. Raw pointers are for immediate use only; keep a Ref across frames.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace hk::engine
{
class GameObject;
class Object;
class Transform;
template <class T> class Ref;

// Thrown when code reaches through a handle whose object is gone.
class MissingReferenceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace detail
{
[[noreturn]] void ThrowMissingReference();

// Shared between an object and its weak handles; outlives the object while handles remain.
// The count is atomic so that handles may be copied and dropped on any thread; `alive` is read
// and written on the main thread only.
struct ObjectLife
{
    std::atomic<std::uint32_t> refs{1};
    bool alive = true;

    void Retain() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

// The object's record, for handles that do not count (see WalkScope).
const ObjectLife* LifeOf(const Object& obj) noexcept;
// The object's own release of its record, when it is freed; during a life-cycle walk on this
// thread the record is kept until the walk ends.
void ReleaseObjectLife(ObjectLife* life) noexcept;
} // namespace detail

class Object
{
public:
    virtual ~Object();
    Object& operator=(const Object&) = delete;

    virtual const std::string& name() const { return m_name; }
    virtual void SetName(std::string name) { m_name = std::move(name); }
    int GetInstanceID() const { return m_instanceId; }
    // True from the moment the object is destroyed (not merely asked to be).
    bool IsDestroyed() const { return !m_life->alive; }

    // Destroys the object at the end of the current frame (after `delay` seconds of game time
    // when positive). Until then it stays usable and non-null, but a behaviour receives no
    // further callbacks. Destroying a game object destroys its components and children.
    static void Destroy(Object* obj, float delay = 0.0f);
    // Destroys the object now, with its OnDisable and OnDestroy callbacks.
    static void DestroyImmediate(Object* obj);

    // A deep copy of `original` with its children and components, in the running scene. Object
    // references inside the copied hierarchy point to the copies. The copy is named after the
    // original followed by "(Clone)" and is active as the original.
    static GameObject* Instantiate(const GameObject& original);
    // The same, placed under `parent`: with `instantiateInWorldSpace` false the copy keeps the
    // original's local placement, with true its world placement.
    static GameObject* Instantiate(const GameObject& original, Transform* parent, bool instantiateInWorldSpace = false);
    // Copies the component's game object and returns the copy's matching component.
    template <class T> static T* Instantiate(const T& component);

protected:
    Object();
    explicit Object(std::string name);
    // A copy is a new object with the same name.
    Object(const Object& other);

    // From here on the object reads as null. The owner still frees the memory.
    void MarkDestroyed() noexcept { m_life->alive = false; }
    // The end-of-frame destruction; plain objects are only marked.
    virtual void DestroyNow() { MarkDestroyed(); }
    // Called by Destroy at once, before the end of the frame.
    virtual void OnDestroyRequested() {}

private:
    template <class T> friend class Ref;
    friend class Runtime;
    friend const detail::ObjectLife* detail::LifeOf(const Object& obj) noexcept;

    detail::ObjectLife* m_life;
    std::string m_name;
    int m_instanceId;
};

inline const detail::ObjectLife* detail::LifeOf(const Object& obj) noexcept
{
    return obj.m_life;
}
} // namespace hk::engine
