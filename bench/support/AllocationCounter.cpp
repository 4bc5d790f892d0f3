#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// A plain increment, so that counting does not slow the code measured against libraries that
// allocate with malloc directly.
thread_local std::size_t t_allocations = 0;
} // namespace

// Kept out of line so that the compiler does not pair a built-in new with the free inside the
// replaced delete.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace hk::bench
{
std::size_t Allocations()
{
    return t_allocations;
}
} // namespace hk::bench
