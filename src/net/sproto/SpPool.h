#pragma once
// Storage for the value arrays that decoding makes by the dozen (every record's field values,
// every array's elements). Small blocks go onto per-thread free lists when they are freed and
// are handed out again from there: the allocator's own per-thread cache keeps only a handful
// of blocks of one size, too few for a message with ten records of one type. Blocks do not
// depend on each other or on the thread that made them, so values move and die anywhere; a
// block freed on another thread joins that thread's lists.

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace hk
{
namespace sppool
{
// Block sizes are multiples of GRAIN up to CLASSES * GRAIN bytes; larger requests go straight
// to the heap. A thread keeps at most KEEP free blocks of each size, at most 272 KiB in all.
inline constexpr std::size_t GRAIN = 64;
inline constexpr std::size_t CLASSES = 16;
inline constexpr std::uint32_t KEEP = 32;

struct FreeBlock
{
    FreeBlock* next;
};

// Constant-initialised and trivially destructible, so reaching it from any file costs no
// guard check. Kept blocks are poisoned for the address sanitizer.
struct Lists
{
    FreeBlock* head[CLASSES];
    // Blocks kept per class. Every count reads KEEP (full) until the thread's first kept block
    // registers the lists and again once they are gone, so the free path checks one number.
    std::uint32_t count[CLASSES];
    bool registered;
    // Set once the thread's lists are gone: blocks freed later (by thread_local or static
    // values destroyed after them) go straight back to the heap.
    bool closed;
};
extern constinit thread_local Lists t_lists;

// The paths that reach the heap or set the thread's lists up.
void* AllocateNew(std::size_t bytes);
void DeallocateOther(void* p, std::size_t bytes) noexcept;

// A request of 0 bytes wraps round to a class past the last and goes to the heap.
inline void* Allocate(std::size_t bytes)
{
    const std::size_t c = (bytes - 1) / GRAIN;
    if (c < CLASSES)
        if (FreeBlock* block = t_lists.head[c])
        {
            ASAN_UNPOISON_MEMORY_REGION(block, (c + 1) * GRAIN);
            t_lists.head[c] = block->next;
            --t_lists.count[c];
            return block;
        }
    return AllocateNew(bytes);
}

inline void Deallocate(void* p, std::size_t bytes) noexcept
{
    const std::size_t c = (bytes - 1) / GRAIN;
    if (c >= CLASSES || t_lists.count[c] >= KEEP)
    {
        DeallocateOther(p, bytes);
        return;
    }
    auto* block = static_cast<FreeBlock*>(p);
    block->next = t_lists.head[c];
    t_lists.head[c] = block;
    ++t_lists.count[c];
    ASAN_POISON_MEMORY_REGION(block, (c + 1) * GRAIN);
}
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
