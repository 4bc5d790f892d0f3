#include "script/binding/FunctionCache.h"

#include <algorithm>

namespace hk::lua::detail
{
const LuaFunction* FunctionCache::Add(std::string_view name, LuaFunction fn, int ref)
{
    m_entries.push_back(std::make_unique<Entry>(Entry{std::string(name), std::move(fn), ref}));
    if (m_entries.size() * 2 > m_slots.size())
    {
        m_last = nullptr;
        m_slots.assign(std::max<std::size_t>(16, m_slots.size() * 2), Slot{});
        for (const auto& entry : m_entries)
            Place(*entry);
    }
    else
        Place(*m_entries.back());
    return &m_entries.back()->fn;
}

void FunctionCache::Place(const Entry& entry) noexcept
{
    const std::uint64_t hash = Hash(entry.name);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i].fn)
        i = (i + 1) & mask;
    m_slots[i] = Slot{hash, entry.name.size(), entry.name.data(), &entry.fn, entry.ref};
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
    m_last = nullptr;
    m_slots.clear();
    m_entries.clear();
}
} // namespace hk::lua::detail
