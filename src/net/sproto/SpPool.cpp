#include "net/sproto/SpPool.h"

#include <cstdint>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace hk::sppool
{
namespace
{
// Block sizes are multiples of GRAIN up to CLASSES * GRAIN bytes; larger requests go straight
// to the heap. A thread keeps at most KEEP free blocks of each size, at most 272 KiB in all.
constexpr std::size_t GRAIN = 64;
constexpr std::size_t CLASSES = 16;
constexpr std::uint32_t KEEP = 32;

struct FreeBlock
{
    FreeBlock* next;
};

// Constant-initialised and trivially destructible, so reaching it costs no guard check.
struct Lists
{
    FreeBlock* head[CLASSES];
    std::uint32_t count[CLASSES];
    bool registered;
    // Set once the thread's lists are gone: blocks freed later (by thread_local or static
    // values destroyed after them) go straight back to the heap.
    bool closed;
};
thread_local Lists t_lists{};

struct Reaper
{
    ~Reaper()
    {
        for (std::size_t c = 0; c < CLASSES; ++c)
            while (FreeBlock* block = t_lists.head[c])
            {
                ASAN_UNPOISON_MEMORY_REGION(block, (c + 1) * GRAIN);
                t_lists.head[c] = block->next;
                ::operator delete(block);
            }
        t_lists.closed = true;
    }
};
thread_local Reaper t_reaper;

void Keep(void* p, std::size_t c) noexcept
{
    auto* block = static_cast<FreeBlock*>(p);
    block->next = t_lists.head[c];
    t_lists.head[c] = block;
    ++t_lists.count[c];
    ASAN_POISON_MEMORY_REGION(block, (c + 1) * GRAIN);
}

// The first block a thread keeps makes sure its lists are emptied when the thread ends.
[[gnu::noinline]] void KeepFirst(void* p, std::size_t c) noexcept
{
    t_lists.registered = true;
    static_cast<void>(&t_reaper);
    Keep(p, c);
}
} // namespace

void* Allocate(std::size_t bytes)
{
    if (bytes == 0 || bytes > CLASSES * GRAIN)
        return ::operator new(bytes == 0 ? 1 : bytes);
    const std::size_t c = (bytes - 1) / GRAIN;
    FreeBlock* block = t_lists.head[c];
    if (!block)
        return ::operator new((c + 1) * GRAIN);
    ASAN_UNPOISON_MEMORY_REGION(block, (c + 1) * GRAIN);
    t_lists.head[c] = block->next;
    --t_lists.count[c];
    return block;
}

void Deallocate(void* p, std::size_t bytes) noexcept
{
    if (bytes == 0 || bytes > CLASSES * GRAIN)
    {
        ::operator delete(p);
        return;
    }
    const std::size_t c = (bytes - 1) / GRAIN;
    if (t_lists.closed || t_lists.count[c] >= KEEP)
    {
        ::operator delete(p);
        return;
    }
    if (!t_lists.registered)
        KeepFirst(p, c);
    else
        Keep(p, c);
}
} // namespace hk::sppool
