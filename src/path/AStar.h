#pragma once
// Grid path-finding for the battle scripts: a rectangular map, a start and an end cell, and
// entities that occupy cells. AddET finds a cell for a new entity that keeps a path from the
// start to the end open; GetETPos draws the grid and the current path as numbers.
//
// The search is a best-first search on the eight-connected grid with A*-style costs (10 a
// straight step, 14 a diagonal one, a heuristic of 10 per row and per column to go). It gives
// up after 50 expansions, never re-parents a node that is already open, and only recognises
// the end when it reaches it as a neighbour. Scripts rely on these exact results.
//
// Cell identity follows SamePosition.h. Occupancy is kept in an index beside the entities (a
// count per map cell, and a table for positions that are not whole cells inside the map), so a
// cell test does not walk every entity; AStarIndex.h holds that index and the search's scratch
// state, which is reused from one search to the next.

#include "path/AStarIndex.h"
#include "path/AStartChild.h"
#include "path/EntityBase.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace hk
{
class AStar
{
public:
    // The largest map width and height accepted, in cells.
    static constexpr float MAX_MAP_SIDE = 256.0f;
    // A search gives up after this many expansions.
    static constexpr int MAX_EXPANSIONS = 50;

    static AStar& getInstance();

    // Throws std::invalid_argument for a coordinate that is not finite, or a map size outside
    // 0 to MAX_MAP_SIDE; nothing is stored then.
    void SetData(engine::Vector2 startPos, engine::Vector2 endPos, engine::Vector2 mapWAH, std::int32_t addBuildId);
    // A new entity on the first cell, column by column, where a path from the start to the end
    // stays open and that is neither the start nor the end; its id.
    std::int32_t AddET();
    // An id that is not on the map is ignored.
    void SetETPos(std::int32_t id, engine::Vector2 vpos);
    // Moves `id1` to `vpos` and `id2` to where `id1` stood. Throws std::out_of_range, moving
    // nothing, when either id is not on the map.
    void ChangeETPos(std::int32_t id1, std::int32_t id2, engine::Vector2 vpos);
    void RemoveET(std::int32_t id);
    // The id of the entity on each cell (column by column, -1 for none), then the 1-based
    // number of each cell of the path from the end back to the start; empty without a path.
    std::vector<std::int32_t> GetETPos();
    // Whether `pos` is inside the map and free for entity `id` (-1: for none). Throws
    // std::out_of_range for another id that is not on the map.
    bool checkCan(engine::Vector2 pos, std::int32_t id) const;
    // Searches from StartPos to EndPos; keeps a path found in aStartRode.
    bool CheckAStart();
    // The path from `endpos` back to `startpos`, or empty. `block` is not consulted.
    std::vector<AStartChild> AStarFind(engine::Vector2 startpos, engine::Vector2 endpos,
                                       const std::vector<engine::Vector2>& block);

    std::int32_t etId = 0;
    engine::Vector2 StartPos{};
    engine::Vector2 EndPos{};
    engine::Vector2 MapWAH{};
    std::int32_t AddBuildId = 0;

    // The entities by id, in the order they were added.
    const std::map<std::int32_t, EntityBase>& etList() const { return m_etList; }
    // The last path found: end first, start last. None before the first success.
    const std::optional<std::vector<AStartChild>>& aStartRode() const { return m_aStartRode; }

private:
    const EntityBase& Require(std::int32_t id, const char* operation) const;
    void Move(EntityBase& entity, engine::Vector2 vpos);
    bool InMap(engine::Vector2 pos) const;
    // Fills `path` (emptied first) with what AStarFind returns.
    void Find(engine::Vector2 startpos, engine::Vector2 endpos, std::vector<AStartChild>& path);
    template <class Marks>
    void Search(engine::Vector2 startpos, engine::Vector2 endpos, Marks& marks, std::vector<AStartChild>& path);

    std::map<std::int32_t, EntityBase> m_etList;
    std::optional<std::vector<AStartChild>> m_aStartRode;
    OccupancyIndex m_occupancy;
    SearchScratch m_scratch;
};
} // namespace hk
