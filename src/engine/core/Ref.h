#pragma once
// Weak handle to an engine object. It never dangles: once the object is destroyed the handle
// reads as null (Get() is nullptr, the handle is false and equals nullptr), the way a destroyed
// object compares equal to null in a game engine. Two handles are equal when they read as the
// same object, so two handles to destroyed objects are equal. Reaching through an empty or dead
// handle with -> or * throws MissingReferenceError (callbacks log it and the frame goes on).

#include "engine/core/Object.h"

#include <cstddef>
#include <type_traits>

namespace hk::engine
{
template <class T> class Ref
{
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* obj) noexcept : m_ptr(obj), m_life(obj ? static_cast<const Object*>(obj)->m_life : nullptr)
    {
        if (m_life)
            m_life->Retain();
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
    noexcept : Ref(other.Get()) {}
    Ref(const Ref& other) noexcept : m_ptr(other.m_ptr), m_life(other.m_life)
    {
        if (m_life)
            m_life->Retain();
    }
    Ref(Ref&& other) noexcept : m_ptr(other.m_ptr), m_life(other.m_life)
    {
        other.m_ptr = nullptr;
        other.m_life = nullptr;
    }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        std::swap(m_life, other.m_life);
        return *this;
    }
    ~Ref()
    {
        if (m_life)
            m_life->Release();
    }

    T* Get() const noexcept { return m_life && m_life->alive ? m_ptr : nullptr; }
    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    explicit operator bool() const noexcept { return Get() != nullptr; }
    void Reset() noexcept { *this = Ref(); }

    // The object as a U when it is one, else an empty handle.
    template <class U> Ref<U> As() const { return Ref<U>(dynamic_cast<U*>(Get())); }

    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.Get() == nullptr; }
    template <class U> friend bool operator==(const Ref& a, const Ref<U>& b) noexcept
    {
        return static_cast<const Object*>(a.Get()) == static_cast<const Object*>(b.Get());
    }
    friend bool operator==(const Ref& a, const T* b) noexcept { return a.Get() == b; }

private:
    T* Checked() const
    {
        if (!m_life || !m_life->alive)
            detail::ThrowMissingReference();
        return m_ptr;
    }

    T* m_ptr = nullptr;
    detail::ObjectLife* m_life = nullptr;
};
} // namespace hk::engine
