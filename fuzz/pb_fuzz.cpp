// libFuzzer target for the protocol-buffer modules pb and protobuf.c: bytes given to decode
// (as each message type) and to load/register (as a descriptor set) must give a result or a
// Lua error, never a crash; whatever decodes must encode again, and the encoding must be
// stable (encode, decode, encode gives the same bytes). The first input byte picks the type.
//
// Built and run by `make fuzz` (clang, AddressSanitizer and UndefinedBehaviorSanitizer).

#include "script/modules/PbModules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>
#include <string>

namespace
{
const char* SCHEMA = R"(
name: "fuzz.proto" package: "fuzz" syntax: "proto3"
enum_type { name: "Kind" value { name: "NONE" number: 0 } value { name: "ONE" number: 1 } }
message_type {
  name: "Node"
  field { name: "i32" number: 1 type: TYPE_INT32 label: LABEL_OPTIONAL }
  field { name: "i64" number: 2 type: TYPE_INT64 label: LABEL_OPTIONAL }
  field { name: "u32" number: 3 type: TYPE_UINT32 label: LABEL_OPTIONAL }
  field { name: "u64" number: 4 type: TYPE_UINT64 label: LABEL_OPTIONAL }
  field { name: "s32" number: 5 type: TYPE_SINT32 label: LABEL_OPTIONAL }
  field { name: "s64" number: 6 type: TYPE_SINT64 label: LABEL_OPTIONAL }
  field { name: "f32" number: 7 type: TYPE_FIXED32 label: LABEL_OPTIONAL }
  field { name: "f64" number: 8 type: TYPE_FIXED64 label: LABEL_OPTIONAL }
  field { name: "sf32" number: 9 type: TYPE_SFIXED32 label: LABEL_OPTIONAL }
  field { name: "sf64" number: 10 type: TYPE_SFIXED64 label: LABEL_OPTIONAL }
  field { name: "fl" number: 11 type: TYPE_FLOAT label: LABEL_OPTIONAL }
  field { name: "db" number: 12 type: TYPE_DOUBLE label: LABEL_OPTIONAL }
  field { name: "b" number: 13 type: TYPE_BOOL label: LABEL_OPTIONAL }
  field { name: "s" number: 14 type: TYPE_STRING label: LABEL_OPTIONAL }
  field { name: "by" number: 15 type: TYPE_BYTES label: LABEL_OPTIONAL }
  field { name: "kind" number: 16 type: TYPE_ENUM type_name: ".fuzz.Kind" label: LABEL_OPTIONAL }
  field { name: "child" number: 17 type: TYPE_MESSAGE type_name: ".fuzz.Node" label: LABEL_OPTIONAL }
  field { name: "kids" number: 18 type: TYPE_MESSAGE type_name: ".fuzz.Node" label: LABEL_REPEATED }
  field { name: "ints" number: 19 type: TYPE_SINT64 label: LABEL_REPEATED }
  field { name: "names" number: 20 type: TYPE_STRING label: LABEL_REPEATED }
  field { name: "kinds" number: 21 type: TYPE_ENUM type_name: ".fuzz.Kind" label: LABEL_REPEATED }
  field { name: "byName" number: 22 type: TYPE_MESSAGE type_name: ".fuzz.Node.ByNameEntry" label: LABEL_REPEATED }
  field { name: "byId" number: 23 type: TYPE_MESSAGE type_name: ".fuzz.Node.ByIdEntry" label: LABEL_REPEATED }
  field { name: "a" number: 24 type: TYPE_INT32 label: LABEL_OPTIONAL oneof_index: 0 }
  field { name: "z" number: 25 type: TYPE_STRING label: LABEL_OPTIONAL oneof_index: 0 }
  field { name: "far" number: 5000 type: TYPE_DOUBLE label: LABEL_REPEATED }
  nested_type {
    name: "ByNameEntry" options { map_entry: true }
    field { name: "key" number: 1 type: TYPE_STRING label: LABEL_OPTIONAL }
    field { name: "value" number: 2 type: TYPE_INT32 label: LABEL_OPTIONAL }
  }
  nested_type {
    name: "ByIdEntry" options { map_entry: true }
    field { name: "key" number: 1 type: TYPE_INT32 label: LABEL_OPTIONAL }
    field { name: "value" number: 2 type: TYPE_MESSAGE type_name: ".fuzz.Node" label: LABEL_OPTIONAL }
  }
  oneof_decl { name: "pick" }
}
)";

const char* SETUP = R"(
local pb, pbc, SCHEMA = require 'pb', require 'protobuf.c', ...
assert(pb.load(SCHEMA))
local types = {'fuzz.Node', 'fuzz.Node.ByIdEntry'}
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
    if (!google::protobuf::TextFormat::ParseFromString(SCHEMA, &file))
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
    if (luaL_loadstring(L, SETUP) != 0 || (lua_pushlstring(L, schema.data(), schema.size()), lua_pcall(L, 1, 0, 0)))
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
    if (size == 0)
        return 0;
    lua_getglobal(L, "Fuzz");
    lua_pushinteger(L, data[0]);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    if (lua_pcall(L, 2, 0, 0) != 0)
    {
        std::fprintf(stderr, "pb_fuzz: %s\n", lua_tostring(L, -1));
        __builtin_trap();
    }
    return 0;
}
