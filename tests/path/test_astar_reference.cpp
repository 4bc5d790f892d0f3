// AStar against the rules written out literally: lists scanned from end to end, positions
// compared by their text, the open list sorted after every insertion. Random maps with
// entities on whole cells, just off them and off the map, and searches from whole and
// fractional starts, must give the same paths, cell tests and pictures.

#include "path/AStar.h"
#include "path/TwoDecimals.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace hk
{
namespace
{
using engine::Vector2;

// The block list is what the entity occupies: nothing for ids 1 and 2, otherwise its position. It
// is kept apart from pos because those two still show in the picture.
struct RefEntity
{
    std::int32_t id;
    Vector2 pos;
    std::vector<Vector2> block;
};

class Reference
{
public:
    Vector2 map;
    // Kept in ascending id order, which lets the picture's scan give a shared cell to the last
    // entity.
    std::vector<RefEntity> entities;

    // Texts are remembered: the literal scans compare the same few positions many times.
    static bool Same(Vector2 a, Vector2 b) { return Text(a) == Text(b); }
    static const std::string& Text(Vector2 p)
    {
        // Same holds two returned references at once. That works because inserting into a std::map
        // does not move the strings already in it.
        static std::map<std::pair<float, float>, std::string> texts;
        const auto key = std::make_pair(p.x, p.y);
        auto it = texts.find(key);
        if (it == texts.end())
            it = texts.emplace(key, test::Text(p)).first;
        return it->second;
    }

    // With id -1 no entity matches, so the mover stays null and every block counts.
    bool checkCan(Vector2 pos, std::int32_t id) const
    {
        const RefEntity* mover = nullptr;
        for (const RefEntity& e : entities)
            if (e.id == id)
                mover = &e;
        bool free = true;
        for (const RefEntity& e : entities)
        {
            if (e.id == id)
                continue;
            for (const Vector2 b : e.block)
            {
                if (Same(b, pos))
                    free = false;
                // The mover's own cells are tested too, whatever pos is. If entities 3 and 4 both
                // occupy (2, 2), entity 3 gets false for every position.
                if (mover)
                    for (const Vector2 m : mover->block)
                        if (Same(m, b))
                            free = false;
            }
        }
        // The edge is compared by number, not by text: x = -0.001 reads as 0.00 but is still off
        // the map.
        if (pos.x < 0 || pos.x >= map.x || pos.y < 0 || pos.y >= map.y)
            free = false;
        return free;
    }

    std::vector<AStartChild> Find(Vector2 start, Vector2 end) const
    {
        std::vector<AStartChild> open;
        std::vector<AStartChild> closed;
        std::int32_t counter = 0;
        const auto has = [](const std::vector<AStartChild>& list, Vector2 p)
        { return std::any_of(list.begin(), list.end(), [p](const AStartChild& n) { return Same(n.pos, p); }); };
        const auto addOpen = [&](std::int32_t pid, Vector2 p, std::int32_t f) -> const AStartChild*
        {
            // A cell that is already open keeps its first parent and cost, even when the new way
            // is cheaper.
            if (has(open, p))
                return nullptr;
            AStartChild n;
            n.id = ++counter;
            n.Pid = pid;
            n.pos = p;
            n.F = f;
            // F is the cost walked so far, H ten times the distance along both axes, and G their
            // sum. From (0, 0) to (2, 2), the cell (1, 1) has F 14, H 20 and G 34. Fractions are
            // cut off: 19.96 becomes 19.
            n.H = static_cast<std::int32_t>(10.0f * std::fabs(end.x - p.x) + 10.0f * std::fabs(end.y - p.y));
            n.G = n.F + n.H;
            open.push_back(n);
            // Higher G first, then higher F; equal nodes with the earliest opened last.
            std::sort(open.begin(), open.end(),
                      [](const AStartChild& a, const AStartChild& b)
                      { return std::tie(a.G, a.F, a.id) > std::tie(b.G, b.F, b.id); });
            // Sorting has moved the nodes, so the new one is found again by id. The pointer holds
            // only until the open list next changes.
            for (const AStartChild& o : open)
                if (o.id == n.id)
                    return &o;
            return nullptr;
        };
        // The third number is the step's cost. The order matters, because it decides the ids and
        // ids break ties: from (0, 0) on a 3 by 3 map, (1, 0), (1, 1) and (0, 1) become 2, 3 and
        // 4.
        const float steps[8][3] = {{-1, 0, 10}, {-1, 1, 14}, {-1, -1, 14}, {1, 0, 10},
                                   {1, -1, 14}, {1, 1, 14},  {0, -1, 10},  {0, 1, 10}};
        // The start is opened without checkCan, so an occupied or outside start is still expanded.
        // Parent 0 marks it, as real ids begin at 1.
        addOpen(0, start, 0);
        bool over = false;
        AStartChild reached;
        for (int expansions = 1;; ++expansions)
        {
            // The list is sorted worst first, so the best node is last. It is copied because
            // addOpen reorders the list and may reallocate it.
            const AStartChild node = open.back();
            closed.push_back(node);
            for (const auto& s : steps)
            {
                const Vector2 p{node.pos.x + s[0], node.pos.y + s[1]};
                if (!checkCan(p, -1) || has(closed, p))
                    continue;
                const AStartChild* added = addOpen(node.id, p, node.F + static_cast<std::int32_t>(s[2]));
                if (Same(p, end))
                {
                    // The pointer cannot be null here: had the end been opened earlier, the search
                    // would have stopped after that expansion, and a start that reads as the end
                    // is already closed. The remaining steps still run but cannot change this
                    // copy.
                    reached = *added;
                    over = true;
                }
            }
            // Erased by id, since nodes added during the expansion may have displaced it from the
            // back.
            open.erase(std::find_if(open.begin(), open.end(), [&](const AStartChild& n) { return n.id == node.id; }));
            // Tested after the expansion, so exactly 50 are allowed: a straight corridor of 50
            // steps is found and one of 51 is not.
            if (over || expansions >= 50 || open.empty())
                break;
        }
        std::vector<AStartChild> path;
        if (!over)
            return path;
        // Each parent was expanded before its children opened, so it is in the closed list. The
        // path runs from the end back to the start.
        for (AStartChild n = reached;;)
        {
            path.push_back(n);
            if (n.Pid == 0)
                break;
            n = *std::find_if(closed.begin(), closed.end(), [&](const AStartChild& c) { return c.id == n.Pid; });
        }
        return path;
    }
};

void ExpectSamePath(const std::vector<AStartChild>& ours, const std::vector<AStartChild>& ref, const char* what)
{
    // Stops before the loop could index past the shorter path. Only this helper returns; the round
    // goes on.
    ASSERT_EQ(ours.size(), ref.size()) << what;
    for (std::size_t i = 0; i < ours.size(); ++i)
    {
        EXPECT_EQ(ours[i].id, ref[i].id) << what << " node " << i;
        EXPECT_EQ(ours[i].Pid, ref[i].Pid) << what << " node " << i;
        EXPECT_EQ(ours[i].pos, ref[i].pos) << what << " node " << i;
        EXPECT_EQ(ours[i].F, ref[i].F) << what << " node " << i;
        EXPECT_EQ(ours[i].G, ref[i].G) << what << " node " << i;
    }
}

TEST(AStarReferenceTest, RandomMapsGiveTheSameAnswersAsTheLiteralRules)
{
    // The fixed seed repeats the same maps on each run with one standard library; the
    // distributions may map the numbers differently in another.
    std::mt19937 rng(16);
    std::uniform_int_distribution<int> side(1, 9);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> jitter(-8, 8); // thousandths: across the rounding edge
    int paths = 0;
    for (int round = 0; round < 150; ++round)
    {
        const Vector2 map{static_cast<float>(side(rng)), static_cast<float>(side(rng))};
        // Reaches one cell beyond each side: a width of 3 draws from -1 to 3, while only 0 to 2
        // are inside.
        std::uniform_int_distribution<int> cx(-1, static_cast<int>(map.x));
        std::uniform_int_distribution<int> cy(-1, static_cast<int>(map.y));
        const auto position = [&](int fractionPercent)
        {
            Vector2 p{static_cast<float>(cx(rng)), static_cast<float>(cy(rng))};
            if (percent(rng) < fractionPercent)
            {
                // An offset of 0.004 leaves 2 reading as 2.00, while 0.006 turns it into 2.01,
                // another position.
                p.x += static_cast<float>(jitter(rng)) / 1000.0f;
                p.y += static_cast<float>(jitter(rng)) / 1000.0f;
            }
            return p;
        };
        AStar a;
        Reference r;
        r.map = map;
        const int count = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int i = 0; i < count; ++i)
            a.AddET(); // no map yet: placed nowhere
        a.SetData({0, 0}, {0, 0}, map, 0);
        for (int id = 1; id <= count; ++id)
        {
            const Vector2 p = position(30);
            a.SetETPos(id, p);
            r.entities.push_back({id, p, id <= 2 ? std::vector<Vector2>{} : std::vector<Vector2>{p}});
        }
        for (int probe = 0; probe < 20; ++probe)
        {
            const Vector2 p = position(40);
            // The count is tested first because a distribution from 1 to 0 is not allowed.
            const std::int32_t id =
                count > 0 && percent(rng) < 50 ? std::uniform_int_distribution<int>(1, count)(rng) : -1;
            EXPECT_EQ(a.checkCan(p, id), r.checkCan(p, id)) << test::Text(p) << " for " << id;
        }
        for (int search = 0; search < 6; ++search)
        {
            const Vector2 start = position(search % 2 == 0 ? 0 : 60);
            const Vector2 end = position(30);
            const auto ours = a.AStarFind(start, end, {});
            paths += ours.empty() ? 0 : 1;
            ExpectSamePath(ours, r.Find(start, end), (test::Text(start) + " to " + test::Text(end)).c_str());
        }

        // The picture: the last entity standing on each cell, then the path's cell numbers.
        const Vector2 start = position(0);
        const Vector2 end = position(0);
        // GetETPos takes no arguments, so the start and end must be stored before it is called.
        a.SetData(start, end, map, 0);
        const auto path = r.Find(start, end);
        std::vector<std::int32_t> picture;
        if (!path.empty())
        {
            // The y loop is the inner one, so cell (x, y) lands at index x * map.y + y.
            for (int x = 0; x < map.x; ++x)
                for (int y = 0; y < map.y; ++y)
                {
                    std::int32_t on = -1;
                    for (const RefEntity& e : r.entities)
                        if (Reference::Same(e.pos, {static_cast<float>(x), static_cast<float>(y)}))
                            on = e.id;
                    picture.push_back(on);
                }
            // Cell numbers count from 1 in the same order: on a 3 by 3 map (2, 2) is 9, (1, 1) is
            // 5 and (0, 0) is 1.
            for (const AStartChild& n : path)
                picture.push_back(static_cast<std::int32_t>(std::floor(n.pos.x * map.y + n.pos.y + 1)));
        }
        EXPECT_EQ(a.GetETPos(), picture) << "round " << round;
    }
    // Two empty paths also compare equal, so without this floor the 900 searches could pass while
    // proving little.
    EXPECT_GT(paths, 100) << "enough of the searches found a path to compare";
}
} // namespace
} // namespace hk
