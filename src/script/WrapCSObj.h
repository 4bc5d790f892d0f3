#pragma once
// A wrapper through which scripts read any property or field of a native object by name:
// Hearthkit.WrapCSObj(obj) makes one, wrapper.name reads it. The names are those the object's
// registered class (and its bases) offer as properties; other names read as nil.

#include "script/binding/LuaRef.h"
#include "script/binding/ObjectBox.h"

#include <string>

namespace hk
{
namespace lua
{
class LuaState;
}

class WrapCSObj
{
public:
    // `obj` must be a native object of the state; std::invalid_argument otherwise.
    explicit WrapCSObj(lua::LuaRef obj);

    // The wrapped object.
    lua::LuaRef obj;
    // Its most derived registered class, taken when the wrapper is made.
    const lua::detail::ClassInfo* type;

    // The property `name` of the object (names match case-sensitively), or nil.
    lua::LuaValue GetVarByName(const std::string& name) const;
};

// Registers Hearthkit.WrapCSObj with its "__call" and "__index" metamethods.
void RegisterWrapCSObj(lua::LuaState& state);
} // namespace hk
