// libFuzzer target for sproto.core, the Lua face of the codec: script-supplied bytes given to
// decode, unpack, newproto (a binary schema) and parse (schema text) must give a result or a
// Lua error, never a crash, and whatever decodes must encode again. The first input byte
// picks the record type.
//
// Built and run by `make fuzz` (clang, AddressSanitizer and UndefinedBehaviorSanitizer).

#include "FuzzSchema.h"
#include "LuaFuzzCall.h"
#include "script/modules/SprotoCore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// SCHEMA is set from the shared schema text before this runs.
const char* SETUP = R"(
local core = require 'sproto.core'
local sp = core.newproto(core.parse(SCHEMA))
-- Decimals are last: huge stored values do not survive the trip through a number.
local types = {}
for _, name in ipairs {'package', 'Item', 'Pair', 'Node', 'Dec'} do
    types[#types + 1] = assert(core.querytype(sp, name))
end
function Fuzz(pick, bytes)
    local decimal = pick % #types + 1 == #types
    local st = types[pick % #types + 1]
    local ok, value, used = pcall(core.decode, st, bytes)
    if ok then
        assert(used <= #bytes)
        if not decimal then
            core.decode(st, core.encode(st, value))
        end
    end
    local unpacked_ok, unpacked = pcall(core.unpack, bytes)
    if unpacked_ok then
        assert(#unpacked % 8 == 0)
        pcall(core.decode, st, unpacked)
    end
    local schema = core.newproto(bytes)
    if schema then
        core.deleteproto(schema)
    end
    pcall(core.parse, bytes)
end
)";

lua_State* Setup()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, &luaopen_sproto_core);
    lua_setfield(L, -2, "sproto.core");
    lua_pop(L, 2);
    lua_pushstring(L, hk::fuzz::SCHEMA);
    lua_setglobal(L, "SCHEMA");
    if (luaL_dostring(L, SETUP) != 0)
    {
        std::fprintf(stderr, "sproto_core_fuzz: %s\n", lua_tostring(L, -1));
        std::abort();
    }
    return L;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static lua_State* L = Setup();
    return hk::fuzz::CallFuzz(L, "sproto_core_fuzz", data, size);
}
