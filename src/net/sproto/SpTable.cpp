/*
 * Keeps a table's entries sorted by key, without duplicates, in one vector. LowerBound gives the
 * position that lookups test and Insert uses, so the order holds after each change. Adding an
 * entry can move the others, which invalidates iterators and references obtained earlier.
 */
#include "net/sproto/SpTable.h"

#include "net/sproto/SpObject.h"
#include "net/sproto/SpWire.h"

#include <algorithm>

namespace hk
{
SpTable::SpTable() noexcept = default;

SpTable::SpTable(std::vector<value_type> entries)
{
    // The sort must be stable: equal keys keep their given order, so the last of a run is the one
    // given last.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    mEntries.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        // Of a run of equal keys only the last is kept.
        if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first)
            continue;
        // Computed before the entry, and its key with it, is moved away on the next line.
        const std::uint64_t word = spwire::NameWord(entries[i].first);
        mEntries.push_back({std::move(entries[i]), word});
    }
}

SpTable::SpTable(const SpTable& other) = default;
SpTable::SpTable(SpTable&& other) noexcept = default;
SpTable& SpTable::operator=(const SpTable& other) = default;
SpTable& SpTable::operator=(SpTable&& other) noexcept = default;
SpTable::~SpTable() = default;

std::size_t SpTable::LowerBound(std::string_view key) const
{
    // Tables are mostly built in key order: a key past the last one is appended at once.
    if (mEntries.empty() || std::string_view(mEntries.back().pair.first) < key)
        return mEntries.size();
    // With keys a, c, e and key b: mid 1 (c) sets high to 1, mid 0 (a) sets low to 1, and 1 is
    // returned.
    std::size_t low = 0;
    std::size_t high = mEntries.size();
    while (low < high)
    {
        const std::size_t mid = (low + high) / 2;
        if (std::string_view(mEntries[mid].pair.first) < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

SpTable::iterator SpTable::find(std::string_view key)
{
    // The position alone does not prove a match: it may be the end or hold a greater key.
    const std::size_t at = LowerBound(key);
    return at < mEntries.size() && mEntries[at].pair.first == key ? iterator(mEntries.data() + at) : end();
}

SpTable::const_iterator SpTable::find(std::string_view key) const
{
    return const_cast<SpTable*>(this)->find(key);
}

SpObject& SpTable::insert_or_assign(std::string key, SpObject value)
{
    const std::size_t at = LowerBound(key);
    if (at < mEntries.size() && mEntries[at].pair.first == key)
        return mEntries[at].pair.second = std::move(value);
    return mEntries[Insert(at, std::move(key), std::move(value))].pair.second;
}

bool SpTable::emplace(std::string key, SpObject value)
{
    const std::size_t at = LowerBound(key);
    if (at < mEntries.size() && mEntries[at].pair.first == key)
        return false;
    Insert(at, std::move(key), std::move(value));
    return true;
}

std::size_t SpTable::Insert(std::size_t at, std::string key, SpObject value)
{
    const std::uint64_t word = spwire::NameWord(key);
    // The position must come from LowerBound for this same key, with no change in between, or the
    // order breaks.
    mEntries.insert(mEntries.begin() + static_cast<std::ptrdiff_t>(at),
                    Entry{value_type(std::move(key), std::move(value)), word});
    return at;
}
} // namespace hk
