#pragma once
// The script host with the whole script-visible API registered, and the components of the
// script host and the resources registered for scenes.

#include "res/ResRegistration.h"
#include "script/ScriptRegistration.h"
#include "script/api/ScriptApi.h"
#include "script/host/ScriptHostFixture.h"

namespace hk::test
{
class ScriptApiTest : public ScriptHostTest
{
protected:
    ScriptApiTest()
    {
        RegisterScriptComponents();
        RegisterResComponents();
        InstallScriptApi();
    }

    void Run(const std::string& code) { State().DoString(code, "=test"); }
    // The message of the Lua error `code` raises.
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
};
} // namespace hk::test
