// libFuzzer target for the protocol-buffer modules pb and protobuf.c: bytes given to decode
// (as each message type) and to load/register (as a descriptor set) must give a result or a
// Lua error, never a crash; whatever decodes must encode again, and the encoding must be
// stable (encode, decode, encode gives the same bytes). The first input byte picks the type.
//
// Built and run by `make fuzz` (clang, AddressSanitizer and UndefinedBehaviorSanitizer).

#include "FuzzPbSchema.h"
#include "LuaFuzzCall.h"
#include "script/modules/PbModules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>
#include <iterator>
#include <string>

namespace
{
const char* SETUP = R"(
local pb, pbc, SCHEMA = require 'pb', require 'protobuf.c', ...
local types = {select(2, ...)}
assert(pb.load(SCHEMA))
function Fuzz(pick, bytes)
    local name = types[pick % #types + 1]
    local ok, value = pcall(pb.decode, name, bytes)
    if ok then
        local once = pb.encode(name, value)
        assert(pb.encode(name, pb.decode(name, once)) == once, 'the encoding is not stable')
    end
    ok, value = pcall(pbc.decode, name, bytes)
    if ok then
        pbc.encode(name, value)
    end
    if pcall(pb.load, bytes) then
        pb.clear()
        assert(pbc.register(SCHEMA))
    end
end
)";

lua_State* Setup()
{
    google::protobuf::FileDescriptorProto file;
    if (!google::protobuf::TextFormat::ParseFromString(hk::fuzz::PB_SCHEMA, &file))
        std::abort();
    google::protobuf::FileDescriptorSet set;
    *set.add_file() = file;
    const std::string schema = set.SerializeAsString();

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, &luaopen_pb);
    lua_setfield(L, -2, "pb");
    lua_pushcfunction(L, &luaopen_protobuf_c);
    lua_setfield(L, -2, "protobuf.c");
    lua_pop(L, 2);
    bool ready = luaL_loadstring(L, SETUP) == 0;
    if (ready)
    {
        lua_pushlstring(L, schema.data(), schema.size());
        for (const char* type : hk::fuzz::PB_TYPES)
            lua_pushstring(L, type);
        ready = lua_pcall(L, 1 + static_cast<int>(std::size(hk::fuzz::PB_TYPES)), 0, 0) == 0;
    }
    if (!ready)
    {
        std::fprintf(stderr, "pb_fuzz: %s\n", lua_tostring(L, -1));
        std::abort();
    }
    // The state owns the types (in LuaJIT's own memory, where the leak check cannot see them).
    static lua_State* s_state = L;
    std::atexit([] { lua_close(s_state); });
    return L;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static lua_State* L = Setup();
    return hk::fuzz::CallFuzz(L, "pb_fuzz", data, size);
}
