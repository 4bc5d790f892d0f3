#pragma once
// A fresh Lua state per test, scripts served from memory through the reader hook, and a
// capture of the engine log.

#include "script/binding/Binder.h"
#include "script/binding/LuaState.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace hk::test
{
class LuaTest : public ::testing::Test
{
protected:
    LuaTest()
    {
        lua.SetScriptReader(
            [this](const std::string& name)
            {
                reads.push_back(name);
                lua::ScriptFile file;
                if (auto it = scripts.find(name); it != scripts.end())
                    file.bytes = it->second;
                else
                    file.placesTried = "\n\tno file 'Lua/" + name + ".lua'";
                return file;
            });
    }

    lua_State* L() const { return lua.L(); }

    // Runs a chunk named "test" and returns its first result as a T.
    template <class T> T Eval(const std::string& code)
    {
        std::vector<lua::LuaValue> results = lua.DoString(code, "=test");
        lua::LuaValue first = results.empty() ? lua::LuaValue() : results.front();
        first.Push(L());
        T out = lua::detail::Take<T>(L(), -1, "the result");
        lua_pop(L(), 1);
        return out;
    }
    void Run(const std::string& code) { lua.DoString(code, "=test"); }
    // The message of the error `code` raises.
    std::string ErrorOf(const std::string& code)
    {
        try
        {
            Run(code);
        }
        catch (const lua::LuaException& e)
        {
            return e.what();
        }
        ADD_FAILURE() << "no error from: " << code;
        return {};
    }

    LogCapture log;
    lua::LuaState lua;
    std::map<std::string, std::string> scripts;
    std::vector<std::string> reads;
};
} // namespace hk::test
