/*
 * Keeps every listed behaviour's stored slot equal to its position in m_items followed by m_added.
 * Add and Remove change both together, and EndPass merges the side list before Compact renumbers
 * the survivors.
 */
#include "engine/core/detail/CallbackList.h"

namespace hk::engine::detail
{
std::uint32_t& CallbackList::SlotOf(const Behaviour& b) const
{
    return const_cast<Behaviour&>(b).m_listSlots[m_kind];
}

void CallbackList::Add(Behaviour& b)
{
    std::uint32_t& slot = SlotOf(b);
    if (slot != Behaviour::NOT_LISTED)
        return;
    // With 5 items and 2 already waiting, the next gets slot 7, which Remove maps back to
    // m_added[2].
    slot = static_cast<std::uint32_t>(m_items.size() + m_added.size());
    (m_iterating != 0 ? m_added : m_items).push_back(&b);
}

void CallbackList::Remove(Behaviour& b)
{
    std::uint32_t& slot = SlotOf(b);
    if (slot == Behaviour::NOT_LISTED)
        return;
    if (slot < m_items.size())
        m_items[slot] = nullptr;
    else
        m_added[slot - m_items.size()] = nullptr;
    slot = Behaviour::NOT_LISTED;
    ++m_holes;
    // Outside a pass, compact once holes dominate so that mass removal stays linear.
    if (m_iterating == 0 && m_holes * 2 > m_items.size())
        Compact();
}

void CallbackList::Clear()
{
    // Merging first lets the loop reset waiting behaviours too; a leftover slot would make a later
    // Add return early.
    EndPass();
    for (Behaviour* b : m_items)
        if (b)
            SlotOf(*b) = Behaviour::NOT_LISTED;
    m_items.clear();
    m_holes = 0;
}

void CallbackList::EndPass()
{
    // The side list's indices already continue the array's, so appending keeps them right.
    m_items.insert(m_items.end(), m_added.begin(), m_added.end());
    m_added.clear();
    if (m_holes != 0)
        Compact();
}

void CallbackList::Compact()
{
    std::size_t out = 0;
    for (Behaviour* b : m_items)
    {
        if (!b)
            continue;
        SlotOf(*b) = static_cast<std::uint32_t>(out);
        // Writing in place is sound because `out` never passes the read position.
        m_items[out++] = b;
    }
    m_items.resize(out);
    m_holes = 0;
}
} // namespace hk::engine::detail
