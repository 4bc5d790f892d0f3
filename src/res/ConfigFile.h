#pragma once
// A configuration table: the rows of type T read from the table of that name in the
// configuration archive, one per "item" element at any depth, keyed by each row's GetKey().
// Loading never throws: problems are logged with fixed texts and the table keeps the rows that
// were added (a row whose conversion failed included). The first row with a key wins; a row
// without a key is reported and left out. The texts of a row's ConfigText and std::string_view
// fields, and the keys, live in the table's own text arena (res/ObjectParser.h), as long as the
// table: a table loaded from the archive keeps the text its document was parsed in and its rows
// view their texts there; the texts of a document given to InitFile are copied.

#include "res/ConfigItem.h"
#include "res/XMLUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace hk
{
namespace detail
{
// The index's hash of a key, inline: eight bytes at a time, then the rest byte by byte.
inline std::uint32_t KeyHash(std::string_view key)
{
    constexpr std::uint64_t MUL = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = key.size() * MUL;
    const char* p = key.data();
    std::size_t left = key.size();
    for (; left >= 8; p += 8, left -= 8)
    {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * MUL;
        h ^= h >> 29;
    }
    // The last bytes one at a time: a key is often text just written a byte or two at a time
    // (a number formatted for the lookup), which a wider load would wait for.
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < left; ++i)
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    h = (h ^ tail) * MUL;
    // A multiplication carries upwards only: fold the high bits into the low ones that pick the
    // slot, or keys that differ in their last digit crowd together.
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}
} // namespace detail

// Rows by key in document order. A lookup is one hash of the key and a probe of a flat
// open-addressed index, without allocation. Rows are stored in place, in chunks that never move.
// A table's rows are stored first and indexed together once all are in, so that the index is
// sized once and filled in one pass while it stays in cache; a row left out of the index (no
// key, or a key taken) stays in storage with an empty key, and is skipped.
template <class T> class ConfigItemMap
{
public:
    struct Entry
    {
        // Not defaulted: a defaulted constructor would zero the whole row before its fields'
        // own initialisers run, once per row of a large table.
        Entry() {}

        std::string_view key; // in the table's text arena; empty for a row left out
        T item;
    };

    class Iterator
    {
    public:
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        const Entry& operator*() const { return (*m_chunks)[m_chunk][m_index]; }
        const Entry* operator->() const { return &**this; }
        Iterator& operator++()
        {
            Step();
            SkipLeftOut();
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_chunk == other.m_chunk && m_index == other.m_index; }

    private:
        friend class ConfigItemMap;
        Iterator(const std::vector<std::vector<Entry>>* chunks, std::size_t chunk) : m_chunks(chunks), m_chunk(chunk)
        {
            SkipLeftOut();
        }
        void Step()
        {
            if (++m_index == (*m_chunks)[m_chunk].size())
            {
                ++m_chunk;
                m_index = 0;
            }
        }
        void SkipLeftOut()
        {
            while (m_chunk != m_chunks->size() && (**this).key.empty())
                Step();
        }

        const std::vector<std::vector<Entry>>* m_chunks = nullptr;
        std::size_t m_chunk = 0;
        std::size_t m_index = 0;
    };

    ConfigItemMap() = default;
    ConfigItemMap(const ConfigItemMap&) = delete;
    ConfigItemMap& operator=(const ConfigItemMap&) = delete;

    T* Find(std::string_view key) const
    {
        if (m_slots.empty())
            return nullptr;
        const Slot& slot = m_slots[Probe(key, detail::KeyHash(key))];
        return slot.row != 0 ? &Row(slot.row).item : nullptr;
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Iterator begin() const { return Iterator(&m_chunks, 0); }
    Iterator end() const { return Iterator(&m_chunks, m_chunks.size()); }

private:
    template <class> friend class ConfigFile;

    static constexpr std::size_t CHUNK = 256;
    static constexpr std::size_t MIN_SLOTS = 64;
    // How many rows ahead of its insertion a key is hashed.
    static constexpr std::size_t AHEAD = 32;

    // 8 bytes, so that the index of a large table stays in cache while it is filled: the low 32
    // bits of the key's hash and the row's position in storage plus one (0: empty).
    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t row = 0;
    };

    // Whether the index, grown to `slots`, holds `rows` rows at most three quarters full.
    static bool Fits(std::size_t rows, std::size_t slots) { return rows * 4 <= slots * 3; }

    // How many rows are stored, those left out of the index included.
    std::size_t Stored() const { return m_chunks.empty() ? 0 : (m_chunks.size() - 1) * CHUNK + m_chunks.back().size(); }
    // A new row at the end, without a key and outside the index until IndexFrom.
    Entry& Append()
    {
        if (m_chunks.empty() || m_chunks.back().size() == CHUNK)
            m_chunks.emplace_back().reserve(CHUNK);
        return m_chunks.back().emplace_back();
    }
    // Indexes the rows stored from position `first` on, in storage order. A row without a key
    // is left out after onMissing(its position from `first`, counting from 1); a row whose key
    // is already taken is left out after onTaken(key).
    template <class OnMissing, class OnTaken> void IndexFrom(std::size_t first, OnMissing onMissing, OnTaken onTaken)
    {
        const std::size_t stored = Stored();
        std::size_t slots = m_slots.empty() ? MIN_SLOTS : m_slots.size();
        while (!Fits(m_size + (stored - first), slots))
            slots *= 2;
        if (slots != m_slots.size())
            Rehash(slots);
        // The index of a large table is larger than the nearest caches: the keys are hashed a few
        // rows ahead and their slots fetched meanwhile, so that a probe does not wait for memory.
        std::uint32_t hashes[AHEAD];
        auto hashAhead = [&](std::size_t i)
        {
            const std::uint32_t hash = detail::KeyHash(Key(i));
            hashes[i % AHEAD] = hash;
            __builtin_prefetch(&m_slots[hash & m_mask]);
        };
        for (std::size_t i = first; i < stored && i < first + AHEAD; ++i)
            hashAhead(i);
        for (std::size_t i = first; i < stored; ++i)
        {
            std::string_view& key = Key(i);
            const std::uint32_t hash = hashes[i % AHEAD];
            if (i + AHEAD < stored)
                hashAhead(i + AHEAD);
            if (key.empty())
            {
                onMissing(i - first + 1);
                continue;
            }
            Slot& slot = m_slots[Probe(key, hash)];
            if (slot.row != 0)
            {
                onTaken(key);
                key = {};
                continue;
            }
            slot = Slot{hash, static_cast<std::uint32_t>(i + 1)};
            ++m_size;
        }
    }
    // The key of the row at position `i` in storage.
    std::string_view& Key(std::size_t i) const { return m_chunks[i / CHUNK][i % CHUNK].key; }
    // The row at `row` (a slot's: position plus one).
    Entry& Row(std::uint32_t row) const
    {
        const std::size_t i = row - 1;
        return m_chunks[i / CHUNK][i % CHUNK];
    }
    // The slot holding `key`, or the empty slot where it belongs.
    std::size_t Probe(std::string_view key, std::uint32_t hash) const
    {
        std::size_t i = hash & m_mask;
        while (m_slots[i].row != 0 && (m_slots[i].hash != hash || Row(m_slots[i].row).key != key))
            i = (i + 1) & m_mask;
        return i;
    }
    void Rehash(std::size_t slots)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(slots, Slot{});
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.row != 0)
            {
                std::size_t i = slot.hash & m_mask;
                while (m_slots[i].row != 0)
                    i = (i + 1) & m_mask;
                m_slots[i] = slot;
            }
    }

    // Each chunk is reserved to CHUNK rows and never grows beyond: its rows never move, and a
    // row's position in storage tells its chunk. Mutable: a lookup hands out a row to change.
    mutable std::vector<std::vector<Entry>> m_chunks;
    std::vector<Slot> m_slots; // a power of two, at most three quarters full
    std::size_t m_mask = 0;
    std::size_t m_size = 0;
};

namespace detail
{
// Whether `name` (NUL-terminated) is "item", without a library call per element.
inline bool IsItemName(const char* name)
{
    return name[0] == 'i' && name[1] == 't' && name[2] == 'e' && name[3] == 'm' && name[4] == '\0';
}

// Calls `onItem` for every element named "item" below the root it traverses, in document order.
template <class OnItem> class ItemWalker final : public pugi::xml_tree_walker
{
public:
    explicit ItemWalker(OnItem& onItem) : m_onItem(onItem) {}
    bool for_each(pugi::xml_node& node) override
    {
        if (node.type() == pugi::node_element && IsItemName(node.name()))
            m_onItem(node);
        return true;
    }

private:
    OnItem& m_onItem;
};

void ReportNoDocument(const std::string& filePath);
void ReportInitFailed(const std::string& filePath);
void ReportDuplicateKey(std::string_view key);
void ReportMissingKey(std::size_t position);
// The outcome of InitFile once the rows are in: true for at least one row and no errors, else
// false with the message for an empty table or the collected errors.
bool FinishInitFile(const XmlDocument& doc, std::size_t itemCount, const std::string& errors);
} // namespace detail

// The tables loaded by name whose load failed since the process started, in order (a strict
// run fails on them). Main thread.
const std::vector<std::string>& FailedConfigTables();

template <class T> class ConfigFile
{
    static_assert(std::is_base_of_v<ConfigItem, T> && std::is_default_constructible_v<T> &&
                      std::is_move_constructible_v<T>,
                  "a table's rows are movable ConfigItem classes with a parameterless constructor");

public:
    // Loads and parses the table `filePath` of the configuration archive now.
    explicit ConfigFile(const std::string& filePath)
    {
        std::unique_ptr<XmlDocument> doc = XMLUtil::GetEssentialXmlCfg(filePath);
        if (!doc)
            detail::ReportNoDocument(filePath);
        else
        {
            // The rows view their texts where the parse left them: the table keeps the text the
            // document was parsed in, and frees only the document's nodes.
            XmlDocument::Text text = doc->TakeText();
            m_texts.Keep(std::move(text.data), text.size);
        }
        if (!InitFile(doc.get()))
            detail::ReportInitFailed(filePath);
    }

    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // Adds the rows of `doc`; true when at least one row was found and every row converted.
    // No document counts as a failed parse.
    bool InitFile(const XmlDocument* doc)
    {
        if (!doc)
            return false;
        std::string errors;
        const ObjectParser::ArenaScope texts(m_texts);
        const std::size_t first = m_items.Stored();
        auto addRow = [&](const pugi::xml_node& element)
        {
            auto& entry = m_items.Append();
            if (!entry.item.Parse(element))
                errors += ObjectParser::lastError();
            if (const std::string key = entry.item.GetKey(); !key.empty())
                entry.key = m_texts.Copy(key);
        };
        // The library's own traversal: no call into it per step from node to node.
        detail::ItemWalker<decltype(addRow)> walker(addRow);
        pugi::xml_node root = *doc;
        try
        {
            root.traverse(walker);
        }
        catch (...)
        {
            // The rows stored so far stay reachable, as a row's failure leaves them.
            m_items.IndexFrom(first, &detail::ReportMissingKey, &detail::ReportDuplicateKey);
            throw;
        }
        // Left-out rows are reported in document order, as if each were indexed as it was read.
        m_items.IndexFrom(first, &detail::ReportMissingKey, &detail::ReportDuplicateKey);
        return detail::FinishInitFile(*doc, m_items.Stored() - first, errors);
    }

    // The row with that key, or null.
    T* GetItem(std::string_view key) const { return m_items.Find(key); }
    // Every row, live.
    const ConfigItemMap<T>& GetAllItems() const { return m_items; }

private:
    ObjectParser::TextArena m_texts; // before the rows, so that it outlives them
    ConfigItemMap<T> m_items;
};
} // namespace hk
