/*
 * Turns calls from Lua into work on the state's PbSchema and on the codec, and fills the two
 * module tables. A call checks its arguments, fetches the schema with SchemaOf, looks the type up
 * by name and returns the number of results it left on the Lua stack. Both modules share one body
 * for encoding and one for decoding, and differ there in the prefix of their error texts and in
 * whether decoded tables get defaults. Failures are thrown as PbError, and the functions are
 * registered through Guarded, which stands between those exceptions and Lua. A type must be loaded
 * before its name can be found.
 */
#include "script/modules/PbModules.h"

#include "script/modules/GuardedCall.h"
#include "script/modules/PbCodec.h"
#include "script/modules/PbSchema.h"

#include <cmath>
#include <google/protobuf/descriptor.h>
#include <iterator>
#include <new>

namespace hk::pb
{
namespace
{
using luamods::Guarded;
// The span views the Lua string in place, so it may be used only while the argument stays on the
// stack.
std::span<const std::uint8_t> CheckBytes(lua_State* L, int arg)
{
    std::size_t size = 0;
    const char* bytes = luaL_checklstring(L, arg, &size);
    return {reinterpret_cast<const std::uint8_t*>(bytes), size};
}

std::string_view CheckName(lua_State* L, int arg)
{
    std::size_t size = 0;
    const char* name = luaL_checklstring(L, arg, &size);
    return {name, size};
}

int Load(lua_State* L)
{
    const std::span<const std::uint8_t> bytes = CheckBytes(L, 1);
    try
    {
        SchemaOf(L).Load(bytes);
    }
    catch (const PbError& e)
    {
        throw PbError(std::string("cannot load the protocol-buffer types: ") + e.what());
    }
    lua_pushboolean(L, 1);
    return 1;
}

int EncodeWith(lua_State* L, const char* operation)
{
    const std::string_view name = CheckName(L, 1);
    // Only an absent argument is stopped here; an explicit nil or another wrong type is left for
    // Encode to judge.
    luaL_checkany(L, 2);
    PbSchema& schema = SchemaOf(L);
    try
    {
        const MessageInfo& m = schema.CheckedMessage(L, name);
        // From here until the scope ends, by return or by throw, Clear refuses to run. Otherwise a
        // finalizer calling pb.clear in mid-encode would free the layout that m refers to.
        const PbSchema::Use use(schema);
        Encode(L, m, 2);
    }
    catch (const PbError& e)
    {
        // The prefix tells the script which call failed, as in "pb.encode: unknown message type
        // 'a.B'".
        throw PbError(std::string(operation) + ": " + e.what());
    }
    return 1;
}

// nil decodes as no bytes: the message with every field missing.
int DecodeWith(lua_State* L, const char* operation, bool defaults)
{
    const std::string_view name = CheckName(L, 1);
    const std::span<const std::uint8_t> bytes =
        lua_isnoneornil(L, 2) ? std::span<const std::uint8_t>() : CheckBytes(L, 2);
    PbSchema& schema = SchemaOf(L);
    try
    {
        const MessageInfo& m = schema.CheckedMessage(L, name);
        const PbSchema::Use use(schema);
        Decode(L, schema, m, bytes, defaults);
    }
    catch (const PbError& e)
    {
        throw PbError(std::string(operation) + ": " + e.what());
    }
    return 1;
}

int PbEncode(lua_State* L)
{
    return EncodeWith(L, "pb.encode");
}

int PbDecode(lua_State* L)
{
    return DecodeWith(L, "pb.decode", true);
}

int CEncode(lua_State* L)
{
    return EncodeWith(L, "protobuf.c.encode");
}

int CDecode(lua_State* L)
{
    return DecodeWith(L, "protobuf.c.decode", false);
}

// pb.enum(type, name) -> number; pb.enum(type, number) -> name; nil when the type has no such
// value. An unknown enum type is an error.
int Enum(lua_State* L)
{
    const std::string_view name = CheckName(L, 1);
    const google::protobuf::EnumDescriptor* type = SchemaOf(L).Enum(name);
    if (!type)
        throw PbError("pb.enum: unknown enum type '" + std::string(name) + "'");
    // The type is tested with lua_type because lua_isnumber would also accept a string such as
    // "12", which here must be looked up as a name.
    if (lua_type(L, 2) == LUA_TNUMBER)
    {
        const lua_Number n = lua_tonumber(L, 2);
        // The range is tested before the cast, since converting a double that does not fit an int
        // is undefined. 1.5 fails the first test and 3e9 the second; both give no value, as an
        // unknown number does.
        const google::protobuf::EnumValueDescriptor* value =
            n == std::floor(n) && std::fabs(n) < 2147483648.0 ? type->FindValueByNumber(static_cast<int>(n)) : nullptr;
        if (!value)
            return 0;
        lua_pushlstring(L, value->name().data(), value->name().size());
        return 1;
    }
    const google::protobuf::EnumValueDescriptor* value = type->FindValueByName(luaL_checkstring(L, 2));
    if (!value)
        return 0;
    lua_pushnumber(L, value->number());
    return 1;
}

// A new table of the fields' defaults (scalars and enums; messages and repeated fields have none).
int Defaults(lua_State* L)
{
    const std::string_view name = CheckName(L, 1);
    PbSchema& schema = SchemaOf(L);
    const MessageInfo* m = schema.Message(L, name);
    if (!m)
        throw PbError("pb.defaults: unknown message type '" + std::string(name) + "'");
    // The metatable pushed here is cached and shared by decoded messages of the type, so its
    // __index table is copied and a script may change the result freely.
    schema.PushDefaults(L, *m);
    lua_getfield(L, -1, "__index");
    lua_newtable(L);
    lua_pushnil(L);
    // Each round copies the key and moves the copy below the value, so that rawset takes that pair
    // and the original key stays on top for the next lua_next.
    while (lua_next(L, -3))
    {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    return 1;
}

// pb.type(name) -> full name, simple name, "message" or "enum"; nothing when unknown.
int Type(lua_State* L)
{
    const std::string_view name = CheckName(L, 1);
    PbSchema& schema = SchemaOf(L);
    // Looking up a message builds its layout on first use; an enum needs none and is read straight
    // from its descriptor.
    if (const MessageInfo* m = schema.Message(L, name))
    {
        lua_pushlstring(L, m->fullName.data(), m->fullName.size());
        lua_pushstring(L, m->desc->name().c_str());
        lua_pushliteral(L, "message");
        return 3;
    }
    if (const google::protobuf::EnumDescriptor* e = schema.Enum(name))
    {
        lua_pushstring(L, e->full_name().c_str());
        lua_pushstring(L, e->name().c_str());
        lua_pushliteral(L, "enum");
        return 3;
    }
    return 0;
}

int Clear(lua_State* L)
{
    SchemaOf(L).Clear(L);
    return 0;
}

const luaL_Reg PB_FUNCTIONS[] = {
    {"load", &Guarded<&Load>},         {"encode", &Guarded<&PbEncode>},
    {"decode", &Guarded<&PbDecode>},   {"enum", &Guarded<&Enum>},
    {"defaults", &Guarded<&Defaults>}, {"type", &Guarded<&Type>},
    {"clear", &Guarded<&Clear>},       {nullptr, nullptr},
};

const luaL_Reg C_FUNCTIONS[] = {
    {"register", &Guarded<&Load>},
    {"encode", &Guarded<&CEncode>},
    {"decode", &Guarded<&CDecode>},
    {nullptr, nullptr},
};

int Open(lua_State* L, const luaL_Reg* functions, int count)
{
    lua_createtable(L, 0, count);
    // With a null library name, luaL_register fills the table on top of the stack and creates no
    // global.
    luaL_register(L, nullptr, functions);
    return 1;
}
} // namespace
} // namespace hk::pb

extern "C" int luaopen_pb(lua_State* L)
{
    // The closing null entry is not a function, so it is taken off the size hint: 8 entries make 7
    // slots.
    return hk::pb::Open(L, hk::pb::PB_FUNCTIONS, static_cast<int>(std::size(hk::pb::PB_FUNCTIONS)) - 1);
}

extern "C" int luaopen_protobuf_c(lua_State* L)
{
    return hk::pb::Open(L, hk::pb::C_FUNCTIONS, static_cast<int>(std::size(hk::pb::C_FUNCTIONS)) - 1);
}
