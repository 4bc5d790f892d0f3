#include "net/sproto/SpTable.h"

#include "net/sproto/SpObject.h"
#include "net/sproto/SpWire.h"

#include <algorithm>

namespace hk
{
SpTable::SpTable() noexcept = default;
SpTable::SpTable(std::vector<value_type> entries) : mEntries(std::move(entries))
{
    std::stable_sort(mEntries.begin(), mEntries.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    // Keep the last entry of each run of equal keys.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < mEntries.size(); ++i)
    {
        if (i + 1 < mEntries.size() && mEntries[i + 1].first == mEntries[i].first)
            continue;
        if (kept != i)
            mEntries[kept] = std::move(mEntries[i]);
        ++kept;
    }
    mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(kept), mEntries.end());
    mWords.reserve(mEntries.size());
    for (const value_type& entry : mEntries)
        mWords.push_back(spwire::NameWord(entry.first));
}

SpTable::SpTable(const SpTable& other) = default;
SpTable::SpTable(SpTable&& other) noexcept = default;
SpTable& SpTable::operator=(const SpTable& other) = default;
SpTable& SpTable::operator=(SpTable&& other) noexcept = default;
SpTable::~SpTable() = default;

std::size_t SpTable::LowerBound(std::string_view key) const
{
    // Tables are mostly built in key order: a key past the last one is appended at once.
    if (mEntries.empty() || std::string_view(mEntries.back().first) < key)
        return mEntries.size();
    std::size_t low = 0;
    std::size_t high = mEntries.size();
    while (low < high)
    {
        const std::size_t mid = (low + high) / 2;
        if (std::string_view(mEntries[mid].first) < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

SpTable::iterator SpTable::find(std::string_view key)
{
    const std::size_t at = LowerBound(key);
    return at < mEntries.size() && mEntries[at].first == key ? begin() + static_cast<std::ptrdiff_t>(at) : end();
}

SpTable::const_iterator SpTable::find(std::string_view key) const
{
    return const_cast<SpTable*>(this)->find(key);
}

SpObject& SpTable::insert_or_assign(std::string key, SpObject value)
{
    const std::size_t at = LowerBound(key);
    if (at < mEntries.size() && mEntries[at].first == key)
        return mEntries[at].second = std::move(value);
    return mEntries[Insert(at, std::move(key), std::move(value))].second;
}

std::size_t SpTable::Insert(std::size_t at, std::string key, SpObject value)
{
    const auto offset = static_cast<std::ptrdiff_t>(at);
    mWords.insert(mWords.begin() + offset, spwire::NameWord(key));
    try
    {
        mEntries.emplace(begin() + offset, std::move(key), std::move(value));
    }
    catch (...)
    {
        mWords.erase(mWords.begin() + offset);
        throw;
    }
    return at;
}

bool SpTable::emplace(std::string key, SpObject value)
{
    const std::size_t at = LowerBound(key);
    if (at < mEntries.size() && mEntries[at].first == key)
        return false;
    Insert(at, std::move(key), std::move(value));
    return true;
}
} // namespace hk
