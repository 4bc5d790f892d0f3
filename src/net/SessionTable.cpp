/*
 * Keeps session keys in a power-of-two array that is at most half full, so probing wraps with a
 * mask and is sure to meet an empty slot. Set and Take both preserve the displacement order that
 * lets Locate give up early, and Find and Take rest on Locate. Key 0 marks an empty slot.
 */
#include "net/SessionTable.h"

#include <bit>
#include <utility>

namespace hk
{
std::size_t SessionTable::Locate(std::int32_t key) const
{
    // Before the first Grow there are no slots, and the mask below would wrap to the largest size.
    if (key == 0 || m_count == 0)
        return m_slots.size();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = Home(key), d = 0;; i = (i + 1) & mask, ++d)
    {
        const Slot& slot = m_slots[i];
        if (slot.key == key)
            return i;
        // Set would have displaced a member nearer home than d, so the key cannot lie further on.
        if (slot.key == 0 || Distance(i) < d)
            return m_slots.size();
    }
}

void SessionTable::Set(std::int32_t key, const SpProtocol* value)
{
    if (key == 0)
        return;
    // The 33rd key in 64 slots gives 66 > 64 and doubles the table. An overwrite at that point
    // grows it too.
    if ((m_count + 1) * 2 > m_slots.size())
        Grow();
    const std::size_t mask = m_slots.size() - 1;
    Slot carried{key, value};
    for (std::size_t i = Home(key), d = 0;; i = (i + 1) & mask, ++d)
    {
        Slot& slot = m_slots[i];
        if (slot.key == 0)
        {
            slot = carried;
            ++m_count;
            return;
        }
        // Only the new key can meet itself: the members it displaces are unique.
        if (slot.key == carried.key)
        {
            slot.value = carried.value;
            return;
        }
        const std::size_t distance = Distance(i);
        if (distance < d)
        {
            std::swap(slot, carried);
            // The search goes on for the displaced member, from its own distance.
            d = distance;
        }
    }
}

bool SessionTable::Find(std::int32_t key, const SpProtocol*& value) const
{
    const std::size_t i = Locate(key);
    if (i == m_slots.size())
        return false;
    value = m_slots[i].value;
    return true;
}

bool SessionTable::Take(std::int32_t key, const SpProtocol*& value)
{
    std::size_t hole = Locate(key);
    if (hole == m_slots.size())
        return false;
    value = m_slots[hole].value;
    --m_count;
    // Responses come roughly in the order of their sessions, and blocks lie scattered: the
    // slots of a session a little ahead are fetched while this one's packet is dispatched.
    __builtin_prefetch(&m_slots[Home(static_cast<std::int32_t>(static_cast<std::uint32_t>(key) + PREFETCH_AHEAD))]);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t next = (hole + 1) & mask; m_slots[next].key != 0 && Distance(next) > 0; next = (next + 1) & mask)
    {
        m_slots[hole] = m_slots[next];
        hole = next;
    }
    // The last slot vacated must become empty, or its member would appear twice.
    m_slots[hole] = {};
    return true;
}

void SessionTable::Grow()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    const std::size_t size = old.empty() ? MIN_SLOTS : old.size() * 2;
    m_slots.resize(size);
    // 64 slots give 6 - 4 = 2 block bits, hence a shift of 62.
    m_blockShift = 64 - (static_cast<unsigned>(std::countr_zero(size)) - BLOCK_BITS);
    // Set counts each member again as it is rehashed.
    m_count = 0;
    for (const Slot& slot : old)
        if (slot.key != 0)
            Set(slot.key, slot.value);
}
} // namespace hk
