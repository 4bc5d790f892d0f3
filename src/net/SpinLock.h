#pragma once
// A lock for a few instructions of work on data that one thread uses nearly all the time (the
// RPC host's session table: every received response takes its session out). Uncontended, taking
// and releasing it is one atomic exchange and one store, where a mutex goes through the C library
// twice. Holders must neither block nor call out; a waiter yields its time slice while it waits.

#include <atomic>
#include <thread>

namespace hk
{
class SpinLock
{
public:
    void lock() noexcept
    {
        while (m_locked.exchange(true, std::memory_order_acquire))
            while (m_locked.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    void unlock() noexcept { m_locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_locked{false};
};
} // namespace hk
