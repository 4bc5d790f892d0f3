#pragma once
// The bookkeeping behind AStar: which cells entities occupy, and which cells one search has
// opened or closed. Both answer by the two-decimal identity of SamePosition.h.
//
// Whole cells inside the map (the usual case) live in flat arrays, column by column; any
// other position (a fraction, or outside the map) lives in a hash table by its identity key.
// A search from a whole cell only ever meets whole cells, so it uses the flat marks; a search
// from anywhere else uses the hashed ones. Both keep their storage from one search to the
// next.

#include "path/AStartChild.h"
#include "path/SamePosition.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace hk
{
// How many entities occupy each position.
class OccupancyIndex
{
public:
    // Lays out a map of cols × rows whole cells, with nothing on it.
    void Reset(int cols, int rows);
    void Add(engine::Vector2 p) { ++Slot(PositionKey(p)); }
    void Remove(engine::Vector2 p);
    int Count(const PositionKey& k) const;
    // A whole cell inside the map.
    int CellCount(int x, int y) const { return m_cells[static_cast<std::size_t>(x * m_rows + y)]; }
    // The flat index of the whole cell inside the map that `k` names, or -1.
    int CellOf(const PositionKey& k) const;
    int cols() const { return m_cols; }
    int rows() const { return m_rows; }

private:
    int& Slot(const PositionKey& k);

    int m_cols = 0;
    int m_rows = 0;
    std::vector<int> m_cells;
    std::unordered_map<PositionKey, int, PositionKeyHash> m_other;
};

enum class SearchMark : std::uint8_t
{
    None,
    Open,
    Closed,
};

// Marks of a search that only meets whole cells; positions outside the map are never marked.
class CellMarks
{
public:
    static constexpr bool WHOLE_CELLS = true;

    // Clears every mark for a new search on a map of cols × rows.
    void Reset(int cols, int rows);
    SearchMark Get(engine::Vector2 p) const
    {
        const int i = Index(p);
        return i >= 0 && m_stamp[static_cast<std::size_t>(i)] == m_search ? m_mark[static_cast<std::size_t>(i)]
                                                                          : SearchMark::None;
    }
    void Set(engine::Vector2 p, SearchMark mark)
    {
        const int i = Index(p);
        if (i < 0)
            return;
        m_stamp[static_cast<std::size_t>(i)] = m_search;
        m_mark[static_cast<std::size_t>(i)] = mark;
    }

private:
    int Index(engine::Vector2 p) const
    {
        if (!(p.x >= 0.0f && p.x < static_cast<float>(m_cols) && p.y >= 0.0f && p.y < static_cast<float>(m_rows)))
            return -1;
        return static_cast<int>(p.x) * m_rows + static_cast<int>(p.y);
    }

    int m_cols = 0;
    int m_rows = 0;
    std::uint32_t m_search = 0;
    std::vector<std::uint32_t> m_stamp;
    std::vector<SearchMark> m_mark;
};

// Marks of a search from a position that is not a whole cell.
class KeyMarks
{
public:
    static constexpr bool WHOLE_CELLS = false;

    void Reset() { m_marks.clear(); }
    SearchMark Get(engine::Vector2 p) const
    {
        const auto it = m_marks.find(PositionKey(p));
        return it == m_marks.end() ? SearchMark::None : it->second;
    }
    void Set(engine::Vector2 p, SearchMark mark) { m_marks.insert_or_assign(PositionKey(p), mark); }

private:
    std::unordered_map<PositionKey, SearchMark, PositionKeyHash> m_marks;
};

// Storage that one search fills and the next reuses.
struct SearchScratch
{
    std::vector<AStartChild> nodes; // by id - 1
    std::vector<std::int32_t> open; // ids, a heap with the next node to expand on top
    std::vector<AStartChild> path;  // the next path, while the last one is kept
    CellMarks cells;
    KeyMarks keys;
};
} // namespace hk
