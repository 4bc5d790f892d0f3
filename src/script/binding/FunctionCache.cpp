/*
 * Fills, grows and empties an open-addressed table whose slots point into separately allocated
 * entries. Add stores the entry first, then Place probes for its slot. Reset wipes the slots, so
 * entries that stay must be placed again.
 */
#include "script/binding/FunctionCache.h"

#include <algorithm>

namespace hk::lua::detail
{
namespace
{
constexpr std::size_t MIN_SLOTS = 16;
} // namespace

const FunctionCache::Slot FunctionCache::s_noHit{};

FunctionCache::FunctionCache()
{
    Reset(MIN_SLOTS);
}

const LuaFunction* FunctionCache::Add(std::string_view name, LuaFunction fn, int ref)
{
    m_entries.push_back(std::make_unique<Entry>(Entry{std::string(name), std::move(fn), ref}));
    // Free slots end the probes in Place and Find. With 16 slots, the ninth entry gives 18 > 16
    // and the table doubles to 32.
    if (m_entries.size() * 2 > m_slots.size())
    {
        Reset(m_slots.size() * 2);
        for (const auto& entry : m_entries)
            Place(*entry);
    }
    else
        Place(*m_entries.back());
    return &m_entries.back()->fn;
}

void FunctionCache::Place(const Entry& entry) noexcept
{
    std::size_t i = Hash(entry.name) & m_mask;
    while (m_slots[i].fn)
        i = (i + 1) & m_mask;
    m_slots[i] = Slot{entry.name.data(), entry.name.size(), &entry.fn, entry.ref};
}

void FunctionCache::Reset(std::size_t slotCount)
{
    // The last hit points into m_slots, which is about to be overwritten.
    m_last = &s_noHit;
    m_slots.assign(slotCount, Slot{});
    m_mask = slotCount - 1;
}

std::vector<std::string> FunctionCache::Names() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_entries)
        names.push_back(entry->name);
    std::sort(names.begin(), names.end());
    return names;
}

void FunctionCache::Clear()
{
    Reset(MIN_SLOTS);
    m_entries.clear();
}
} // namespace hk::lua::detail
