/*
 * Calls the path-finding grid from Lua and compares what scripts see with the native results. The
 * fixture registers the engine API, which supplies Vector2, and the path API in one Lua state;
 * globals set by one chunk stay visible to later chunks of the same test. Good calls are checked
 * through returned strings, bad ones through the text of the script error.
 */
#include "path/AStar.h"
#include "script/api/ScriptApi.h"
#include "script/binding/LuaState.h"

#include <gtest/gtest.h>
#include <string>

namespace hk
{
namespace
{
class PathApiTest : public ::testing::Test
{
protected:
    PathApiTest()
    {
        RegisterEngineApi(state);
        RegisterPathApi(state);
    }

    // Takes the first return value, so the chunk must return something.
    std::string Run(const std::string& code) { return state.DoString(code, "=test").at(0).String(); }
    // Returns the text of the expected Lua error. A chunk that runs without one is recorded as a
    // failure here, and the empty result then matches no expected message either.
    std::string ErrorOf(const std::string& code)
    {
        try
        {
            state.DoString(code, "=test");
        }
        catch (const lua::LuaException& e)
        {
            return e.what();
        }
        ADD_FAILURE() << "no error from: " << code;
        return {};
    }

    lua::LuaState state;
};

TEST_F(PathApiTest, ScriptsPlaceEntitiesAndReadTheGridAndThePath)
{
    // The first nine numbers are the cells of the 3 by 3 map, -1 for empty, and the rest is the
    // path from goal to start. Cells count from one as x * 3 + y + 1, so (1, 0) is cell 4 and (2,
    // 1) is cell 8. ChangeETPos sends entity 3 to cell 8 and gives entity 1 its old cell 4.
    EXPECT_EQ(Run(R"(
        local V = Engine.Vector2
        local a = AStar.New()
        a:SetData(V.New(0, 0), V.New(2, 2), V.New(3, 3), 0)
        local ids = { a:AddET(), a:AddET(), a:AddET() }
        local out = { table.concat(ids, ","), table.concat(a:GetETPos(), ",") }
        -- Plain tables with x and y serve as positions too.
        a:SetETPos(3, { x = 1, y = 0 })
        a:ChangeETPos(3, 1, { x = 2, y = 1 })
        out[#out + 1] = table.concat(a:GetETPos(), ",")
        return table.concat(out, " | "))"),
              "1,2,3 | -1,3,-1,-1,-1,-1,-1,-1,-1,9,5,1 | -1,2,-1,1,-1,-1,-1,3,-1,9,5,1");
}

TEST_F(PathApiTest, TheSharedInstanceIsTheNativeOne)
{
    // Data set natively must show up in the script: three empty cells, then the path 3, 2, 1 back
    // from (2, 0).
    AStar::getInstance().SetData({0, 0}, {2, 0}, {3, 1}, 0);
    EXPECT_EQ(Run("local a = AStar.getInstance() return tostring(rawequal(a, AStar.getInstance())) .. ' ' .. "
                  "table.concat(a:GetETPos(), ',')"),
              "true -1,-1,-1,3,2,1");
    EXPECT_EQ(Run("return tostring(AStar.getInstance().CheckAStart) .. tostring(AStar.getInstance().RemoveET)"),
              "nilnil")
        << "the search and removal stay native";
}

TEST_F(PathApiTest, BadArgumentsAreScriptErrors)
{
    // The variable a is global on purpose, as the chunks below go on using it.
    state.DoString("a = AStar.New() a:SetData({x = 0, y = 0}, {x = 2, y = 2}, {x = 3, y = 3}, 0) a:AddET()");
    struct Case
    {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"a:SetData({x = 0/0, y = 0}, {x = 1, y = 1}, {x = 3, y = 3}, 0)", "finite"},
        {"a:SetData({x = 0, y = 0}, {x = 1, y = 1}, {x = 1/0, y = 3}, 0)", "finite"},
        {"a:SetData({x = 0, y = 0}, {x = 1, y = 1}, {x = 300, y = 3}, 0)", "0 to 256"},
        {"a:SetData({x = 0, y = 0}, {x = 1, y = 1}, {x = -1, y = 3}, 0)", "0 to 256"},
        {"a:SetETPos(1, {x = 0, y = -1/0})", "finite"},
        {"a:ChangeETPos(1, 99, {x = 1, y = 1})", "no entity with id 99"},
        {"a:SetData({x = 0}, {x = 1, y = 1}, {x = 3, y = 3}, 0)", "SetData"},
        {"a:SetETPos('one', {x = 0, y = 0})", "SetETPos"},
        {"a:SetData({x = 0, y = 0}, {x = 1, y = 1}, {x = 3, y = 3}, 2^40)", "SetData"},
    };
    // The streamed text is evaluated only when the check fails, so a passing case runs its chunk
    // once.
    for (const Case& c : cases)
        EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << c.code << ": " << ErrorOf(c.code);
    // Nothing changed: the map and the entity are as they were.
    EXPECT_EQ(Run("return table.concat(a:GetETPos(), ',')"), "-1,1,-1,-1,-1,-1,-1,-1,-1,9,5,1");
    // Unknown ids are ignored where the native side ignores them.
    EXPECT_EQ(Run("a:SetETPos(42, {x = 1, y = 1}) return 'ok'"), "ok");
}
} // namespace
} // namespace hk
