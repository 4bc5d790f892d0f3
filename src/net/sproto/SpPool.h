#pragma once
// Storage for the value arrays that decoding makes by the dozen (every record's field values,
// every array's elements). Small blocks go onto per-thread free lists when they are freed and
// are handed out again from there: the allocator's own per-thread cache keeps only a handful
// of blocks of one size, too few for a message with ten records of one type. Blocks do not
// depend on each other or on the thread that made them, so values move and die anywhere; a
// block freed on another thread joins that thread's lists.

#include <cstddef>
#include <new>

namespace hk
{
namespace sppool
{
void* Allocate(std::size_t bytes);
void Deallocate(void* p, std::size_t bytes) noexcept;
} // namespace sppool

template <typename T> class SpPoolAllocator
{
public:
    using value_type = T;

    SpPoolAllocator() noexcept = default;
    template <typename U> SpPoolAllocator(const SpPoolAllocator<U>&) noexcept {}

    // The containers check n against max_size() first, so n * sizeof(T) cannot overflow.
    T* allocate(std::size_t n)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return static_cast<T*>(sppool::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { sppool::Deallocate(p, n * sizeof(T)); }

    friend bool operator==(const SpPoolAllocator&, const SpPoolAllocator&) noexcept { return true; }
};
} // namespace hk
