#pragma once
// A Lua state with sproto.core opened (as the global `core`), JSON values pushed as Lua values
// following the vectors' conventions, and a deep comparison of a Lua value with a JSON value.

#include "script/binding/LuaTestSupport.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace hk::test
{
class SprotoLuaTest : public LuaTest
{
protected:
    SprotoLuaTest();

    // Pushes core[fn] and then the arguments' pushers' values; PCall runs it.
    void PushCore(const char* fn);
    // Calls the function below its nargs arguments; "" on success (results on the stack), else
    // the error message (nothing left on the stack).
    std::string PCall(int nargs, int nresults);
    std::string ToBytes(int index) const;
};

std::vector<std::uint8_t> HexBytes(const std::string& hex);
std::string HexOf(const std::string& bytes);
// Objects become tables, arrays 1-based tables, {"$hex": ...} byte strings.
void PushJson(lua_State* L, const nlohmann::json& value);
// Numbers compare as Lua numbers; an empty table matches an empty array or object.
::testing::AssertionResult LuaMatches(lua_State* L, int index, const nlohmann::json& expected,
                                      const std::string& path = "value");
} // namespace hk::test
