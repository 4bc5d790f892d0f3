#pragma once
// The field names of record types as Lua strings, made once per Lua state and type: looking a
// field up by a string Lua already holds skips hashing and interning its name on every use.
// The cache is a registry table keyed by type handle, dropped whenever a schema has been
// freed (a new type could take a freed one's address).

#include "net/sproto/SpType.h"
#include "script/binding/LuaApi.h"

namespace hk::sprotolua
{
class FieldNames
{
public:
    // Pushes the state's cache; it stays on the stack while this object is used.
    explicit FieldNames(lua_State* L);
    // Pushes the array of the type's field names, in the order of its OrderedFields.
    void Push(const SpType& type);

private:
    lua_State* m_L;
    int m_cache;
};
} // namespace hk::sprotolua
