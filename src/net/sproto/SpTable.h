#pragma once
// A string-keyed table: its entries in one array sorted by key in byte order. Tables are small
// (a record's fields), so a sorted array walks and searches faster than a tree and the encoder
// matches it against a type's fields, sorted the same way, in one merging pass. Each entry also
// keeps its key's spwire::NameWord, which settles most of that pass's comparisons.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hk
{
class SpObject;

class SpTable
{
    // Defined in SpObject.h, where the value type is complete.
    struct Entry;

    // Walks the entries as key-value pairs.
    template <typename E, typename V> class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::remove_const_t<V>;
        using difference_type = std::ptrdiff_t;
        using pointer = V*;
        using reference = V&;

        Iterator() = default;
        explicit Iterator(E* at) : mAt(at) {}
        template <typename F, typename W> Iterator(const Iterator<F, W>& other) : mAt(other.mAt) {}
        V& operator*() const { return mAt->pair; }
        V* operator->() const { return &mAt->pair; }
        Iterator& operator++()
        {
            ++mAt;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++mAt;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.mAt == b.mAt; }

    private:
        template <typename F, typename W> friend class Iterator;
        E* mAt = nullptr;
    };

public:
    using value_type = std::pair<std::string, SpObject>;
    using iterator = Iterator<Entry, value_type>;
    using const_iterator = Iterator<const Entry, const value_type>;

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
    // The i-th entry in key order and its key's name word.
    const value_type& At(std::size_t i) const;
    std::uint64_t NameWordAt(std::size_t i) const;

    // end() when the key is missing.
    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;
    // Stores value under key, replacing the value already there; returns the stored value.
    SpObject& insert_or_assign(std::string key, SpObject value);
    // Stores value under key unless the key is present; false when it was.
    bool emplace(std::string key, SpObject value);

private:
    // The first entry whose key is not less than key.
    std::size_t LowerBound(std::string_view key) const;
    std::size_t Insert(std::size_t at, std::string key, SpObject value);

    std::vector<Entry> mEntries;
};
} // namespace hk
