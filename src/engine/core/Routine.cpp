/*
 * Owns coroutine frames, steps them by hand, carries exceptions out of them and counts the bytes
 * they occupy. Destroying the outermost frame also frees the nested ones, since each awaiter
 * inside a frame owns its child.
 */
#include "engine/core/Routine.h"

#include "engine/core/detail/RoutineScheduler.h"

#include <atomic>
#include <new>

namespace hk::engine
{
namespace
{
std::atomic<std::size_t> s_frameBytes{0};
} // namespace

void* Routine::promise_type::operator new(std::size_t size)
{
    s_frameBytes.fetch_add(size, std::memory_order_relaxed);
    return ::operator new(size);
}

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept
{
    s_frameBytes.fetch_sub(size, std::memory_order_relaxed);
    ::operator delete(p, size);
}

std::size_t Routine::frameBytesInUse() noexcept
{
    return s_frameBytes.load(std::memory_order_relaxed);
}

Routine& Routine::operator=(Routine&& other) noexcept
{
    if (this != &other)
    {
        if (m_handle)
            m_handle.destroy();
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

Routine::~Routine()
{
    if (m_handle)
        m_handle.destroy();
}

bool Routine::MoveNext()
{
    if (done())
        return false;
    promise_type& p = m_handle.promise();
    // Resumes the innermost frame, not m_handle: while a nested routine is suspended, its parent
    // must stay parked at its co_await.
    p.current.resume();
    if (m_handle.done() && p.exception)
        std::rethrow_exception(std::exchange(p.exception, nullptr));
    return !m_handle.done();
}

Routine::NestedAwaiter::~NestedAwaiter()
{
    if (child)
        child.destroy();
}

void Routine::NestedAwaiter::await_resume()
{
    // The child has ended by now, but its frame lives until this awaiter is destroyed, so its
    // stored exception can still be read.
    if (child && child.promise().exception)
        std::rethrow_exception(std::exchange(child.promise().exception, nullptr));
}

Coroutine::operator bool() const noexcept
{
    return detail::RoutineScheduler::Get().IsRunning(m_slot, m_generation);
}
} // namespace hk::engine
