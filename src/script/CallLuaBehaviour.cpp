/*
 * Builds the arguments for one Lua call at Start; an empty parameter list is left out, not passed
 * empty.
 */
#include "script/CallLuaBehaviour.h"

#include "engine/core/GameObject.h"
#include "script/LuaCall.h"

namespace hk
{
void CallLuaBehaviour::Start()
{
    std::vector<lua::LuaValue> args{LuaCall::Value(gameObject())};
    if (!pamamList.empty())
        args.push_back(LuaCall::Value(pamamList));
    LuaCall::CallFunc(luaFunName, args);
}
} // namespace hk
