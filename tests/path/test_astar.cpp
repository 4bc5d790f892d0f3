#include "path/AStar.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <vector>

namespace hk
{
namespace
{
using engine::Vector2;
using Ints = std::vector<std::int32_t>;

std::vector<Vector2> Cells(const std::vector<AStartChild>& path)
{
    std::vector<Vector2> out;
    for (const AStartChild& node : path)
        out.push_back(node.pos);
    return out;
}

AStar Map(Vector2 start, Vector2 end, Vector2 size)
{
    AStar a;
    a.SetData(start, end, size, 0);
    return a;
}

TEST(AStarTest, TheOpenCornerMapFindsTheDiagonalWithTheNodesItOpened)
{
    AStar a = Map({0, 0}, {2, 2}, {3, 3});
    const std::vector<AStartChild> path = a.AStarFind(a.StartPos, a.EndPos, {});
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(Cells(path), (std::vector<Vector2>{{2, 2}, {1, 1}, {0, 0}}));
    // The end was reached from (1, 1), which was node 3: (1, 0), (1, 1), (0, 1) opened in
    // that order from the start.
    const AStartChild& end = path[0];
    EXPECT_EQ(end.F, 28);
    EXPECT_EQ(end.H, 0);
    EXPECT_EQ(end.G, 28);
    EXPECT_EQ(end.Pid, 3);
    const AStartChild& middle = path[1];
    EXPECT_EQ(middle.id, 3);
    EXPECT_EQ(middle.F, 14);
    EXPECT_EQ(middle.H, 20);
    EXPECT_EQ(middle.G, 34);
    EXPECT_EQ(middle.Pid, 1);
    EXPECT_EQ(path[2].id, 1);
    EXPECT_EQ(path[2].Pid, 0);
    // (1,1) expanded second opened (0, 2), (2, 1), (2, 0) before (2, 2): ids 5, 6, 7, then 8.
    EXPECT_EQ(end.id, 8);

    EXPECT_EQ(a.GetETPos(), (Ints{-1, -1, -1, -1, -1, -1, -1, -1, -1, 9, 5, 1}));
    ASSERT_TRUE(a.aStartRode());
    EXPECT_EQ(Cells(*a.aStartRode()), Cells(path));
}

TEST(AStarTest, ThreeEntitiesLandBesideTheStartAndTheLastOneWinsTheCell)
{
    AStar a = Map({0, 0}, {2, 2}, {3, 3});
    EXPECT_EQ(a.AddET(), 1);
    EXPECT_EQ(a.AddET(), 2);
    EXPECT_EQ(a.AddET(), 3);
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(a.etList().at(id).pos, (Vector2{0, 1})) << id;
    // Entities 1 and 2 occupy nothing; 3 occupies its cell.
    EXPECT_TRUE(a.etList().at(1).block.empty());
    EXPECT_TRUE(a.etList().at(2).block.empty());
    EXPECT_EQ(a.etList().at(3).block, (std::vector<Vector2>{{0, 1}}));
    EXPECT_EQ(a.AddBuildId, 3);
    EXPECT_EQ(a.GetETPos(), (Ints{-1, 3, -1, -1, -1, -1, -1, -1, -1, 9, 5, 1}));
}

TEST(AStarTest, SearchesThatFindNoPath)
{
    struct Case
    {
        const char* what;
        Vector2 start, end, size;
    };
    const Case cases[] = {
        {"start equal to the end", {1, 1}, {1, 1}, {3, 3}},
        {"end outside the map", {0, 0}, {3, 3}, {3, 3}},
        {"no map size", {0, 0}, {1, 1}, {0, 0}},
        // Greedy and bounded: a straight corridor 60 cells long needs more than 50 expansions.
        {"more than 50 expansions", {0, 0}, {59, 0}, {60, 1}},
    };
    for (const Case& c : cases)
    {
        AStar a = Map(c.start, c.end, c.size);
        EXPECT_TRUE(a.AStarFind(c.start, c.end, {}).empty()) << c.what;
        EXPECT_FALSE(a.CheckAStart()) << c.what;
        EXPECT_FALSE(a.aStartRode()) << c.what;
        EXPECT_TRUE(a.GetETPos().empty()) << c.what;
    }
    // Fifty steps down the corridor are still found.
    AStar a = Map({0, 0}, {50, 0}, {60, 1});
    EXPECT_EQ(a.AStarFind(a.StartPos, a.EndPos, {}).size(), 51u);
}

TEST(AStarTest, AnOccupiedEndFailsEverySearchSoAddETAcceptsNoCell)
{
    AStar a = Map({0, 0}, {2, 2}, {3, 3});
    a.AddET();
    a.AddET();
    const std::int32_t blocker = a.AddET();
    a.SetETPos(blocker, {2, 2});
    EXPECT_FALSE(a.CheckAStart());
    const std::int32_t next = a.AddET();
    EXPECT_EQ(next, 4);
    EXPECT_EQ(a.etList().at(next).pos, (Vector2{2, 2}));
    EXPECT_TRUE(a.GetETPos().empty());
    // A failed search keeps the previous path.
    ASSERT_TRUE(a.aStartRode());
    EXPECT_EQ(a.aStartRode()->size(), 3u);
}

TEST(AStarTest, AnOccupiedStartDoesNotMatterAndEntitiesOneAndTwoBlockNothing)
{
    AStar a = Map({0, 0}, {2, 0}, {3, 1});
    a.AddET();
    a.AddET();
    a.SetETPos(1, {1, 0});
    a.SetETPos(2, {1, 0});
    EXPECT_TRUE(a.CheckAStart());
    // Standing on (1, 0) would cut the only way and (2, 0) is the end: no cell is accepted, and
    // the entity stays on the last one tried.
    a.AddET();
    EXPECT_EQ(a.etList().at(3).pos, (Vector2{2, 0}));
    a.SetETPos(3, {0, 0});
    EXPECT_TRUE(a.CheckAStart());
    a.SetETPos(3, {1, 0});
    EXPECT_FALSE(a.CheckAStart());
}

TEST(AStarTest, CheckCanSeesOtherEntitiesTheMoverAndTheMapEdge)
{
    AStar a = Map({0, 0}, {3, 3}, {4, 4});
    for (int i = 0; i < 4; ++i)
        a.AddET();
    a.SetETPos(3, {1, 1});
    a.SetETPos(4, {2, 2});
    EXPECT_FALSE(a.checkCan({1, 1}, -1));
    EXPECT_TRUE(a.checkCan({1, 1}, 3)) << "the mover does not block itself";
    EXPECT_TRUE(a.checkCan({0, 3}, -1));
    EXPECT_TRUE(a.checkCan({0.001f, 3.004f}, -1)) << "a position within the two decimals of a cell is it";
    EXPECT_FALSE(a.checkCan({1.004f, 0.996f}, -1));
    EXPECT_TRUE(a.checkCan({0, 0}, 1)) << "entity 1 occupies nothing";
    // The mover's own cell counts too: 3 standing where 4 stands is not free anywhere.
    a.SetETPos(3, {2, 2});
    EXPECT_FALSE(a.checkCan({0, 3}, 3));
    EXPECT_FALSE(a.checkCan({0, 3}, 4));
    const Vector2 outside[] = {{-1, 0}, {0, -0.5f}, {4, 0}, {0, 4}, {3.5f, 4.0f}};
    for (const Vector2 p : outside)
        EXPECT_FALSE(a.checkCan(p, -1)) << p.x << ", " << p.y;
    EXPECT_THROW(a.checkCan({0, 0}, 99), std::out_of_range);
}

TEST(AStarTest, OutOfMapNeighboursAreNeverOpened)
{
    // A one-row map: every path node stays on the row and inside it.
    AStar a = Map({0, 0}, {4, 0}, {5, 1});
    const std::vector<AStartChild> path = a.AStarFind(a.StartPos, a.EndPos, {});
    EXPECT_EQ(Cells(path), (std::vector<Vector2>{{4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}));
    EXPECT_EQ(path.front().id, 5) << "only the four cells to the right were ever opened";
}

TEST(AStarTest, MovesSwapsAndRemovalsKeepTheOccupancyRight)
{
    AStar a = Map({0, 0}, {2, 2}, {3, 3});
    for (int i = 0; i < 4; ++i)
        a.AddET();
    a.SetETPos(3, {1, 0});
    a.SetETPos(4, {0, 2});
    a.ChangeETPos(3, 4, {2, 0});
    EXPECT_EQ(a.etList().at(3).pos, (Vector2{2, 0}));
    EXPECT_EQ(a.etList().at(4).pos, (Vector2{1, 0}));
    EXPECT_TRUE(a.checkCan({0, 2}, -1));
    EXPECT_FALSE(a.checkCan({1, 0}, -1));
    // Onto an occupied cell: the move is made, both stand on one cell, and it stays blocked
    // after one of them leaves.
    a.ChangeETPos(3, 1, {1, 0});
    EXPECT_EQ(a.etList().at(3).pos, (Vector2{1, 0}));
    EXPECT_EQ(a.etList().at(1).pos, (Vector2{2, 0}));
    EXPECT_FALSE(a.checkCan({1, 0}, 3)) << "entity 4 is still there";
    a.SetETPos(4, {0, 1});
    EXPECT_TRUE(a.checkCan({1, 0}, 3));
    EXPECT_FALSE(a.checkCan({1, 0}, -1));
    a.RemoveET(3);
    EXPECT_TRUE(a.checkCan({1, 0}, -1));
    EXPECT_FALSE(a.etList().contains(3));

    // Unknown ids: SetETPos and RemoveET ignore them, ChangeETPos refuses and moves nothing.
    a.SetETPos(42, {1, 1});
    a.RemoveET(42);
    EXPECT_EQ(a.etList().size(), 3u);
    EXPECT_THROW(a.ChangeETPos(4, 42, {2, 1}), std::out_of_range);
    EXPECT_THROW(a.ChangeETPos(42, 4, {2, 1}), std::out_of_range);
    EXPECT_EQ(a.etList().at(4).pos, (Vector2{0, 1}));
    // Ids are never reused.
    EXPECT_EQ(a.AddET(), 5);
}

TEST(AStarTest, WithoutAMapSizeAddETScansNothing)
{
    AStar a;
    EXPECT_EQ(a.AddET(), 1);
    EXPECT_EQ(a.AddET(), 2);
    const EntityBase& e = a.etList().at(2);
    EXPECT_EQ(e.pos, (Vector2{0, 0}));
    EXPECT_TRUE(e.block.empty());
    EXPECT_EQ(e.size, (Vector2{1, 1}));
    EXPECT_FALSE(a.checkCan({0, 0}, -1));
    EXPECT_TRUE(a.GetETPos().empty());
}

TEST(AStarTest, ResizingTheMapKeepsTheEntitiesWhereTheyStand)
{
    AStar a = Map({0, 0}, {2, 2}, {3, 3});
    for (int i = 0; i < 3; ++i)
        a.AddET();
    a.SetData({0, 0}, {4, 4}, {5, 5}, 7);
    EXPECT_EQ(a.AddBuildId, 7);
    EXPECT_FALSE(a.checkCan({0, 1}, -1));
    const Ints picture = a.GetETPos();
    ASSERT_GE(picture.size(), 25u);
    EXPECT_EQ(picture[1], 3);
}

TEST(AStarTest, PositionsOffTheWholeCellsFollowTheTwoDecimalRule)
{
    // A start a little off (0, 0) walks the same cells, each a little off, and reaches the
    // end through the cell that reads as (2.00, 2.00).
    AStar a = Map({0.004f, 0.003f}, {2, 2}, {3, 3});
    const std::vector<AStartChild> path = a.AStarFind(a.StartPos, a.EndPos, {});
    ASSERT_EQ(path.size(), 3u);
    EXPECT_TRUE(SamePosition(path[0].pos, {2, 2}));
    EXPECT_TRUE(SamePosition(path[1].pos, {1, 1}));
    EXPECT_EQ(path[0].id, 8);
    // An entity just off a cell blocks it, and the picture shows it there.
    a.AddET();
    a.AddET();
    const std::int32_t e = a.AddET();
    // The start refuses a new entity by distance, not by the two decimals.
    EXPECT_EQ(a.etList().at(1).pos, (Vector2{0, 0}));
    a.SetETPos(e, {1.003f, 0.998f});
    EXPECT_FALSE(a.checkCan({1, 1}, -1));
    const Ints picture = a.GetETPos();
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture[4], e);
    // (1.01, 1) is another position: the path runs through a cell that does not read as (1, 1).
    a.SetETPos(e, {1.006f, 1});
    EXPECT_TRUE(a.checkCan({1, 1}, -1));
}

TEST(AStarTest, BadArgumentsAreRefusedAndChangeNothing)
{
    AStar a = Map({0, 0}, {2, 2}, {3, 3});
    a.AddET();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_THROW(a.SetData({nan, 0}, {2, 2}, {3, 3}, 0), std::invalid_argument);
    EXPECT_THROW(a.SetData({0, 0}, {2, inf}, {3, 3}, 0), std::invalid_argument);
    EXPECT_THROW(a.SetData({0, 0}, {2, 2}, {-1, 3}, 0), std::invalid_argument);
    EXPECT_THROW(a.SetData({0, 0}, {2, 2}, {3, 257}, 0), std::invalid_argument);
    EXPECT_THROW(a.SetData({0, 0}, {2, 2}, {nan, 3}, 0), std::invalid_argument);
    EXPECT_EQ(a.MapWAH, (Vector2{3, 3}));
    EXPECT_THROW(a.SetETPos(1, {nan, 0}), std::invalid_argument);
    EXPECT_THROW(a.ChangeETPos(1, 1, {0, -inf}), std::invalid_argument);
    EXPECT_EQ(a.etList().at(1).pos, (Vector2{0, 1}));
    // The largest map is accepted.
    a.SetData({0, 0}, {255, 255}, {256, 256}, 0);
    EXPECT_FALSE(a.CheckAStart()) << "far beyond 50 expansions";
    // A NaN position natively is outside the map.
    EXPECT_FALSE(a.checkCan({nan, 0}, -1));
}

TEST(AStarTest, TheSharedInstanceIsOne)
{
    EXPECT_EQ(&AStar::getInstance(), &AStar::getInstance());
}
} // namespace
} // namespace hk
