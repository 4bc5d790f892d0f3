// ClientNet and Hearthkit.NetworkManager for scripts. Request arguments and answers cross as
// Lua tables: records as tables keyed by field name, arrays as sequences.

#include "net/ClientNet.h"
#include "net/NetworkManager.h"
#include "script/LuaHelper.h"
#include "script/LuaScriptException.h"
#include "script/api/Callbacks.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hk
{
namespace
{
constexpr const char* SEND_ERROR = "invalid arguments to method: ClientNet.Send";
// As deep as the codec nests records.
constexpr int MAX_DEPTH = 64;

// Declared ahead because the two converters call each other: a table converts its elements, and an
// element may be a table.
SpObject ToSpObject(lua_State* L, int index, int depth);

// Converts the table at `index` to an array or a record. The index must be absolute, since the
// function pushes keys and values while it still reads the table; its callers pass lua_gettop for
// that reason.
SpObject TableToSpObject(lua_State* L, int index, int depth)
{
    // The outermost table has depth 0, so 64 levels pass (0 to 63) and the 65th throws. This also
    // ends the recursion for a table that contains itself.
    if (depth >= MAX_DEPTH)
        throw std::invalid_argument("a request table nests too deep");
    // The record loop holds a key, its value and a copy of the key at once, and each enclosing
    // level leaves its own key and value on the stack while it recurses, so every level has to
    // reserve its own slots.
    luaL_checkstack(L, 4, "request table");
    const std::size_t length = lua_objlen(L, index);
    std::size_t keys = 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0)
    {
        ++keys;
        lua_pop(L, 1);
    }
    // A table counts as an array when its number of keys equals its length. {10, 20} has length 2
    // and 2 keys and becomes an array; {10, x = 1} has length 1 but 2 keys and becomes a record
    // with the keys "1" and "x"; an empty table has length 0 and becomes an empty record.
    if (length > 0 && keys == length)
    {
        SpArray array;
        array.reserve(length);
        for (std::size_t i = 1; i <= length; ++i)
        {
            lua_rawgeti(L, index, static_cast<int>(i));
            array.push_back(ToSpObject(L, lua_gettop(L), depth + 1));
            lua_pop(L, 1);
        }
        return SpObject(std::move(array));
    }
    // Collected in the table's order and sorted once: a large table costs n log n, not n^2.
    std::vector<SpTable::value_type> entries;
    lua_pushnil(L);
    while (lua_next(L, index) != 0)
    {
        // The key's text from a copy: converting the key itself would derail lua_next.
        lua_pushvalue(L, -2);
        std::size_t size = 0;
        const char* key = lua_tolstring(L, -1, &size);
        // lua_tolstring converts only strings and numbers, so a boolean or table used as a key
        // gives null here.
        if (!key)
            throw std::invalid_argument("a request table has a key that is neither a string nor a number");
        // Copied before the pop, because the text belongs to the Lua string in that stack slot.
        // For a number key, that slot may hold the only reference to it.
        std::string name(key, size);
        lua_pop(L, 1);
        // With the key copy popped, the value is on top again and the original key lies below it,
        // untouched for the next lua_next.
        SpObject value = ToSpObject(L, lua_gettop(L), depth + 1);
        entries.emplace_back(std::move(name), std::move(value));
        lua_pop(L, 1);
    }
    return SpObject(SpTable(std::move(entries)));
}

// Converts one Lua value; nil gives a null object. Strings are copied by length, so embedded zero
// bytes survive. Functions, userdata and threads have no counterpart and throw.
SpObject ToSpObject(lua_State* L, int index, int depth)
{
    switch (lua_type(L, index))
    {
    case LUA_TNIL:
        return {};
    case LUA_TBOOLEAN:
        return SpObject(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
    {
        const double d = lua_tonumber(L, index);
        // Lua numbers carry no integer type, so whole ones are recognised by value. The limit lies
        // just under 2^63 (about 9.223e18), which keeps the cast to int64 defined. NaN fails the
        // first test and infinity the second, so both stay doubles.
        if (std::floor(d) == d && std::fabs(d) < 9.2e18)
        {
            const auto v = static_cast<std::int64_t>(d);
            // The smallest type that fits is chosen: 3 goes as an int32, 3000000000 as an int64,
            // and 2.5 never gets here and goes as a double.
            if (v >= INT32_MIN && v <= INT32_MAX)
                return SpObject(static_cast<std::int32_t>(v));
            return SpObject(v);
        }
        return SpObject(d);
    }
    case LUA_TSTRING:
    {
        std::size_t size = 0;
        const char* s = lua_tolstring(L, index, &size);
        return SpObject(std::string(s, size));
    }
    case LUA_TTABLE:
        return TableToSpObject(L, index, depth);
    default:
        throw std::invalid_argument(std::string("a ") + luaL_typename(L, index) + " cannot go into a request");
    }
}

// A request argument: nil or a table.
std::optional<SpObject> ArgOf(const lua::LuaTable& arg)
{
    // Nil stays distinct from an empty table: callers turn nullopt into a null pointer, while {}
    // becomes an empty record.
    if (!arg)
        return std::nullopt;
    lua_State* L = arg.state();
    arg.Push(L);
    // The guard pops the table only after the return value has been built, so the conversion still
    // finds it on the stack.
    struct Pop
    {
        lua_State* L;
        ~Pop() { lua_pop(L, 1); }
    } pop{L};
    return ToSpObject(L, lua_gettop(L), 0);
}

// Pushes exactly one value whatever `obj` holds, with nil for null, unknown or too deeply nested
// ones. The recursive calls and the callbacks rely on this when they store or pop the result.
// Unlike the request direction, excess depth does not throw: a value at depth 65 is replaced by
// nil.
void PushSpObject(lua_State* L, const SpObject* obj, int depth)
{
    luaL_checkstack(L, 3, "answer table");
    if (!obj || obj->IsNull() || depth > MAX_DEPTH)
    {
        lua_pushnil(L);
        return;
    }
    // Ints and longs both become a lua_Number. With Lua's usual double, integers beyond 2^53 lose
    // their last digits: 9007199254740993 arrives as 9007199254740992.
    if (obj->IsBoolean())
        lua_pushboolean(L, obj->AsBoolean() ? 1 : 0);
    else if (obj->IsInt() || obj->IsLong())
        lua_pushnumber(L, static_cast<lua_Number>(obj->AsLong()));
    else if (obj->IsDouble())
        lua_pushnumber(L, obj->AsDouble());
    else if (obj->IsString())
        lua_pushlstring(L, obj->AsString().data(), obj->AsString().size());
    else if (obj->IsBytes())
        lua_pushlstring(L, reinterpret_cast<const char*>(obj->AsBytes().data()), obj->AsBytes().size());
    else if (const SpArray* array = obj->AsArray())
    {
        lua_createtable(L, static_cast<int>(array->size()), 0);
        for (std::size_t i = 0; i < array->size(); ++i)
        {
            // Element 0 goes to Lua index 1. A null element is stored as nil and leaves a hole, so
            // the length of such an array is not reliable in the script.
            PushSpObject(L, &(*array)[i], depth + 1);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
    else if (const SpDict* dict = obj->AsSpDict())
    {
        lua_createtable(L, 0, static_cast<int>(dict->values.size()));
        // Keys and values are parallel lists, and the loop stops at the shorter one. Without a key
        // list the answer is an empty table.
        for (std::size_t i = 0; dict->keys && i < dict->keys->size() && i < dict->values.size(); ++i)
        {
            if (dict->values[i].IsNull())
                continue;
            PushSpObject(L, &dict->values[i], depth + 1);
            lua_setfield(L, -2, (*dict->keys)[i].c_str());
        }
    }
    else if (const SpTable* table = obj->AsTable())
    {
        lua_createtable(L, 0, static_cast<int>(table->size()));
        for (const auto& [key, value] : *table)
        {
            // The key is pushed before its value, and rawset takes both off the stack. A null
            // value arrives as nil, which leaves the key absent, just as the skip in the
            // dictionary branch does.
            lua_pushlstring(L, key.data(), key.size());
            PushSpObject(L, &value, depth + 1);
            lua_rawset(L, -3);
        }
    }
    else
        lua_pushnil(L);
}

// Asks the reference for its state and takes a LuaException as the answer no. Callbacks are held
// by native code and can fire after the Lua state is gone, so they check this before touching the
// stack.
bool IsAlive(const lua::LuaRef& ref)
{
    try
    {
        (void)ref.state();
        return true;
    }
    catch (const lua::LuaException&)
    {
        return false;
    }
}

// Gives callers one exception type for script failures. A LuaScriptException passes through
// unchanged; any other LuaException is rethrown as one, with its message and inner error kept.
void Invoke(const lua::LuaFunction& fn, const std::vector<lua::LuaValue>& args)
{
    try
    {
        fn.CallValues(args);
    }
    catch (const LuaScriptException&)
    {
        throw;
    }
    catch (const lua::LuaException& e)
    {
        throw LuaScriptException(e.what(), e.inner());
    }
}

// A response callback around a Lua function, equal to every other made from the same function.
NetCallback LuaCallback(const lua::LuaFunction& fn)
{
    lua_State* L = fn.state();
    fn.Push(L);
    // The address of the function object is the same for every reference to it, so together with
    // the state's core it can serve as the callback's identity.
    const void* identity = lua_topointer(L, -1);
    lua_pop(L, 1);
    // The state's core, not L: a function handed over from a coroutine is the same callback.
    return NetCallback(&lua::detail::CoreOf(L), {reinterpret_cast<std::uintptr_t>(identity), 0},
                       [fn](const std::string& protoName, const SpObject* arg)
                       {
                           if (!IsAlive(fn))
                               return;
                           lua_State* S = fn.state();
                           PushSpObject(S, arg, 0);
                           // The LuaValue keeps hold of the table, so the stack slot can be popped
                           // before the call. A null `arg` reaches the function as nil.
                           const lua::LuaValue table = lua::LuaValue::FromStack(S, -1);
                           lua_pop(S, 1);
                           Invoke(fn, {protoName, table});
                       });
}

// A state listener from Lua: a function (state, param), or a table whose OnNetStateChanged is
// called as a method.
class LuaNetStateListener final : public INetStateListener
{
public:
    // The target must be a function or a table; AddNetStateListener checks this before it creates
    // a listener.
    explicit LuaNetStateListener(lua::LuaValue target) : m_target(std::move(target)) {}

    void OnNetStateChanged(NetState state, const std::optional<std::string>& param) override
    {
        if (!IsAlive(m_target.Ref()))
            return; // its state is gone
        const lua::LuaValue text = param ? lua::LuaValue(*param) : lua::LuaValue(nullptr);
        const lua::LuaValue number = static_cast<std::int32_t>(state);
        // A function is called as (state, param), a table's method as (self, state, param), with
        // nil for a missing param. The method is looked up at each event, so a script may set or
        // replace it after registering; a table without one is passed over silently.
        if (m_target.type() == LUA_TFUNCTION)
            Invoke(m_target.Function(), {number, text});
        else if (auto fn = m_target.Table().Get<std::optional<lua::LuaFunction>>("OnNetStateChanged"); fn && *fn)
            Invoke(*fn, {m_target, number, text});
    }

private:
    lua::LuaValue m_target;
};

// They listen as long as the client lives, which is the whole run.
std::vector<std::unique_ptr<LuaNetStateListener>>& LuaListeners()
{
    // Held by unique_ptr because the client is given raw pointers: the listeners stay at their
    // addresses when the vector grows.
    static std::vector<std::unique_ptr<LuaNetStateListener>> listeners;
    return listeners;
}

// A view without a copy, valid only while `data` lives and is unchanged.
std::span<const std::uint8_t> BytesOf(const std::string& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}
} // namespace

// The first three Send overloads take a table, a table with a callback, and raw bytes. They stand
// before the catch-all, whose parameters would accept their arguments as well.
void RegisterNetApi(lua::LuaState& state)
{
    using Any = std::optional<lua::LuaValue>;
    lua::Class<ClientNet>(state, "ClientNet")
        .Base<engine::Behaviour>()
        .StaticProperty<&ClientNet::instance>("instance")
        .Method<&ClientNet::Init>("Init")
        .Method("Connect", [](ClientNet& net, const std::string& ip, int port, bool isReconnect)
                { return net.Connect(ip, port, isReconnect); })
        .Method("Send",
                [](ClientNet& net, const std::string& proto, const lua::LuaTable& arg)
                {
                    // The converted request lives in this local, so the pointer given to Send is
                    // good only for the duration of the call.
                    const std::optional<SpObject> obj = ArgOf(arg);
                    net.Send(proto, obj ? &*obj : nullptr);
                })
        .Method("Send",
                [](ClientNet& net, const std::string& proto, const lua::LuaTable& arg, const lua::LuaFunction& cb)
                {
                    if (!cb)
                        throw std::invalid_argument(SEND_ERROR);
                    const std::optional<SpObject> obj = ArgOf(arg);
                    net.Send(proto, obj ? &*obj : nullptr, LuaCallback(cb));
                })
        .Method("Send", [](ClientNet& net, const std::string& proto, const std::string& data, int length, int session,
                           int tag) { net.Send(proto, BytesOf(data), length, session, tag); })
        // Every other count or type of arguments.
        .Method("Send", [](ClientNet&, const Any&, const Any&, const Any&, const Any&, const Any&, const Any&,
                           const Any&, const Any&) { throw std::invalid_argument(SEND_ERROR); })
        .Method("Resend", [](ClientNet& net, bool isUseNewSession) { net.Resend(isUseNewSession); })
        .Method<&ClientNet::GetNextSession>("GetNextSession")
        .Method("AddNetStateListener",
                [](ClientNet& net, const lua::LuaValue& listener)
                {
                    // Checked before anything is stored, so a rejected listener leaves no entry
                    // behind.
                    if (listener.type() != LUA_TFUNCTION && listener.type() != LUA_TTABLE)
                        throw std::invalid_argument("AddNetStateListener takes a function or a table");
                    // Stored first, so that the raw pointer registered next already has an owner.
                    // Each call makes a new listener, even for a function that was added before.
                    LuaListeners().push_back(std::make_unique<LuaNetStateListener>(listener));
                    net.AddNetStateListener(LuaListeners().back().get());
                })
        .Method<&ClientNet::Disconnect>("Disconnect")
        .Method<&ClientNet::Close>("Close")
        .Method<&ClientNet::checkIfHasCachePacks>("checkIfHasCachePacks")
        .Method<&ClientNet::ClearMsgQueue>("ClearMsgQueue")
        .Property<&ClientNet::isConnect>("isConnect")
        .Property(
            "resendTarget", [](ClientNet& net) { return net.resendTarget(); },
            [](ClientNet& net, std::optional<std::string> target) { net.SetResendTarget(std::move(target)); })
        .Property(
            "enableCrypt", [](ClientNet& net) { return net.enableCrypt(); },
            [](ClientNet& net, bool on) { net.SetEnableCrypt(on); });

    // Script names match the C++ names except for OnSendData, which calls RecordSession.
    lua::Class<NetworkManager>(state, "NetworkManager", "Hearthkit")
        .Static("GetInstance", [] { return NetworkManager::GetInstance(); })
        .Static<&NetworkManager::SetOnRequestDataFun>("SetOnRequestDataFun")
        .Static<&NetworkManager::SetOnResponseDataFun>("SetOnResponseDataFun")
        .Static<&NetworkManager::GetNextSession>("GetNextSession")
        .Static<&NetworkManager::AddLuaProcessS2C>("AddLuaProcessS2C")
        .Static<&NetworkManager::AddLuaProcessC2S>("AddLuaProcessC2S")
        .Static<&NetworkManager::RemoveLuaProcessS2C>("RemoveLuaProcessS2C")
        .Static<&NetworkManager::RemoveLuaProcessC2S>("RemoveLuaProcessC2S")
        .Static<&NetworkManager::GetProtoBySession>("GetProtoBySession")
        .Static<&NetworkManager::RecordSession>("OnSendData")
        .Static<&NetworkManager::SendData>("SendData");

    lua::Class<LuaHelper>(state, "LuaHelper", "Hearthkit")
        .Static("GetNetManager", [] { return NetworkManager::GetInstance(); });

    // A callback taking a protocol name and a sproto value, made from fn(name, table); Lua calls
    // it with a name and a table (or nil).
    using SpCallback = NativeCallback<const std::string&, const SpObject*>;
    // Calling the class with a function makes a callback object, and calling that object invokes
    // it. A table passed from Lua is converted to an SpObject and back, so the function receives a
    // new table with equal content and not the caller's own.
    lua::Class<SpCallback>(state, "Action_string_SpObject", "Engine")
        .ClassMetamethod("__call",
                         [](const lua::LuaTable&, const lua::LuaFunction& fn)
                         {
                             return std::make_unique<SpCallback>(
                                 SpCallback{[fn](const std::string& text, const SpObject* value)
                                            {
                                                // An empty function or one whose state is gone makes
                                                // the call do nothing.
                                                if (!fn || !IsAlive(fn))
                                                    return;
                                                lua_State* S = fn.state();
                                                PushSpObject(S, value, 0);
                                                const lua::LuaValue table = lua::LuaValue::FromStack(S, -1);
                                                lua_pop(S, 1);
                                                Invoke(fn, {text, table});
                                            }});
                         })
        .Metamethod("__call",
                    [](SpCallback& self, const std::string& text, const lua::LuaTable& arg)
                    {
                        const std::optional<SpObject> value = ArgOf(arg);
                        if (self.fn)
                            self.fn(text, value ? &*value : nullptr);
                    });
}
} // namespace hk
