#pragma once
// Frame-stepped routines as C++20 coroutines. A function returning Routine may
//
//     co_await WaitForSeconds{0.03f};         // game time (scaled); 0 or less: the next frame
//     co_await WaitForSecondsRealtime{1.0f};  // unscaled time
//     co_await NextFrame{};
//     co_await OtherRoutine(args);            // runs it at once, goes on when it ends
//
// A routine is lazy: nothing runs until Behaviour::StartCoroutine, which runs it up to its first
// suspension before returning, or until MoveNext for a routine stepped by hand. Only these
// awaitables are accepted, so a routine is always resumed on the main thread by the engine.
//
// A nested routine shares the wait of the one that started it: the scheduler resumes the
// innermost frame, and when that ends control passes straight back to its parent (symmetric
// transfer), in the same frame. An exception leaves a nested routine at the co_await in its
// parent, like an exception of a called function.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace hk::engine
{
namespace detail
{
class RoutineScheduler;
}

struct WaitForSeconds
{
    float seconds;
};

struct WaitForSecondsRealtime
{
    float seconds;
};

struct NextFrame
{
};

class Routine
{
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class Wait : std::uint8_t
    {
        None,
        NextFrame,
        GameTime,
        RealTime,
    };

    struct WaitAwaiter
    {
        Wait kind;
        float seconds;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle h) const noexcept;
        void await_resume() const noexcept {}
    };

    struct NestedAwaiter
    {
        Handle child;
        explicit NestedAwaiter(Handle h) noexcept : child(h) {}
        NestedAwaiter(NestedAwaiter&& other) noexcept : child(std::exchange(other.child, {})) {}
        NestedAwaiter& operator=(NestedAwaiter&&) = delete;
        ~NestedAwaiter();
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume();
    };

    struct FinalAwaiter
    {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type
    {
        Routine get_return_object() noexcept;
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }

        WaitAwaiter await_transform(WaitForSeconds w) const noexcept { return {Wait::GameTime, w.seconds}; }
        WaitAwaiter await_transform(WaitForSecondsRealtime w) const noexcept { return {Wait::RealTime, w.seconds}; }
        WaitAwaiter await_transform(NextFrame) const noexcept { return {Wait::NextFrame, 0.0f}; }
        NestedAwaiter await_transform(Routine&& child) const noexcept;

        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;

        Handle parent;             // the routine awaiting this one
        promise_type* root = this; // the outermost routine of the chain
        Handle current;            // root only: the innermost frame, resumed next
        std::exception_ptr exception;
        Wait wait = Wait::None; // root only: what the chain waits for
        float seconds = 0.0f;
    };

    Routine() noexcept = default;
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    ~Routine();

    explicit operator bool() const noexcept { return static_cast<bool>(m_handle); }
    bool done() const noexcept { return !m_handle || m_handle.done(); }

    // Steps a routine by hand, without the scheduler: resumes it up to its next suspension and
    // says whether it still runs. Waits are not honoured. An exception of the routine comes out
    // of MoveNext, after which the routine counts as finished.
    bool MoveNext();

    // Bytes held by routine frames that exist now (for the memory benchmark).
    static std::size_t frameBytesInUse() noexcept;

private:
    explicit Routine(Handle h) noexcept : m_handle(h) {}
    friend class detail::RoutineScheduler;

    Handle m_handle;
};

// Weak handle to a started routine: false (and equal to nullptr) once it has ended or been
// stopped, and when it was never started.
class Coroutine
{
public:
    Coroutine() noexcept = default;
    explicit operator bool() const noexcept;
    friend bool operator==(const Coroutine& a, std::nullptr_t) noexcept { return !a; }
    friend bool operator==(const Coroutine& a, const Coroutine& b) noexcept
    {
        bool liveA = static_cast<bool>(a);
        bool liveB = static_cast<bool>(b);
        return liveA == liveB && (!liveA || (a.m_slot == b.m_slot && a.m_generation == b.m_generation));
    }

private:
    friend class detail::RoutineScheduler;
    Coroutine(std::uint32_t slot, std::uint32_t generation) noexcept : m_slot(slot), m_generation(generation) {}

    std::uint32_t m_slot = UINT32_MAX;
    std::uint32_t m_generation = 0;
};

inline Routine Routine::promise_type::get_return_object() noexcept
{
    current = Handle::from_promise(*this);
    return Routine(current);
}

inline Routine::NestedAwaiter Routine::promise_type::await_transform(Routine&& child) const noexcept
{
    return NestedAwaiter(std::exchange(child.m_handle, {}));
}

inline void Routine::WaitAwaiter::await_suspend(Handle h) const noexcept
{
    promise_type* root = h.promise().root;
    root->wait = kind;
    root->seconds = seconds;
}

inline std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parentHandle) noexcept
{
    promise_type& c = child.promise();
    c.parent = parentHandle;
    c.root = parentHandle.promise().root;
    c.root->current = child;
    return child;
}

inline std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept
{
    promise_type& p = h.promise();
    if (!p.parent)
        return std::noop_coroutine();
    p.root->current = p.parent;
    return p.parent;
}
} // namespace hk::engine
