#include "path/AStarIndex.h"

#include <cmath>

namespace hk
{
void OccupancyIndex::Reset(int cols, int rows)
{
    m_cols = cols;
    m_rows = rows;
    m_cells.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), 0);
    m_other.clear();
}

int OccupancyIndex::CellOf(const PositionKey& k) const
{
    if (!(k.x >= 0.0 && k.x < m_cols * 100.0 && k.y >= 0.0 && k.y < m_rows * 100.0))
        return -1;
    if (std::fmod(k.x, 100.0) != 0.0 || std::fmod(k.y, 100.0) != 0.0)
        return -1;
    return static_cast<int>(k.x / 100.0) * m_rows + static_cast<int>(k.y / 100.0);
}

int& OccupancyIndex::Slot(const PositionKey& k)
{
    const int cell = CellOf(k);
    return cell >= 0 ? m_cells[static_cast<std::size_t>(cell)] : m_other[k];
}

void OccupancyIndex::Remove(engine::Vector2 p)
{
    const PositionKey k(p);
    const int cell = CellOf(k);
    if (cell >= 0)
    {
        --m_cells[static_cast<std::size_t>(cell)];
        return;
    }
    const auto it = m_other.find(k);
    if (it != m_other.end() && --it->second == 0)
        m_other.erase(it);
}

int OccupancyIndex::Count(const PositionKey& k) const
{
    const int cell = CellOf(k);
    if (cell >= 0)
        return m_cells[static_cast<std::size_t>(cell)];
    const auto it = m_other.find(k);
    return it == m_other.end() ? 0 : it->second;
}

void CellMarks::Reset(int cols, int rows)
{
    const std::size_t n = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    if (cols != m_cols || rows != m_rows || m_stamp.size() != n)
    {
        m_cols = cols;
        m_rows = rows;
        m_stamp.assign(n, 0);
        m_mark.assign(n, SearchMark::None);
        m_search = 0;
    }
    if (++m_search == 0)
    {
        // The stamp wrapped: old stamps could read as current.
        std::fill(m_stamp.begin(), m_stamp.end(), 0u);
        m_search = 1;
    }
}
} // namespace hk
