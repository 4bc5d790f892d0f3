#include "cli/ServeGameReplies.h"

#include "net/crypt/RsaKeyPair.h"
#include "script/binding/LuaApi.h"

#include <cmath>
#include <fmt/format.h>
#include <mutex>
#include <stdexcept>

namespace hk::cli
{
namespace
{
using Clock = std::chrono::steady_clock;
const int MAX_DEPTH = 32;

void PushValue(lua_State* L, const SpObject& value, int depth);

void PushTable(lua_State* L, const SpObject& value, int depth)
{
    lua_newtable(L);
    if (const SpTable* table = value.AsTable())
        for (const auto& [key, item] : *table)
        {
            PushValue(L, item, depth + 1);
            lua_setfield(L, -2, key.c_str());
        }
    else if (const SpDict* dict = value.AsSpDict(); dict && dict->keys)
        for (std::size_t i = 0; i < dict->keys->size() && i < dict->values.size(); ++i)
        {
            PushValue(L, dict->values[i], depth + 1);
            lua_setfield(L, -2, (*dict->keys)[i].c_str());
        }
    else if (const SpArray* array = value.AsArray())
        for (std::size_t i = 0; i < array->size(); ++i)
        {
            PushValue(L, (*array)[i], depth + 1);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
}

void PushValue(lua_State* L, const SpObject& value, int depth)
{
    if (depth > MAX_DEPTH)
        throw std::runtime_error(fmt::format("the request nests deeper than {} levels", MAX_DEPTH));
    if (value.IsTable() || value.IsArray())
        PushTable(L, value, depth);
    else if (value.IsBoolean())
        lua_pushboolean(L, value.AsBoolean());
    else if (value.IsString())
        lua_pushlstring(L, value.AsString().data(), value.AsString().size());
    else if (value.IsBytes())
        lua_pushlstring(L, reinterpret_cast<const char*>(value.AsBytes().data()), value.AsBytes().size());
    else if (value.IsInt() || value.IsLong())
        lua_pushnumber(L, static_cast<lua_Number>(value.AsLong()));
    else if (value.IsDouble())
        lua_pushnumber(L, value.AsDouble());
    else
        lua_pushnil(L);
}

// A Lua value as a sproto value: a table with the keys 1..n is a list, any other table a
// record; whole numbers are integers.
SpObject ToObject(lua_State* L, int index, int depth)
{
    if (depth > MAX_DEPTH)
        throw std::runtime_error(fmt::format("a reply nests deeper than {} levels", MAX_DEPTH));
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    switch (lua_type(L, index))
    {
    case LUA_TBOOLEAN:
        return SpObject(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
    {
        const double n = lua_tonumber(L, index);
        if (n == std::floor(n) && std::fabs(n) < 9.0e15)
            return SpObject(static_cast<std::int64_t>(n));
        return SpObject(n);
    }
    case LUA_TSTRING:
    {
        std::size_t size = 0;
        const char* text = lua_tolstring(L, index, &size);
        return SpObject(std::string(text, size));
    }
    case LUA_TTABLE:
    {
        const std::size_t count = lua_objlen(L, index);
        std::size_t keys = 0;
        lua_pushnil(L);
        while (lua_next(L, index) != 0)
        {
            ++keys;
            lua_pop(L, 1);
        }
        if (count > 0 && count == keys)
        {
            SpObject list(ArgType::Array);
            for (std::size_t i = 1; i <= count; ++i)
            {
                lua_rawgeti(L, index, static_cast<int>(i));
                list.Append(ToObject(L, -1, depth + 1));
                lua_pop(L, 1);
            }
            return list;
        }
        SpObject record(ArgType::Table);
        lua_pushnil(L);
        while (lua_next(L, index) != 0)
        {
            if (lua_type(L, -2) != LUA_TSTRING)
                throw std::runtime_error("a reply's record has a key that is not a name");
            record.Insert(lua_tostring(L, -2), ToObject(L, -1, depth + 1));
            lua_pop(L, 1);
        }
        return record;
    }
    default:
        throw std::runtime_error(std::string("a reply holds a ") + luaL_typename(L, index) +
                                 ", which sproto cannot carry");
    }
}
} // namespace

struct ReplyScript::Impl
{
    struct Timer
    {
        double seconds;
        int function; // registry reference
        Clock::time_point due;
    };

    std::string file;
    std::string privateKeyPem;
    lua_State* L = luaL_newstate();
    int handlers = LUA_NOREF;
    std::vector<Timer> timers;
    std::vector<std::pair<std::string, SpObject>> pushes; // made by the running call
    mutable std::mutex mutex;

    static Impl& Of(lua_State* L) { return *static_cast<Impl*>(lua_touserdata(L, lua_upvalueindex(1))); }

    static int Push(lua_State* L)
    {
        const char* name = luaL_checkstring(L, 1);
        luaL_checktype(L, 2, LUA_TTABLE);
        try
        {
            Of(L).pushes.emplace_back(name, ToObject(L, 2, 0));
        }
        catch (const std::exception& e)
        {
            return luaL_error(L, "push %s: %s", name, e.what());
        }
        return 0;
    }

    static int Every(lua_State* L)
    {
        const double seconds = luaL_checknumber(L, 1);
        luaL_checktype(L, 2, LUA_TFUNCTION);
        if (!(seconds >= 0.01))
            return luaL_error(L, "every: the interval must be at least 0.01 seconds");
        lua_pushvalue(L, 2);
        const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        Of(L).timers.push_back(
            {seconds, ref,
             Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))});
        return 0;
    }

    static int Log(lua_State* L)
    {
        fmt::print(stderr, "serve-game: {}\n", luaL_checkstring(L, 1));
        std::fflush(stderr);
        return 0;
    }

    static int Decrypt(lua_State* L)
    {
        std::size_t size = 0;
        const char* cipher = luaL_checklstring(L, 1, &size);
        const std::string& pem = Of(L).privateKeyPem;
        if (pem.empty())
            return luaL_error(L, "decrypt: serve-game was started without --private-key");
        std::optional<engine::Bytes> plain =
            RsaPkcs1Decrypt(pem, engine::ByteView(reinterpret_cast<const std::uint8_t*>(cipher), size));
        if (!plain)
            return luaL_error(L, "decrypt: the bytes do not decipher under the private key");
        lua_pushlstring(L, reinterpret_cast<const char*>(plain->data()), plain->size());
        return 1;
    }

    void Register(const char* name, lua_CFunction fn)
    {
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, fn, 1);
        lua_setglobal(L, name);
    }

    // Calls the function below `nargs` arguments on the stack; throws with the script's error.
    void Call(int nargs, int nresults, const std::string& what)
    {
        if (lua_pcall(L, nargs, nresults, 0) != 0)
        {
            std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "an error without a message";
            lua_pop(L, 1);
            throw std::runtime_error(what + ": " + message);
        }
    }
};

ReplyScript::ReplyScript(const std::string& file, std::string privateKeyPem) : m_impl(std::make_unique<Impl>())
{
    Impl& s = *m_impl;
    s.file = file;
    s.privateKeyPem = std::move(privateKeyPem);
    if (!s.L)
        throw std::runtime_error("no memory for the replies script");
    luaL_openlibs(s.L);
    s.Register("push", &Impl::Push);
    s.Register("every", &Impl::Every);
    s.Register("log", &Impl::Log);
    s.Register("decrypt", &Impl::Decrypt);
    if (luaL_loadfile(s.L, file.c_str()) != 0)
    {
        const std::string message = lua_tostring(s.L, -1);
        throw std::runtime_error(message);
    }
    s.Call(0, 1, file);
    if (!lua_istable(s.L, -1))
        throw std::runtime_error(file + ": the script must return a table of handlers by request name");
    s.handlers = luaL_ref(s.L, LUA_REGISTRYINDEX);
}

ReplyScript::~ReplyScript()
{
    if (m_impl->L)
        lua_close(m_impl->L);
}

DevGameServerReply ReplyScript::Answer(const std::string& proto, const SpObject* arg, std::int32_t session)
{
    Impl& s = *m_impl;
    std::lock_guard lock(s.mutex);
    lua_State* L = s.L;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.handlers);
    lua_getfield(L, -1, proto.c_str());
    DevGameServerReply reply;
    if (!lua_isfunction(L, -1))
    {
        lua_settop(L, top);
        fmt::print(stderr, "serve-game: {} has no handler for {}; answering with the built-in reply\n", s.file, proto);
        return reply;
    }
    s.pushes.clear();
    try
    {
        if (arg)
            PushValue(L, *arg, 0);
        else
            lua_newtable(L);
        lua_pushnumber(L, session);
        s.Call(2, 1, "the handler of " + proto);
        if (lua_istable(L, -1))
            reply.response = ToObject(L, -1, 0);
        else if (!lua_isnil(L, -1))
            throw std::runtime_error("the handler of " + proto + " returned a " + luaL_typename(L, -1) +
                                     ", not a table");
    }
    catch (...)
    {
        lua_settop(L, top);
        throw;
    }
    lua_settop(L, top);
    reply.pushes = std::move(s.pushes);
    s.pushes.clear();
    return reply;
}

std::vector<std::pair<std::string, SpObject>> ReplyScript::RunDueTimers(Clock::time_point now)
{
    Impl& s = *m_impl;
    std::lock_guard lock(s.mutex);
    s.pushes.clear();
    // By index: a timer may start another.
    for (std::size_t i = 0; i < s.timers.size(); ++i)
    {
        Impl::Timer& timer = s.timers[i];
        if (timer.due > now)
            continue;
        timer.due = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timer.seconds));
        lua_rawgeti(s.L, LUA_REGISTRYINDEX, timer.function);
        try
        {
            s.Call(0, 0, "a timer of " + s.file);
        }
        catch (const std::exception& e)
        {
            fmt::print(stderr, "serve-game: {}\n", e.what());
        }
    }
    std::vector<std::pair<std::string, SpObject>> out = std::move(s.pushes);
    s.pushes.clear();
    return out;
}

Clock::time_point ReplyScript::NextDue() const
{
    std::lock_guard lock(m_impl->mutex);
    Clock::time_point next = Clock::time_point::max();
    for (const Impl::Timer& timer : m_impl->timers)
        next = std::min(next, timer.due);
    return next;
}
} // namespace hk::cli
