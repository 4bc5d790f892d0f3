/*
 * Backs each sproto.core function: arguments are read from the Lua stack, handles are resolved
 * through SprotoHandles, the codec does the work and the result is pushed back. A script first
 * gets a schema from newproto or loadproto, then type handles from querytype or protocol, and
 * passes those to encode, decode or default. Pack and unpack work on plain bytes and need no
 * schema. Encode, pack and unpack share one buffer per thread, while encode and decode pin their
 * schema for as long as they run. Bad arguments raise Lua argument errors, and codec failures are
 * thrown as CodecError.
 */
#include "script/modules/SprotoCore.h"

#include "app/GameLogger.h"
#include "net/sproto/SpBundle.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpProtoParser.h"
#include "net/sproto/SpStream.h"
#include "script/modules/GuardedCall.h"
#include "script/modules/LuaSpStream.h"
#include "script/modules/SprotoHandles.h"
#include "script/modules/SprotoLuaCodec.h"

#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <new>
#include <stdexcept>

namespace hk
{
namespace
{
using luamods::Guarded;
using sprotolua::CodecError;

constexpr std::size_t MAX_SIZE = static_cast<std::size_t>(SpCodec::MAX_SIZE);

// The encode, pack and unpack buffer of this thread, reused across calls; a call made while
// it is in use (a metamethod that encodes) gets its own.
class Scratch
{
public:
    // Only the object that finds the buffer free becomes its owner. In a nested call t_busy is
    // already true, so m_shared is false and Get returns m_own.
    Scratch() : m_shared(!t_busy) { t_busy = t_busy || m_shared; }
    ~Scratch()
    {
        // A nested object must leave the flag alone: clearing it would hand out the buffer while
        // the outer call still uses it.
        if (!m_shared)
            return;
        t_busy = false;
        // Large messages are rare: their buffers are not kept.
        if (t_buffer.capacity() > KEEP_BYTES)
            std::vector<std::uint8_t>().swap(t_buffer);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // The buffer may still hold bytes of an earlier call, so a user has to resize or replace the
    // contents and push only what it wrote.
    std::vector<std::uint8_t>& Get() { return m_shared ? t_buffer : m_own; }

private:
    static constexpr std::size_t KEEP_BYTES = 64 * 1024;
    static thread_local std::vector<std::uint8_t> t_buffer;
    static thread_local bool t_busy;
    bool m_shared;
    std::vector<std::uint8_t> m_own;
};
thread_local std::vector<std::uint8_t> Scratch::t_buffer;
thread_local bool Scratch::t_busy = false;

// The size is separate because pack and unpack fill only part of their buffer. Lua copies the
// bytes, so the buffer can be reused right afterwards.
void PushBytes(lua_State* L, const std::vector<std::uint8_t>& bytes, std::size_t size)
{
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), size);
}

SpTypeManager& CheckSchema(lua_State* L, int arg)
{
    luaL_checktype(L, arg, LUA_TLIGHTUSERDATA);
    SpTypeManager* schema = SprotoHandles::Schema(lua_touserdata(L, arg));
    if (!schema)
        luaL_argerror(L, arg, "not a live sproto schema");
    return *schema;
}

// A type handle; null for nil and for the NULL handle of "response nil".
const SpType* OptType(lua_State* L, int arg)
{
    if (lua_isnoneornil(L, arg))
        return nullptr;
    luaL_checktype(L, arg, LUA_TLIGHTUSERDATA);
    const void* handle = lua_touserdata(L, arg);
    // Protocol pushes this NULL handle for a confirmed protocol without a response type; encode
    // then gives an empty string and decode gives nothing.
    if (!handle)
        return nullptr;
    const SpType* type = SprotoHandles::Type(handle);
    if (!type)
        luaL_argerror(L, arg, "not a live sproto type");
    return type;
}

// The address itself is the handle, and the const_cast is there only because Lua takes a void*.
// Null becomes nil, which OptType reads back as null.
void PushType(lua_State* L, const SpType* type)
{
    if (type)
        lua_pushlightuserdata(L, const_cast<SpType*>(type));
    else
        lua_pushnil(L);
}

int CheckSlot(lua_State* L, int arg)
{
    const lua_Number slot = luaL_optnumber(L, arg, 0);
    // Written as a negated range so that NaN is refused too. Slot 15 passes, while 16, -1 and 2.5
    // raise an error; a missing argument means slot 0.
    if (!(slot >= 0 && slot < SprotoHandles::SLOTS) || slot != std::floor(slot))
        luaL_argerror(L, arg, lua_pushfstring(L, "slot %f is out of range (0..%d)", slot, SprotoHandles::SLOTS - 1));
    return static_cast<int>(slot);
}

// The bytes an argument gives: a string; a codec stream from its position to its tail (a
// size after it is skipped); or a light userdata and a size. `next` is the argument after.
struct ByteArg
{
    // A view, not a copy: the argument has to stay on the Lua stack while the bytes are read.
    std::span<const std::uint8_t> data;
    int next;
};

ByteArg CheckBytes(lua_State* L, int arg)
{
    switch (lua_type(L, arg))
    {
    case LUA_TSTRING:
    {
        std::size_t size = 0;
        // Numbers go to the default case, so lua_tolstring meets only real strings here and
        // converts nothing in place.
        const char* text = lua_tolstring(L, arg, &size);
        return {{reinterpret_cast<const std::uint8_t*>(text), size}, arg + 1};
    }
    case LUA_TUSERDATA:
        // With the stream as argument 2 and a number as argument 3, `next` is 4; without the
        // number it is 3.
        if (const SpStream* stream = ToSpStream(L, arg))
            return {stream->Remaining(), lua_type(L, arg + 1) == LUA_TNUMBER ? arg + 2 : arg + 1};
        luaL_argerror(L, arg, "string or SpStream expected, got userdata");
        break;
    case LUA_TLIGHTUSERDATA:
    {
        const void* p = lua_touserdata(L, arg);
        const lua_Number size = luaL_checknumber(L, arg + 1);
        // Schema and type handles are light userdata as well, so they are refused here; otherwise
        // a handle passed by mistake would be read as message bytes. A null pointer is refused
        // even with size 0.
        if (!p || SprotoHandles::Schema(p) || SprotoHandles::Type(p))
            luaL_argerror(L, arg, "not a data pointer");
        // Checked before the cast below, since converting a negative, NaN or too large number to
        // size_t would be undefined.
        if (!(size >= 0 && size <= static_cast<lua_Number>(MAX_SIZE)) || size != std::floor(size))
            luaL_argerror(L, arg + 1, lua_pushfstring(L, "size %f is out of range (0..%d)", size, SpCodec::MAX_SIZE));
        return {{static_cast<const std::uint8_t*>(p), static_cast<std::size_t>(size)}, arg + 2};
    }
    default:
        luaL_typerror(L, arg, "string");
    }
    return {{}, arg};
}

// Pack calls this before it sizes its buffer, because CheckBytes limits only the size given with a
// light userdata, not that of strings and streams.
void CheckSize(std::size_t size, const char* what)
{
    if (size > MAX_SIZE)
        throw CodecError{fmt::format("{}: {} bytes are more than MAX_SIZE ({} bytes)", what, size, MAX_SIZE)};
}

int NewProto(lua_State* L)
{
    std::size_t size = 0;
    const char* bundle = luaL_checklstring(L, 1, &size);
    std::string error;
    std::unique_ptr<SpTypeManager> manager =
        SpBundle::Load({reinterpret_cast<const std::uint8_t*>(bundle), size}, error);
    // A bundle that does not load is logged and returns no value instead of raising, so the script
    // has to test the result.
    if (!manager)
    {
        GameLogger::LogError("sproto.core.newproto: " + error);
        return 0;
    }
    // Add takes ownership and returns the schema's address. From here on the schema lives until
    // deleteproto, not until Lua collects something.
    lua_pushlightuserdata(L, SprotoHandles::Add(std::move(manager)));
    return 1;
}

int DeleteProto(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TLIGHTUSERDATA);
    switch (SprotoHandles::Remove(lua_touserdata(L, 1)))
    {
    case SprotoHandles::Removal::Removed:
        break;
    case SprotoHandles::Removal::NotLive:
        luaL_argerror(L, 1, "not a live sproto schema");
        break;
    case SprotoHandles::Removal::Pinned:
        // Reached, for example, when a metamethod run by encode calls deleteproto on the schema
        // being encoded.
        throw CodecError{"deleteproto: the sproto schema is in use by an encode or decode"};
    }
    return 0;
}

int DumpProto(lua_State* L)
{
    const std::string text = SpBundle::Dump(CheckSchema(L, 1));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}

// Schema text (our own parser) to the bundle newproto takes.
int Parse(lua_State* L)
{
    const char* text = luaL_checkstring(L, 1);
    const char* name = luaL_optstring(L, 2, nullptr);
    // This manager serves only as the compiler's input and is never registered as a handle. It is
    // declared before the parser, which holds a raw pointer to it.
    auto manager = std::make_unique<SpTypeManager>();
    SpProtoParser parser(manager.get());
    if (!parser.Parse(text))
        throw CodecError{name ? fmt::format("[{}] {}", name, parser.Error()) : parser.Error()};
    std::vector<std::uint8_t> bundle;
    // Compile reports a schema it cannot bundle as std::invalid_argument; it is rethrown as
    // CodecError, the type this module uses for errors shown to scripts.
    try
    {
        bundle = SpBundle::Compile(*manager);
    }
    catch (const std::invalid_argument& e)
    {
        throw CodecError{e.what()};
    }
    PushBytes(L, bundle, bundle.size());
    return 1;
}

int QueryType(lua_State* L)
{
    SpTypeManager& schema = CheckSchema(L, 1);
    const SpType* type = schema.GetType(luaL_checkstring(L, 2));
    // A built-in type is answered like an unknown name, with no value at all.
    if (!type || type->IsBuildIn())
        return 0;
    PushType(L, type);
    return 1;
}

int Encode(lua_State* L)
{
    const SpType* type = OptType(L, 1);
    if (!type)
    {
        if (!lua_isnoneornil(L, 2))
            luaL_argerror(L, 2, "nil expected: the type has no record");
        lua_pushliteral(L, "");
        return 1;
    }
    luaL_checktype(L, 2, LUA_TTABLE);
    // Pinned before any Lua code can run: the codec reads the type while metamethods of the table
    // may call back into this module.
    const SprotoHandles::Pin pin(type);
    Scratch scratch;
    std::vector<std::uint8_t>& out = scratch.Get();
    sprotolua::Encode(L, *type, 2, out);
    PushBytes(L, out, out.size());
    return 1;
}

int Decode(lua_State* L)
{
    const SpType* type = OptType(L, 1);
    if (!type)
        return 0;
    const ByteArg bytes = CheckBytes(L, 2);
    const int last = lua_gettop(L);
    // The target is the last argument, and only if it is a table after the bytes. For decode(type,
    // str, t) `next` and `last` are both 3, so t is filled; for decode(type, str) `last` is 2 and
    // a new table is made.
    const int target = last >= bytes.next && lua_type(L, last) == LUA_TTABLE ? last : 0;
    const SprotoHandles::Pin pin(type);
    const std::size_t used = sprotolua::Decode(L, *type, bytes.data, target);
    // The codec has left the record table on the stack, so the script receives the table first and
    // the number of bytes used second.
    lua_pushnumber(L, static_cast<lua_Number>(used));
    return 2;
}

int Pack(lua_State* L)
{
    const ByteArg bytes = CheckBytes(L, 1);
    CheckSize(bytes.data.size(), "pack");
    Scratch scratch;
    std::vector<std::uint8_t>& out = scratch.Get();
    // Pack gets only a raw pointer and cannot grow the buffer, so it must hold the worst case
    // first. The returned length then says how much of it to push.
    out.resize(SpPacker::PackBound(bytes.data.size()));
    PushBytes(L, out, SpPacker::Pack(bytes.data, out.data()));
    return 1;
}

int Unpack(lua_State* L)
{
    const ByteArg bytes = CheckBytes(L, 1);
    Scratch scratch;
    std::vector<std::uint8_t>& out = scratch.Get();
    // Most records pack to about half their size; a second pass takes the exact size.
    out.resize(std::min(MAX_SIZE, bytes.data.size() * 4 + 64));
    std::string error;
    // The result is the full size needed, even when the buffer is too small. 100 packed bytes get
    // a buffer of 100 * 4 + 64 = 464 bytes; if the result is 800, the buffer grows to 800 and the
    // second pass fills it.
    long long size = SpPacker::Unpack(bytes.data, out, error);
    // The unpacker refuses more than MAX_SIZE bytes itself.
    if (size > static_cast<long long>(out.size()))
    {
        out.resize(static_cast<std::size_t>(size));
        size = SpPacker::Unpack(bytes.data, out, error);
    }
    // Covers both passes, and must come before the cast to size_t, which would turn a negative
    // result into a huge length.
    if (size < 0)
        throw CodecError{"Invalid unpack stream: " + error};
    PushBytes(L, out, static_cast<std::size_t>(size));
    return 1;
}

int Protocol(lua_State* L)
{
    SpTypeManager& schema = CheckSchema(L, 1);
    const SpProtocol* protocol = nullptr;
    // The first result is the half of the pair the caller lacks: a tag gives the name, a name
    // gives the tag. The string "5" is looked up as a name, not as tag 5.
    if (lua_type(L, 2) == LUA_TNUMBER)
    {
        const lua_Number tag = lua_tonumber(L, 2);
        // Fractions, negatives, NaN and values above INT32_MAX never reach the cast; they count as
        // an unknown tag.
        if (tag >= 0 && tag <= INT32_MAX && tag == std::floor(tag))
            protocol = schema.GetProtocolByTag(static_cast<std::int32_t>(tag));
        if (!protocol)
            return 0;
        lua_pushlstring(L, protocol->Name.data(), protocol->Name.size());
    }
    else
    {
        protocol = schema.GetProtocolByName(luaL_checkstring(L, 2));
        if (!protocol)
            return 0;
        lua_pushinteger(L, protocol->Tag);
    }
    PushType(L, protocol->Request);
    // The third result has three cases: a type handle, a NULL handle for a response without a
    // record, or nil for no response. A NULL light userdata is true in a Lua condition, so scripts
    // can tell the last two apart.
    if (protocol->Response)
        PushType(L, protocol->Response);
    else if (protocol->Confirm)
        lua_pushlightuserdata(L, nullptr);
    else
        lua_pushnil(L);
    return 3;
}

int SaveProto(lua_State* L)
{
    CheckSchema(L, 1);
    // CheckSlot has already raised for a bad slot, so false here means the schema was removed
    // after CheckSchema looked it up, for instance by another thread.
    if (!SprotoHandles::Save(lua_touserdata(L, 1), CheckSlot(L, 2)))
        luaL_argerror(L, 1, "not a live sproto schema");
    return 0;
}

int LoadProto(lua_State* L)
{
    const int slot = CheckSlot(L, 1);
    SpTypeManager* schema = SprotoHandles::Load(slot);
    if (!schema)
        return luaL_error(L, "no sproto schema is saved in slot %d", slot);
    // The same address newproto returned, so deleting it through one state ends it for all states
    // that loaded it.
    lua_pushlightuserdata(L, schema);
    return 1;
}

// Pushes one value for each kind listed, which the caller's lua_setfield pops. A record gives its
// type name instead of a value. f.Type must not be null.
void PushBuildInDefault(lua_State* L, const SpField& f)
{
    switch (f.Type->Kind())
    {
    case SpTypeKind::Integer:
    case SpTypeKind::Double:
        lua_pushnumber(L, 0);
        break;
    case SpTypeKind::Boolean:
        lua_pushboolean(L, 0);
        break;
    case SpTypeKind::String:
    case SpTypeKind::Binary:
        lua_pushliteral(L, "");
        break;
    case SpTypeKind::Record:
        lua_pushlstring(L, f.Type->Name.data(), f.Type->Name.size());
        break;
    }
}

int Default(lua_State* L)
{
    const SpType* type = OptType(L, 1);
    if (!type)
        return 0;
    lua_createtable(L, 0, static_cast<int>(type->OrderedFields().size()));
    for (const SpField* f : type->OrderedFields())
    {
        if (!f->Type)
            continue;
        // Such fields get a marker table instead of a value: an integer array gives {__array = 0},
        // a record of type Item {__type = "Item"}, and an array of them {__array = "Item"}.
        if (f->IsArray || f->Type->Kind() == SpTypeKind::Record)
        {
            lua_createtable(L, 0, 1);
            PushBuildInDefault(L, *f);
            lua_setfield(L, -2, f->IsArray ? "__array" : "__type");
        }
        else
            PushBuildInDefault(L, *f);
        lua_setfield(L, -2, f->Name.c_str());
    }
    return 1;
}

// A new function needs the Guarded wrapper too, because CodecError must become a Lua error before
// it reaches Lua. The null pair ends the list for luaL_register.
const luaL_Reg FUNCTIONS[] = {
    {"newproto", &Guarded<&NewProto>},   {"deleteproto", &Guarded<&DeleteProto>},
    {"dumpproto", &Guarded<&DumpProto>}, {"parse", &Guarded<&Parse>},
    {"querytype", &Guarded<&QueryType>}, {"encode", &Guarded<&Encode>},
    {"decode", &Guarded<&Decode>},       {"pack", &Guarded<&Pack>},
    {"unpack", &Guarded<&Unpack>},       {"protocol", &Guarded<&Protocol>},
    {"saveproto", &Guarded<&SaveProto>}, {"loadproto", &Guarded<&LoadProto>},
    {"default", &Guarded<&Default>},     {nullptr, nullptr},
};
} // namespace
} // namespace hk

extern "C" int luaopen_sproto_core(lua_State* L)
{
    lua_createtable(L, 0, static_cast<int>(std::size(hk::FUNCTIONS)));
    // With a null name luaL_register fills the table on top of the stack and creates no global.
    luaL_register(L, nullptr, hk::FUNCTIONS);
    return 1;
}
