/*
 * Slow paths of the per-thread free lists. AllocateNew goes to the heap when no kept block fits;
 * DeallocateOther either frees a block or opens the lists on a thread's first small free. From
 * then on t_reaper empties them at thread exit and marks them closed.
 */
#include "net/sproto/SpPool.h"

namespace hk::sppool
{
namespace
{
constexpr Lists Unregistered()
{
    Lists lists{};
    for (std::uint32_t& count : lists.count)
        count = KEEP;
    return lists;
}
} // namespace

constinit thread_local Lists t_lists = Unregistered();

namespace
{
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
        for (std::uint32_t& count : t_lists.count)
            count = KEEP;
        t_lists.closed = true;
    }
};
thread_local Reaper t_reaper;
} // namespace

void* AllocateNew(std::size_t bytes)
{
    const std::size_t c = (bytes - 1) / GRAIN;
    if (c >= CLASSES)
        return ::operator new(bytes == 0 ? 1 : bytes);
    // The whole class size, so the block suits any later request of its class: 65 bytes take 128.
    return ::operator new((c + 1) * GRAIN);
}

void DeallocateOther(void* p, std::size_t bytes) noexcept
{
    const std::size_t c = (bytes - 1) / GRAIN;
    if (c >= CLASSES || t_lists.closed || t_lists.registered)
    {
        ::operator delete(p);
        return;
    }
    // The first block a thread keeps makes sure its lists are emptied when the thread ends.
    t_lists.registered = true;
    static_cast<void>(&t_reaper);
    for (std::uint32_t& count : t_lists.count)
        count = 0;
    // With every count at 0 this keeps the block and cannot return here.
    Deallocate(p, bytes);
}
} // namespace hk::sppool
