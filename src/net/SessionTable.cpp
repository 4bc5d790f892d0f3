#include "net/SessionTable.h"

namespace hk
{
std::size_t SessionTable::Probe(std::int32_t key) const
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = Home(key);
    while (m_slots[i].key != 0 && m_slots[i].key != key)
        i = (i + 1) & mask;
    return i;
}

void SessionTable::Set(std::int32_t key, const SpProtocol* value)
{
    if (key == 0)
        return;
    if ((m_count + 1) * 2 > m_slots.size())
        Grow();
    Slot& slot = m_slots[Probe(key)];
    if (slot.key == 0)
        ++m_count;
    slot = {key, value};
}

bool SessionTable::Find(std::int32_t key, const SpProtocol*& value) const
{
    if (key == 0 || m_count == 0)
        return false;
    const Slot& slot = m_slots[Probe(key)];
    if (slot.key == 0)
        return false;
    value = slot.value;
    return true;
}

bool SessionTable::Take(std::int32_t key, const SpProtocol*& value)
{
    if (key == 0 || m_count == 0)
        return false;
    const std::size_t mask = m_slots.size() - 1;
    std::size_t hole = Probe(key);
    if (m_slots[hole].key == 0)
        return false;
    value = m_slots[hole].value;
    --m_count;
    // Shift later members of the run back over the hole when their home allows it.
    for (std::size_t j = (hole + 1) & mask; m_slots[j].key != 0; j = (j + 1) & mask)
    {
        const std::size_t home = Home(m_slots[j].key);
        const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (movable)
        {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = {};
    return true;
}

void SessionTable::Grow()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.resize(old.empty() ? 16 : old.size() * 2);
    m_count = 0;
    for (const Slot& slot : old)
        if (slot.key != 0)
            Set(slot.key, slot.value);
}
} // namespace hk
