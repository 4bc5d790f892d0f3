#include "path/AStar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>

namespace hk
{
namespace
{
using engine::Vector2;

struct Step
{
    float dx;
    float dy;
    std::int32_t cost;
};
// The neighbours in the order they are tried.
constexpr Step STEPS[8] = {
    {-1.0f, 0.0f, 10}, {-1.0f, 1.0f, 14}, {-1.0f, -1.0f, 14}, {1.0f, 0.0f, 10},
    {1.0f, -1.0f, 14}, {1.0f, 1.0f, 14},  {0.0f, -1.0f, 10},  {0.0f, 1.0f, 10},
};

// Keeps G = F + H far from overflow for positions far off the map.
constexpr float HEURISTIC_LIMIT = 1.0e9f;

// float to int, truncated toward zero; out of range (or NaN) saturates instead of overflowing.
std::int32_t Truncate(float v, float limit)
{
    if (std::isnan(v))
        return 0;
    return static_cast<std::int32_t>(std::clamp(v, -limit, limit));
}

// 10 per column and per row to go, summed in float and then truncated once.
std::int32_t Heuristic(Vector2 end, Vector2 p)
{
    return Truncate(10.0f * std::fabs(end.x - p.x) + 10.0f * std::fabs(end.y - p.y), HEURISTIC_LIMIT);
}

bool IsWholeCell(Vector2 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::floor(p.x) == p.x && std::floor(p.y) == p.y;
}

// The start and the end refuse a new entity by distance, not by the two-decimal rule.
bool Near(Vector2 a, Vector2 b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy < 1e-10f;
}

void RequireFinite(Vector2 p, const char* operation, const char* what)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        throw std::invalid_argument(std::string("AStar.") + operation + ": " + what +
                                    " must have finite coordinates, got (" + std::to_string(p.x) + ", " +
                                    std::to_string(p.y) + ")");
}

int CellsBelow(float side)
{
    return static_cast<int>(std::ceil(side));
}
} // namespace

AStar& AStar::getInstance()
{
    static AStar instance;
    return instance;
}

void AStar::SetData(Vector2 startPos, Vector2 endPos, Vector2 mapWAH, std::int32_t addBuildId)
{
    RequireFinite(startPos, "SetData", "the start");
    RequireFinite(endPos, "SetData", "the end");
    RequireFinite(mapWAH, "SetData", "the map size");
    if (mapWAH.x < 0.0f || mapWAH.y < 0.0f || mapWAH.x > MAX_MAP_SIDE || mapWAH.y > MAX_MAP_SIDE)
        throw std::invalid_argument("AStar.SetData: the map size must be 0 to " +
                                    std::to_string(static_cast<int>(MAX_MAP_SIDE)) + " cells each way, got (" +
                                    std::to_string(mapWAH.x) + ", " + std::to_string(mapWAH.y) + ")");
    StartPos = startPos;
    EndPos = endPos;
    MapWAH = mapWAH;
    AddBuildId = addBuildId;
    m_occupancy.Reset(CellsBelow(mapWAH.x), CellsBelow(mapWAH.y));
    for (const auto& [id, entity] : m_etList)
        for (const Vector2 b : entity.block)
            m_occupancy.Add(b);
}

std::int32_t AStar::AddET()
{
    if (etId == std::numeric_limits<std::int32_t>::max())
        throw std::overflow_error("AStar.AddET: no entity ids left");
    ++etId;
    EntityBase& entity = m_etList[etId];
    entity.id = etId;
    AddBuildId = etId;
    for (int x = 0; static_cast<float>(x) < MapWAH.x; ++x)
    {
        for (int y = 0; static_cast<float>(y) < MapWAH.y; ++y)
        {
            const Vector2 cell{static_cast<float>(x), static_cast<float>(y)};
            SetETPos(AddBuildId, cell);
            // The search runs first: it stores its path even when the cell is then refused.
            if (CheckAStart() && checkCan(cell, AddBuildId) && !Near(cell, StartPos) && !Near(cell, EndPos))
                return etId;
        }
    }
    return etId;
}

void AStar::SetETPos(std::int32_t id, Vector2 vpos)
{
    RequireFinite(vpos, "SetETPos", "the position");
    const auto it = m_etList.find(id);
    if (it != m_etList.end())
        Move(it->second, vpos);
}

void AStar::ChangeETPos(std::int32_t id1, std::int32_t id2, Vector2 vpos)
{
    RequireFinite(vpos, "ChangeETPos", "the position");
    Require(id1, "ChangeETPos");
    Require(id2, "ChangeETPos");
    EntityBase& first = m_etList.at(id1);
    const Vector2 former = first.pos;
    Move(first, vpos);
    Move(m_etList.at(id2), former);
}

void AStar::RemoveET(std::int32_t id)
{
    const auto it = m_etList.find(id);
    if (it == m_etList.end())
        return;
    for (const Vector2 b : it->second.block)
        m_occupancy.Remove(b);
    m_etList.erase(it);
}

std::vector<std::int32_t> AStar::GetETPos()
{
    if (!CheckAStart())
        return {};
    const int cols = m_occupancy.cols();
    const int rows = m_occupancy.rows();
    std::vector<std::int32_t> out(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), -1);
    // Walking the entities in order lets the last one on a cell win.
    for (const auto& [id, entity] : m_etList)
    {
        const int cell = m_occupancy.CellOf(PositionKey(entity.pos));
        if (cell >= 0)
            out[static_cast<std::size_t>(cell)] = id;
    }
    const float limit = static_cast<float>(std::numeric_limits<std::int32_t>::max() / 2);
    for (const AStartChild& node : *m_aStartRode)
        out.push_back(Truncate(std::floor(node.pos.x * MapWAH.y + node.pos.y + 1.0f), limit));
    return out;
}

bool AStar::checkCan(Vector2 pos, std::int32_t id) const
{
    const EntityBase* mover = id == -1 ? nullptr : &Require(id, "checkCan");
    // Occupants other than the mover itself.
    const auto othersOn = [&](Vector2 p)
    {
        int n = m_occupancy.Count(PositionKey(p));
        if (mover)
            n -= static_cast<int>(
                std::count_if(mover->block.begin(), mover->block.end(), [p](Vector2 m) { return SamePosition(m, p); }));
        return n;
    };
    if (!InMap(pos) || othersOn(pos) > 0)
        return false;
    if (mover)
        for (const Vector2 m : mover->block)
            if (othersOn(m) > 0)
                return false;
    return true;
}

bool AStar::CheckAStart()
{
    // The search fills spare storage that then trades places with the stored path, so repeated
    // searches (AddET runs one per cell) allocate nothing once warm.
    Find(StartPos, EndPos, m_scratch.path);
    if (m_scratch.path.empty())
        return false;
    if (!m_aStartRode)
        m_aStartRode.emplace();
    std::swap(*m_aStartRode, m_scratch.path);
    return true;
}

std::vector<AStartChild> AStar::AStarFind(Vector2 startpos, Vector2 endpos, const std::vector<Vector2>&)
{
    std::vector<AStartChild> path;
    Find(startpos, endpos, path);
    return path;
}

void AStar::Find(Vector2 startpos, Vector2 endpos, std::vector<AStartChild>& path)
{
    path.clear();
    if (IsWholeCell(startpos))
    {
        m_scratch.cells.Reset(m_occupancy.cols(), m_occupancy.rows());
        Search(startpos, endpos, m_scratch.cells, path);
        return;
    }
    m_scratch.keys.Reset();
    Search(startpos, endpos, m_scratch.keys, path);
}

template <class Marks>
void AStar::Search(Vector2 startpos, Vector2 endpos, Marks& marks, std::vector<AStartChild>& path)
{
    std::vector<AStartChild>& nodes = m_scratch.nodes;
    std::vector<std::int32_t>& open = m_scratch.open;
    nodes.clear();
    open.clear();
    const PositionKey endKey(endpos);

    // The lowest G comes first, then the lowest F; equal nodes go in the order they opened.
    const auto later = [&nodes](std::int32_t a, std::int32_t b)
    {
        const AStartChild& x = nodes[static_cast<std::size_t>(a - 1)];
        const AStartChild& y = nodes[static_cast<std::size_t>(b - 1)];
        return std::tie(x.G, x.F, x.id) > std::tie(y.G, y.F, y.id);
    };
    // The new node's id, or 0 when the cell is open already (it keeps its parent and cost).
    const auto addOpen = [&](std::int32_t pid, Vector2 pos, std::int32_t f) -> std::int32_t
    {
        if (marks.Get(pos) == SearchMark::Open)
            return 0;
        AStartChild node;
        node.id = static_cast<std::int32_t>(nodes.size()) + 1;
        node.Pid = pid;
        node.pos = pos;
        node.F = f;
        node.H = Heuristic(endpos, pos);
        node.G = node.F + node.H;
        nodes.push_back(node);
        marks.Set(pos, SearchMark::Open);
        open.push_back(node.id);
        std::push_heap(open.begin(), open.end(), later);
        return node.id;
    };
    // checkCan(pos, -1) without a mover.
    const auto free = [this](Vector2 p)
    {
        if (!InMap(p))
            return false;
        if constexpr (Marks::WHOLE_CELLS)
            return m_occupancy.CellCount(static_cast<int>(p.x), static_cast<int>(p.y)) == 0;
        else
            return m_occupancy.Count(PositionKey(p)) == 0;
    };

    // A whole cell reads as exactly 100 times its coordinates: no rounding needed.
    const auto isEnd = [&endKey](Vector2 p)
    {
        if constexpr (Marks::WHOLE_CELLS)
            return static_cast<double>(p.x) * 100.0 == endKey.x && static_cast<double>(p.y) * 100.0 == endKey.y;
        else
            return PositionKey(p) == endKey;
    };

    addOpen(0, startpos, 0);
    std::int32_t reached = 0;
    for (int expansions = 1;; ++expansions)
    {
        std::pop_heap(open.begin(), open.end(), later);
        const std::int32_t current = open.back();
        open.pop_back();
        const Vector2 at = nodes[static_cast<std::size_t>(current - 1)].pos;
        const std::int32_t f = nodes[static_cast<std::size_t>(current - 1)].F;
        marks.Set(at, SearchMark::Closed);
        // All eight are tried, also after one of them reached the end.
        for (const Step& step : STEPS)
        {
            const Vector2 next{at.x + step.dx, at.y + step.dy};
            if (!free(next) || marks.Get(next) == SearchMark::Closed)
                continue;
            const std::int32_t added = addOpen(current, next, f + step.cost);
            if (added != 0 && isEnd(next))
                reached = added;
        }
        if (reached != 0 || expansions >= MAX_EXPANSIONS || open.empty())
            break;
    }
    if (reached == 0)
        return;

    std::size_t length = 0;
    for (std::int32_t id = reached; id != 0; id = nodes[static_cast<std::size_t>(id - 1)].Pid)
        ++length;
    path.reserve(length);
    for (std::int32_t id = reached; id != 0;)
    {
        const AStartChild& node = nodes[static_cast<std::size_t>(id - 1)];
        path.push_back(node);
        id = node.Pid;
    }
}

const EntityBase& AStar::Require(std::int32_t id, const char* operation) const
{
    const auto it = m_etList.find(id);
    if (it == m_etList.end())
        throw std::out_of_range(std::string("AStar.") + operation + ": no entity with id " + std::to_string(id));
    return it->second;
}

void AStar::Move(EntityBase& entity, Vector2 vpos)
{
    for (const Vector2 b : entity.block)
        m_occupancy.Remove(b);
    entity.setPos(vpos);
    for (const Vector2 b : entity.block)
        m_occupancy.Add(b);
}

bool AStar::InMap(Vector2 pos) const
{
    // Written so that a NaN coordinate is outside.
    return pos.x >= 0.0f && pos.x < MapWAH.x && pos.y >= 0.0f && pos.y < MapWAH.y;
}
} // namespace hk
