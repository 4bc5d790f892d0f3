#pragma once
// A configuration table: the rows of type T read from the table of that name in the
// configuration archive, one per "item" element at any depth, keyed by each row's GetKey().
// Loading never throws: problems are logged with fixed texts and the table keeps the rows that
// were added (a row whose conversion failed included). The first row with a key wins; a row
// without a key is reported and left out.

#include "res/ConfigItem.h"
#include "res/XMLUtil.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hk
{
// Rows by key in document order. A lookup is one hash of the key and a probe of a flat
// open-addressed index, without allocation. Rows are stored in place, in chunks that never move.
template <class T> class ConfigItemMap
{
public:
    struct Entry
    {
        std::string key;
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
            if (++m_index == (*m_chunks)[m_chunk].size())
            {
                ++m_chunk;
                m_index = 0;
            }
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
        Iterator(const std::vector<std::vector<Entry>>* chunks, std::size_t chunk) : m_chunks(chunks), m_chunk(chunk) {}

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
        const Slot& slot = m_slots[Probe(key, std::hash<std::string_view>{}(key))];
        return slot.entry ? &slot.entry->item : nullptr;
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Iterator begin() const { return Iterator(&m_chunks, 0); }
    Iterator end() const { return Iterator(&m_chunks, m_chunks.size()); }

private:
    template <class> friend class ConfigFile;

    static constexpr std::size_t CHUNK = 256;

    struct Slot
    {
        std::size_t hash = 0;
        Entry* entry = nullptr;
    };

    // A new row at the end, outside the index; Keep or Discard it before the next.
    T& Append()
    {
        if (m_chunks.empty() || m_chunks.back().size() == CHUNK)
            m_chunks.emplace_back().reserve(CHUNK);
        return m_chunks.back().emplace_back().item;
    }
    void Discard()
    {
        m_chunks.back().pop_back();
        if (m_chunks.back().empty())
            m_chunks.pop_back();
    }
    // Indexes the appended row under `key` (moved from) unless the key is taken: then false,
    // and the row stays outside the index.
    bool Keep(std::string& key)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            Grow();
        const std::size_t hash = std::hash<std::string_view>{}(key);
        Slot& slot = m_slots[Probe(key, hash)];
        if (slot.entry)
            return false;
        Entry& entry = m_chunks.back().back();
        entry.key = std::move(key);
        slot = Slot{hash, &entry};
        ++m_size;
        return true;
    }
    // The slot holding `key`, or the empty slot where it belongs.
    std::size_t Probe(std::string_view key, std::size_t hash) const
    {
        std::size_t i = hash & m_mask;
        while (m_slots[i].entry && (m_slots[i].hash != hash || m_slots[i].entry->key != key))
            i = (i + 1) & m_mask;
        return i;
    }
    void Grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.entry)
            {
                std::size_t i = slot.hash & m_mask;
                while (m_slots[i].entry)
                    i = (i + 1) & m_mask;
                m_slots[i] = slot;
            }
    }

    // Each chunk is reserved to CHUNK rows and never grows beyond: its rows never move.
    std::vector<std::vector<Entry>> m_chunks;
    std::vector<Slot> m_slots; // a power of two, at most half full
    std::size_t m_mask = 0;
    std::size_t m_size = 0;
};

namespace detail
{
// Calls `visit` for every element named "item" below `root`, in document order.
template <class F> void ForEachItemElement(const pugi::xml_node& root, F&& visit)
{
    pugi::xml_node node = root.first_child();
    while (node)
    {
        if (node.type() == pugi::node_element && std::strcmp(node.name(), "item") == 0)
            visit(node);
        if (pugi::xml_node child = node.first_child())
        {
            node = child;
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root)
            break;
        node = node.next_sibling();
    }
}

void ReportNoDocument(const std::string& filePath);
void ReportInitFailed(const std::string& filePath);
void ReportDuplicateKey(std::string_view key);
void ReportMissingKey(std::size_t position);
// The outcome of InitFile once the rows are in: true for at least one row and no errors, else
// false with the message for an empty table or the collected errors.
bool FinishInitFile(const XmlDocument& doc, std::size_t itemCount, const std::string& errors);
} // namespace detail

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
        std::size_t count = 0;
        detail::ForEachItemElement(*doc,
                                   [&](const pugi::xml_node& element)
                                   {
                                       ++count;
                                       T& row = m_items.Append();
                                       if (!row.Parse(element))
                                           errors += ObjectParser::lastError();
                                       std::string key = row.GetKey();
                                       if (key.empty())
                                           detail::ReportMissingKey(count);
                                       else if (!m_items.Keep(key))
                                           detail::ReportDuplicateKey(key);
                                       else
                                           return;
                                       m_items.Discard();
                                   });
        return detail::FinishInitFile(*doc, count, errors);
    }

    // The row with that key, or null.
    T* GetItem(std::string_view key) const { return m_items.Find(key); }
    // Every row, live.
    const ConfigItemMap<T>& GetAllItems() const { return m_items; }

private:
    ConfigItemMap<T> m_items;
};
} // namespace hk
