/*
 * Runs sproto.core functions on a bare Lua stack and moves test data between JSON, bytes and Lua
 * values. A call starts with PushCore, the arguments go on top of it, for instance through
 * PushJson, and PCall then runs it and leaves either results or nothing. LuaMatches compares a
 * result with the expected JSON and leaves the stack as it found it. PushJson and LuaMatches share
 * one convention: an object with the key $hex stands for a byte string.
 */
#include "SprotoLuaTest.h"

#include "script/modules/SprotoCore.h"

#include <fmt/format.h>

namespace hk::test
{
// The global core is set here, so constructors of derived fixtures can already use it in their own
// scripts.
SprotoLuaTest::SprotoLuaTest()
{
    lua.OpenCModule("sproto.core", &luaopen_sproto_core);
    Run("core = require 'sproto.core'");
}

// Removing the module table from under the function leaves just the function, which is where
// lua_pcall expects it below the arguments.
void SprotoLuaTest::PushCore(const char* fn)
{
    lua_getglobal(L(), "core");
    lua_getfield(L(), -1, fn);
    lua_remove(L(), -2);
}

std::string SprotoLuaTest::PCall(int nargs, int nresults)
{
    if (lua_pcall(L(), nargs, nresults, 0) == 0)
        return {};
    // A failed lua_pcall has replaced the function and its arguments with one error value, popped
    // below. An error value without a text form, and an empty message, get a placeholder, because
    // "" means success to the caller.
    std::string message = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "(no message)";
    lua_pop(L(), 1);
    return message.empty() ? "(empty message)" : message;
}

std::string SprotoLuaTest::ToBytes(int index) const
{
    // The size comes from Lua rather than from a terminator, so bytes after a zero are kept. A
    // value that is neither string nor number gives an empty result.
    std::size_t size = 0;
    const char* bytes = lua_tolstring(L(), index, &size);
    return bytes ? std::string(bytes, size) : std::string();
}

// Two digits make one byte: "0aff" gives 10 and 255. An odd last digit is dropped, and stoi throws
// if a pair does not begin with a hex digit.
std::vector<std::uint8_t> HexBytes(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string HexOf(const std::string& bytes)
{
    std::string hex;
    // Taking each byte as unsigned keeps 0xff at "ff"; a signed char would format as a negative
    // number.
    for (unsigned char c : bytes)
        hex += fmt::format("{:02x}", c);
    return hex;
}

void PushJson(lua_State* L, const nlohmann::json& value)
{
    // This must come before the general object case, which would build a table with a field named
    // $hex.
    if (value.is_object() && value.contains("$hex"))
    {
        const std::vector<std::uint8_t> bytes = HexBytes(value["$hex"].get<std::string>());
        lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    else if (value.is_object())
    {
        lua_newtable(L);
        for (const auto& [key, v] : value.items())
        {
            // The recursive call leaves exactly one value on top, which lua_setfield then pops. A
            // JSON null stores nil, so its key is absent from the table.
            PushJson(L, v);
            lua_setfield(L, -2, key.c_str());
        }
    }
    else if (value.is_array())
    {
        lua_newtable(L);
        for (std::size_t i = 0; i < value.size(); ++i)
        {
            PushJson(L, value[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
    else if (value.is_boolean())
        lua_pushboolean(L, value.get<bool>());
    else if (value.is_number())
        lua_pushnumber(L, value.get<double>());
    else if (value.is_string())
    {
        const std::string& s = value.get_ref<const std::string&>();
        lua_pushlstring(L, s.data(), s.size());
    }
    else
        lua_pushnil(L);
}

::testing::AssertionResult LuaMatches(lua_State* L, int index, const nlohmann::json& expected, const std::string& path)
{
    // The pushes below would shift what a negative index refers to, so it is made absolute first:
    // with five values on the stack, -1 becomes 5.
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    auto fail = [&](const std::string& what)
    { return ::testing::AssertionFailure() << path << ": " << what << " (Lua " << luaL_typename(L, index) << ")"; };
    if (expected.is_object() && expected.contains("$hex"))
    {
        lua_pushvalue(L, index);
        PushJson(L, expected);
        // The type is checked on the value itself, and the raw comparison runs no metamethod. Both
        // copies are popped before fail reads the type at index.
        const bool same = lua_type(L, index) == LUA_TSTRING && lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        return same ? ::testing::AssertionSuccess() : fail("bytes differ");
    }
    if (expected.is_object() || expected.is_array())
    {
        if (lua_type(L, index) != LUA_TTABLE)
            return fail("a table expected");
        // Entries are counted first because the loop over the expected keys would not notice extra
        // ones in Lua. Popping only the value keeps the key that lua_next needs.
        std::size_t count = 0;
        lua_pushnil(L);
        while (lua_next(L, index))
        {
            ++count;
            lua_pop(L, 1);
        }
        if (count != expected.size())
            return fail(fmt::format("{} entries, {} expected", count, expected.size()));
        std::size_t i = 0;
        // For an array, items() gives the position as text from 0, so a path ending in .0 names
        // the element that Lua holds at 1.
        for (const auto& [key, v] : expected.items())
        {
            if (expected.is_array())
                lua_rawgeti(L, index, static_cast<int>(++i));
            else
                lua_getfield(L, index, key.c_str());
            ::testing::AssertionResult inner = LuaMatches(L, -1, v, path + "." + key);
            // Popped before the result is examined, so a mismatch deep inside still leaves the
            // stack balanced on every level.
            lua_pop(L, 1);
            if (!inner)
                return inner;
        }
        return ::testing::AssertionSuccess();
    }
    if (expected.is_number())
    {
        if (lua_type(L, index) != LUA_TNUMBER || lua_tonumber(L, index) != expected.get<double>())
            return fail(fmt::format("{} expected, got {}", expected.dump(),
                                    lua_tostring(L, index) ? lua_tostring(L, index) : "?"));
        return ::testing::AssertionSuccess();
    }
    if (expected.is_boolean())
    {
        if (lua_type(L, index) != LUA_TBOOLEAN || (lua_toboolean(L, index) != 0) != expected.get<bool>())
            return fail(expected.dump() + " expected");
        return ::testing::AssertionSuccess();
    }
    if (expected.is_string())
    {
        std::size_t size = 0;
        // lua_tolstring would turn a number into text, so the type is tested first and 5 does not
        // match "5".
        const char* s = lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, &size) : nullptr;
        if (!s || std::string(s, size) != expected.get<std::string>())
            return fail(expected.dump() + " expected");
        return ::testing::AssertionSuccess();
    }
    return lua_isnil(L, index) ? ::testing::AssertionSuccess() : fail("nil expected");
}
} // namespace hk::test
