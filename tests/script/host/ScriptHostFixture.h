#pragma once
// The script host over a fresh scene and a fresh Lua state: scripts are plain files of the
// editor mode's Lua source folder inside a temporary package folder.

#include "app/AppConst.h"
#include "engine/core/Application.h"
#include "engine/core/Runtime.h"
#include "script/LuaFileUtils.h"
#include "script/LuaLooper.h"
#include "script/LuaManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace hk::test
{
class ScriptHostTest : public ::testing::Test
{
protected:
    ScriptHostTest()
    {
        engine::Runtime::Reset();
        engine::Application::SetPaths(dir.str(), dir.str() + "/StreamingAssets", dir.str() + "/data");
        engine::Application::SetPlatform(engine::RuntimePlatform::Editor);
        LuaFileUtils::ResetForTests();
        AppConst::UseFileList = true;
        AppConst::LuaFileListName = "LuaFileList.lua";
        LuaManager::SetRegistrar({});
        LuaManager::ResetForTests();
        LuaLooper::GetInstance().Destroy();
    }
    ~ScriptHostTest() override
    {
        LuaManager::ResetForTests();
        LuaManager::SetRegistrar({});
        engine::Runtime::Reset();
    }

    // A plain script file of the Lua source folder.
    void Script(const std::string& name, const std::string& code)
    {
        WriteFile(dir.path() / "Hearthkit" / "Lua" / name, code);
    }
    // A script that appends its name to the global list Loaded.
    void Recording(const std::string& name)
    {
        Script(name + ".lua", "Loaded = Loaded or {} Loaded[#Loaded + 1] = '" + name + "'");
    }
    LuaManager& Host() { return LuaManager::GetInstance(); }
    lua::LuaState& State() { return *Host().lua; }
    template <class T> T Eval(const std::string& code)
    {
        std::vector<lua::LuaValue> results = State().DoString(code, "=test");
        lua::LuaValue first = results.empty() ? lua::LuaValue() : results.front();
        lua_State* L = State().L();
        first.Push(L);
        T out = lua::detail::Take<T>(L, -1, "the result");
        lua_pop(L, 1);
        return out;
    }
    double LoadedCount() { return Eval<double>("return Loaded and #Loaded or 0"); }

    TempDir dir;
    LogCapture log;
};
} // namespace hk::test
