// Function and table references: look-up by dotted name with the per-name cache, calls in
// both directions of values, and the release of references through the collect operation.

#include "LuaTestSupport.h"

#include <thread>

namespace hk::test
{
namespace
{
using lua::LuaFunction;
using lua::LuaTable;
using lua::LuaValue;

class LuaRefsTest : public LuaTest
{
protected:
    LuaRefsTest()
    {
        Run(R"(
            Main = { Init = function() initialised = true end }
            Calc = { Ops = { add = function(a, b) return a + b end } }
            Calc.notAFunction = 5
            function Calc.boom(x) error("bad input " .. tostring(x)) end
            function Calc.many() return 1, nil, "three", { 4 } end
            function Calc.text() return "not a number" end)");
    }
};

TEST_F(LuaRefsTest, LooksFunctionsUpByDottedNameOnce)
{
    const LuaFunction* init = lua.GetFunction("Main.Init");
    ASSERT_NE(init, nullptr);
    // The same address twice shows that the second look-up gives back the cached reference and
    // does not make a new one.
    EXPECT_EQ(lua.GetFunction("Main.Init"), init);
    EXPECT_NE(lua.GetFunction("Calc.Ops.add"), nullptr);
    // The names come back sorted: Main.Init was looked up first but is listed second, and once
    // despite two look-ups.
    EXPECT_EQ(lua.CachedFunctionNames(), (std::vector<std::string>{"Calc.Ops.add", "Main.Init"}));
    init->Call();
    EXPECT_TRUE(Eval<bool>("return initialised"));
}

TEST_F(LuaRefsTest, MissesAreNotCached)
{
    // In turn: a missing field, a missing table, a value that is no function, a step into a
    // number, an empty name and an empty last part. Each gives null without an error.
    for (const char* name : {"Main.Start", "Nope.Init", "Calc.notAFunction", "Calc.notAFunction.x", "", "Main."})
        EXPECT_EQ(lua.GetFunction(name), nullptr) << name;
    EXPECT_TRUE(lua.CachedFunctionNames().empty());
    Run("function Main.Start() end");
    // Had the earlier miss on this name been remembered, the function defined since would stay
    // hidden.
    EXPECT_NE(lua.GetFunction("Main.Start"), nullptr);
}

TEST_F(LuaRefsTest, ALookUpThatFailsIsAMissAndIsLogged)
{
    // The look-up follows metamethods, so script code can run and raise inside it. GetFunction
    // turns that error into a null result and a log entry and leaves the stack balanced.
    Run("Broken = setmetatable({}, { __index = function() error('no way') end })");
    EXPECT_EQ(lua.GetFunction("Broken.Init"), nullptr);
    EXPECT_TRUE(log.Contains("Lua look-up of Broken.Init failed"));
    EXPECT_EQ(lua_gettop(L()), 0);
}

// Code run by the host reaches callers at once; a function redefined by running code reaches
// the looked-up path at once and the hot call path after the next refresh.
TEST_F(LuaRefsTest, RedefinedFunctionsAreCalledInTheirNewForm)
{
    EXPECT_EQ(lua.CallFunction<double>("Calc.Ops.add", 2, 3), 5.0);
    Run("Calc.Ops.add = function(a, b) return a * b end");
    // Run comes from the host, so the by-name call sees the new function without a refresh: 2 * 3
    // is 6, where the old one gave 5.
    EXPECT_EQ(lua.CallFunction<double>("Calc.Ops.add", 2, 3), 6.0);

    Run("function Calc.Redefine() Calc.Ops.add = function(a, b) return a - b end end");
    // Redefine has only been defined so far, not called, so add still multiplies.
    EXPECT_EQ(lua.CallFunction<double>("Calc.Ops.add", 2, 3), 6.0);
    ASSERT_TRUE(lua.CallFunction("Calc.Redefine"));
    // GetFunction checks the path again and finds the subtraction: 2 - 3 is -1. CallFunction is
    // not asked here, since it may still hold the former function at this point.
    EXPECT_EQ(lua.GetFunction("Calc.Ops.add")->Call<double>(2, 3), -1.0);
    Run("function Calc.Redefine() Calc.Ops.add = function(a, b) return a / b end end");
    EXPECT_EQ(lua.CallFunction<double>("Calc.Ops.add", 3, 2), 1.0);
    ASSERT_TRUE(lua.CallFunction("Calc.Redefine"));
    // The redefinition came from running code, so the by-name call needs this refresh before it
    // divides: 3 / 2 is 1.5, where the former subtraction gave 1.
    lua.RefreshFunctions();
    EXPECT_EQ(lua.CallFunction<double>("Calc.Ops.add", 3, 2), 1.5);
    // A function removed is a miss.
    ASSERT_TRUE(lua.CallFunction<double>("Calc.Ops.add", 3, 2));
    // The global is removed through the plain C API, without any script run by the host.
    // GetFunction must notice by itself that the cached path no longer leads to a function.
    lua_pushnil(L());
    lua_setglobal(L(), "Calc");
    EXPECT_EQ(lua.GetFunction("Calc.Ops.add"), nullptr);
}

TEST_F(LuaRefsTest, ANameIsFoundByItsTextNotItsBuffer)
{
    std::string defs = "function Calc.Ops.sub(a, b) return a - b end function Calc.Ops.mul(a, b) return a * b end ";
    for (int i = 0; i < 40; ++i)
        defs += "Calc.Ops.f" + std::to_string(i) + " = function() return " + std::to_string(i) + " end ";
    Run(defs);
    std::string name = "Calc.Ops.add";
    EXPECT_EQ(lua.CallFunction<double>(name, 6, 3), 9.0);
    // The replacement has the same length, so the characters change in place at the same address.
    // A cache that compared addresses would call add again and give 9 where 3 is expected.
    name.replace(name.size() - 3, 3, "sub"); // the same buffer, another name
    EXPECT_EQ(lua.CallFunction<double>(name, 6, 3), 3.0);
    EXPECT_EQ(lua.CallFunction<double>("Calc.Ops.add", 6, 3), 9.0);
    // Enough names to grow the table while it is in use.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(lua.CallFunction<int>("Calc.Ops.f" + std::to_string(i)), i);
    EXPECT_EQ(lua.CallFunction<double>("Calc.Ops.mul", 6, 3), 18.0);
    // add, sub and mul together with f0 to f39 make 43; calling by name fills the same cache as
    // GetFunction, and repeated calls add nothing.
    EXPECT_EQ(lua.CachedFunctionNames().size(), 43u);
}

TEST_F(LuaRefsTest, CallFunctionByName)
{
    EXPECT_EQ(lua.CallFunction<double>("Calc.Ops.add", 1.5, 2), 3.5);
    // With a result type, a missing function gives an empty optional; without one, the call
    // returns false. Neither throws, so a caller can tell a missing function from one that failed.
    EXPECT_FALSE(lua.CallFunction<double>("Calc.Ops.sub", 1, 2).has_value());
    EXPECT_TRUE(lua.CallFunction("Main.Init"));
    EXPECT_FALSE(lua.CallFunction("Main.Missing"));
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaRefsTest, LuaErrorsThrowWithTheTraceback)
{
    try
    {
        lua.CallFunction("Calc.boom", 7);
        // FAIL records the failure and returns from the test, so the catch block below sees only
        // what the call threw.
        FAIL() << "no exception";
    }
    catch (const lua::LuaException& e)
    {
        const std::string what = e.what();
        EXPECT_NE(what.find("test:5: bad input 7"), std::string::npos) << what;
        EXPECT_NE(what.find("stack traceback:"), std::string::npos) << what;
        EXPECT_NE(what.find("test:5: in function"), std::string::npos) << what;
        // The error was raised by Lua code, so there is no native exception for the LuaException
        // to carry.
        EXPECT_FALSE(e.inner());
    }
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaRefsTest, AResultOfTheWrongTypeThrows)
{
    // The call itself succeeds and only the conversion of its result fails. The result must still
    // leave the stack, as the check at the end shows; the same function read as a string works.
    EXPECT_THROW(lua.CallFunction<int>("Calc.text"), lua::LuaException);
    EXPECT_EQ(lua.CallFunction<std::string>("Calc.text"), "not a number");
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaRefsTest, CallsWithArraysOfValues)
{
    const LuaFunction* many = lua.GetFunction("Calc.many");
    ASSERT_NE(many, nullptr);
    std::vector<LuaValue> results = many->CallValues({});
    // The nil in the middle keeps its place and is counted; stopping at the first nil would give
    // one result instead of four.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].Number(), 1.0);
    EXPECT_TRUE(results[1].IsNil());
    EXPECT_EQ(results[2].String(), "three");
    // Tables keep Lua's numbering, so the first element of { 4 } is at key 1.
    EXPECT_EQ(results[3].Table().Get<int>(1), 4);

    const std::vector<LuaValue> args = {LuaValue(20), LuaValue(22)};
    std::vector<LuaValue> sum = lua.GetFunction("Calc.Ops.add")->CallValues(args);
    ASSERT_EQ(sum.size(), 1u);
    EXPECT_EQ(sum[0].Number(), 42.0);
    EXPECT_EQ(lua_gettop(L()), 0);
}

// Lua promises a C caller only a small number of free stack slots (LUA_MINSTACK), so both the
// arguments and the results here need the stack to be grown explicitly.
TEST_F(LuaRefsTest, ArraysOfValuesMayBeLongerThanTheGuaranteedStack)
{
    // Returns the number of arguments and the last one. With 1 to 500 passed, select(500, ...)
    // leaves just the value 500, so both results are 500 only if no argument was lost or moved.
    Run("function Calc.count(...) return select('#', ...), select(select('#', ...), ...) end");
    Run("function Calc.spread(n) local t = {} for i = 1, n do t[i] = i end return unpack(t) end");
    std::vector<LuaValue> args;
    for (int i = 1; i <= 500; ++i)
        args.emplace_back(i);
    std::vector<LuaValue> counted = lua.GetFunction("Calc.count")->CallValues(args);
    ASSERT_EQ(counted.size(), 2u);
    EXPECT_EQ(counted[0].Number(), 500.0);
    EXPECT_EQ(counted[1].Number(), 500.0);

    // One argument whose value is 300, not 300 arguments; this half of the test is about many
    // results.
    const LuaValue n[] = {300};
    std::vector<LuaValue> spread = lua.GetFunction("Calc.spread")->CallValues(n);
    ASSERT_EQ(spread.size(), 300u);
    EXPECT_EQ(spread.front().Number(), 1.0);
    EXPECT_EQ(spread.back().Number(), 300.0);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaRefsTest, AnArrayBeyondLuasStackLimitIsRefused)
{
    // The parentheses make a vector of LUAI_MAXCSTACK copies of 1. That many arguments and the
    // function itself cannot fit under Lua's limit, so the call has to be refused with an
    // exception.
    const std::vector<LuaValue> args(LUAI_MAXCSTACK, LuaValue(1));
    try
    {
        lua.GetFunction("Calc.Ops.add")->CallValues(args);
        FAIL() << "no exception";
    }
    catch (const lua::LuaException& e)
    {
        EXPECT_NE(std::string(e.what()).find("too many arguments"), std::string::npos) << e.what();
    }
    EXPECT_EQ(lua_gettop(L()), 0);
    const LuaValue two[] = {1, 2};
    // The refusal leaves the state usable: the next call still gives 1 + 2 = 3.
    EXPECT_EQ(lua.GetFunction("Calc.Ops.add")->CallValues(two).at(0).Number(), 3.0);
}

TEST_F(LuaRefsTest, ArrayCallsLeaveTheStackAsTheyFoundIt)
{
    lua_pushinteger(L(), 11); // a caller's own value stays below the call
    lua::LuaState other;
    other.DoString("function f() end");
    // The second value belongs to the other state and cannot be pushed here. The failure can thus
    // come when the function and the first argument are already on the stack, and these must be
    // taken off again without touching the caller's 11.
    const LuaValue foreign[] = {1, LuaValue(lua::LuaRef(*other.GetFunction("f")))};
    EXPECT_THROW(lua.GetFunction("Calc.Ops.add")->CallValues(foreign), lua::LuaException);
    EXPECT_EQ(lua_gettop(L()), 1);
    const LuaValue seven[] = {7};
    // The second way to fail: the arguments go through and the Lua function itself raises. What
    // the call placed on the stack must go here too.
    EXPECT_THROW(lua.GetFunction("Calc.boom")->CallValues(seven), lua::LuaException);
    EXPECT_EQ(lua_gettop(L()), 1);
    EXPECT_EQ(lua.GetFunction("Calc.many")->CallValues({}).size(), 4u);
    EXPECT_EQ(lua_gettop(L()), 1);
    EXPECT_EQ(lua_tointeger(L(), 1), 11);
    lua_settop(L(), 0);
}

TEST_F(LuaRefsTest, ValuesKeepTheirTypes)
{
    struct Case
    {
        const char* code;
        int type;
    };
    const Case cases[] = {
        {"return nil", LUA_TNIL},
        {"return true", LUA_TBOOLEAN},
        {"return 1.5", LUA_TNUMBER},
        {"return 'x'", LUA_TSTRING},
        {"return {}", LUA_TTABLE},
        {"return print", LUA_TFUNCTION},
        {"return coroutine.create(function() end)", LUA_TTHREAD},
    };
    for (const Case& c : cases)
    {
        // Each value goes from Lua to a LuaValue and back onto the stack, and must have the same
        // type at both ends, including the kinds C++ has no plain type for, such as threads.
        std::vector<LuaValue> v = lua.DoString(c.code);
        ASSERT_EQ(v.size(), 1u) << c.code;
        EXPECT_EQ(v[0].type(), c.type) << c.code;
        v[0].Push(L());
        EXPECT_EQ(lua_type(L(), -1), c.type) << c.code;
        lua_pop(L(), 1);
    }
    // Truth follows Lua and not C++: 0 counts as true, and only false and nil do not.
    EXPECT_TRUE(LuaValue(0).IsTrue());
    EXPECT_FALSE(LuaValue(false).IsTrue());
    EXPECT_FALSE(LuaValue().IsTrue());
    // The typed readers throw on a value of another type instead of returning a default.
    EXPECT_THROW(LuaValue("x").Number(), lua::LuaException);
    EXPECT_THROW(LuaValue(1).Table(), lua::LuaException);
}

TEST_F(LuaRefsTest, TablesAreReadAndWrittenRaw)
{
    LuaTable t = lua.CreateTable(0, 2);
    // The string "1" and the number 1 are different keys. The nested table at "1" must survive the
    // writes to 1 and 2 below and is not counted in the length.
    t.Set("1", lua.CreateTable());
    // Get returns a reference to the same Lua table, not a copy, so a write through this temporary
    // is seen when the table is read again below.
    t.Get<LuaTable>("1").Set("name", "hero");
    t.Set(1, 10);
    t.Set(2, 20);
    EXPECT_EQ(t.Length(), 2u);
    EXPECT_EQ(t.Get<LuaTable>("1").Get<std::string>("name"), "hero");
    // A missing key can be read as an empty optional or as a nil value; asking for a plain int
    // where a table is stored throws.
    EXPECT_EQ(t.Get<std::optional<int>>("missing"), std::nullopt);
    EXPECT_TRUE(t.Get("missing").IsNil());
    EXPECT_THROW(t.Get<int>("1"), lua::LuaException);
    // Lua accepts neither nil nor NaN as a table key. Both are reported as a LuaException.
    EXPECT_THROW(t.Set(LuaValue(), 1), lua::LuaException);
    EXPECT_THROW(t.Set(std::nan(""), 1), lua::LuaException);

    lua_State* state = L();
    t.Push(state);
    lua_setglobal(state, "fromNative");
    // The elements 10 and 20 and the length 2 add up to 32.
    EXPECT_EQ(Eval<int>("return fromNative[1] + fromNative[2] + #fromNative"), 32);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaRefsTest, ATableAtAStackPosition)
{
    Run("t = { 5 }");
    lua_getglobal(L(), "t");
    lua_pushinteger(L(), 3);
    // The stack holds the table at 1 and a number at 2. Position 3 lies above the top, and there
    // FromStack gives an empty reference, while a value that is no table throws.
    EXPECT_EQ(LuaTable::FromStack(L(), 1).Get<int>(1), 5);
    EXPECT_THROW(LuaTable::FromStack(L(), 2), lua::LuaException);
    EXPECT_TRUE(LuaTable::FromStack(L(), 3).IsEmpty());
    lua_settop(L(), 0);
}

TEST_F(LuaRefsTest, ReleasedReferencesAreDroppedByCollect)
{
    // The table has weak values, so watch[1] does not keep its entry alive and turns nil once
    // nothing else refers to it. That makes the collection visible to the test.
    Run("watch = setmetatable({}, { __mode = 'v' })");
    LuaTable table = lua.CreateTable();
    LuaTable copy = table;
    table.Push(L());
    lua_getglobal(L(), "watch");
    // The stack holds the table with watch above it; the insert swaps them, so that rawseti can
    // take the table from the top and store it in watch at key 1.
    lua_insert(L(), -2);
    lua_rawseti(L(), -2, 1);
    lua_pop(L(), 1);

    table.Reset();
    EXPECT_EQ(lua.Collect(), 0); // a copy still holds the slot
    copy.Reset();
    lua.FullGC();
    EXPECT_TRUE(Eval<bool>("return watch[1] ~= nil")) << "released but not yet collected";
    // Releasing the last copy only marks the reference. Collect is what frees its slot and returns
    // how many it freed, so the full collection before it could not reclaim the table, and the one
    // after it does.
    EXPECT_EQ(lua.Collect(), 1);
    lua.FullGC();
    EXPECT_TRUE(Eval<bool>("return watch[1] == nil"));
    EXPECT_EQ(lua.Collect(), 0);
}

TEST_F(LuaRefsTest, ReferencesMayBeReleasedOnAnyThread)
{
    LuaTable table = lua.CreateTable();
    // The move leaves the worker with the only reference. It is released there, but the Lua side
    // waits for Collect on this thread, which then reports one.
    std::thread worker([held = std::move(table)]() mutable { held.Reset(); });
    worker.join();
    EXPECT_EQ(lua.Collect(), 1);
}

TEST_F(LuaRefsTest, ReferencesOutliveTheirState)
{
    // A copy of the cached reference, so that the test holds one of its own when the state is
    // closed.
    LuaFunction add = *lua.GetFunction("Calc.Ops.add");
    LuaTable table = lua.CreateTable();
    lua.Close();
    // Closing a second time must do nothing.
    lua.Close();
    EXPECT_FALSE(lua.IsOpen());
    EXPECT_THROW(add.Call<double>(1, 2), lua::LuaException);
    EXPECT_THROW(table.Length(), lua::LuaException);
    EXPECT_THROW(lua.DoString("return 1"), lua::LuaException);
    // On a closed state the look-up throws; null is kept for a name that is not found in an open
    // one.
    EXPECT_THROW(lua.GetFunction("Calc.Ops.add"), lua::LuaException);
}

TEST_F(LuaRefsTest, AReferenceBelongsToItsState)
{
    lua::LuaState other;
    LuaTable table = lua.CreateTable();
    // A reference means something only in the state that made it. The check comes before anything
    // is pushed, so the other state's stack stays empty.
    EXPECT_THROW(table.Push(other.L()), lua::LuaException);
    EXPECT_EQ(lua_gettop(other.L()), 0);
}
} // namespace
} // namespace hk::test
