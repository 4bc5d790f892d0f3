#pragma once
// A string-keyed table: its entries in one array sorted by key in byte order. Tables are small
// (a record's fields), so a sorted array walks and searches faster than a tree and the encoder
// matches it against a type's fields, sorted the same way, in one merging pass.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hk
{
class SpObject;

class SpTable
{
public:
    using value_type = std::pair<std::string, SpObject>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    SpTable() noexcept;
    // Entries in any order, sorted once; of equal keys the last one stays.
    explicit SpTable(std::vector<value_type> entries);
    SpTable(const SpTable& other);
    SpTable(SpTable&& other) noexcept;
    SpTable& operator=(const SpTable& other);
    SpTable& operator=(SpTable&& other) noexcept;
    ~SpTable();

    // Inline in SpObject.h, where the entries' type is complete.
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    std::size_t size() const;
    bool empty() const;

    // end() when the key is missing.
    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;
    // Stores value under key, replacing the value already there; returns the stored value.
    SpObject& insert_or_assign(std::string key, SpObject value);
    // Stores value under key unless the key is present; false when it was.
    bool emplace(std::string key, SpObject value);
    // spwire::NameWord of each key, in entry order.
    const std::vector<std::uint64_t>& NameWords() const { return mWords; }

private:
    // The first entry whose key is not less than key.
    std::size_t LowerBound(std::string_view key) const;

    std::size_t Insert(std::size_t at, std::string key, SpObject value);

    std::vector<value_type> mEntries;
    std::vector<std::uint64_t> mWords;
};
} // namespace hk
