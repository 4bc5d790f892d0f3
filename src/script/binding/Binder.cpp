/*
 * Builds the Lua side of registered native classes and raises the errors their functions report.
 * InitBinder has to run first, because OpenClass and LinkBase fetch the shared functions it stores
 * in the registry. During registration, PushWithForm leaves a closure on the stack and Publish
 * moves it into the tables of the class's record. When scripts call, a name with one form runs its
 * thunk directly, while an overloaded one goes through Dispatch; a mismatch in either ends in
 * ArgumentError. All of this shares one BinderRegistry per state, whose overload sets the closures
 * point to directly.
 */
#include "script/binding/Binder.h"

#include "script/binding/BaseScripts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace hk::lua::detail
{
namespace
{
// Subtables of a class record: C holds static functions and methods, M methods again for objects,
// G and S getters and setters, SG and SS their static counterparts, K constants, CM and IM the
// metamethods of class and objects.
const char* const RECORD_TABLES[] = {"C", "CM", "IM", "M", "G", "S", "SG", "SS", "K"};

int Ref(lua_State* L)
{
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Runs binder-internal Lua code; it does not fail unless the state is out of memory.
void CallInternal(lua_State* L, int nargs, int nresults)
{
    if (lua_pcall(L, nargs, nresults, 0) != 0)
    {
        // The text is copied out before the pop, after which Lua may collect the string.
        std::string message = ErrorText(L, -1);
        lua_pop(L, 1);
        throw std::runtime_error("binder: " + message);
    }
}

// "Script.lua:12: " for the nearest script frame calling into the binding, past native
// frames (pcall, require) and the binder's own Lua code; empty when there is none.
void PushWhere(lua_State* L)
{
    lua_Debug ar;
    // Level 0 is the running native function itself, so the search starts at its caller.
    for (int level = 1; lua_getstack(L, level, &ar); ++level)
    {
        lua_getinfo(L, "Sl", &ar);
        // Native frames report currentline as -1 and fail the first test.
        if (ar.currentline > 0 && std::strcmp(ar.source, SUPPORT_CHUNK) != 0)
        {
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            return;
        }
    }
    lua_pushliteral(L, "");
}

std::string TypeAt(lua_State* L, int index)
{
    if (const ObjectBox* box = ToBox(L, index))
        return (box->Alive() ? "" : "destroyed ") + box->cls->name;
    return luaL_typename(L, index);
}

// Takes the whole stack as the call's arguments, so it must run before anything else is pushed.
std::string DescribeMismatch(lua_State* L, const OverloadSet& set)
{
    const int n = lua_gettop(L);
    int first = 1;
    if (set.self)
    {
        const ObjectBox* box = n >= 1 ? ToBox(L, 1) : nullptr;
        // Calling a method with '.' instead of ':' usually ends here, since the first argument is
        // then not the object.
        if (!box || !DerivesFrom(box->cls, set.self))
            return "'" + set.name + "' needs a " + set.self->name + " object (call it with ':'), got " +
                   (n >= 1 ? TypeAt(L, 1) : std::string("no value"));
        if (!box->Alive())
            return "attempt to use a destroyed " + box->cls->name + " ('" + set.name + "')";
        // The object is left out of the listed arguments, as it is from the signatures of member
        // forms.
        first = 2;
    }
    std::string got;
    for (int i = first; i <= n; ++i)
        got += (i > first ? ", " : "") + TypeAt(L, i);
    std::string expected;
    for (const Form& form : set.forms)
        expected += (expected.empty() ? "" : " or ") + form.signature;
    // Setters are registered with a trailing '=': a set named "Hero.hp=" is reported as "bad value
    // for 'Hero.hp'".
    const bool assignment = !set.name.empty() && set.name.back() == '=';
    const std::string name = assignment ? set.name.substr(0, set.name.size() - 1) : set.name;
    return std::string(assignment ? "bad value for '" : "bad arguments to '") + name + "': got (" + got +
           "), expected " + expected;
}

// Every overloaded name: the first form that takes the arguments with their exact types, else
// the first that takes them with Lua's coercions.
int Dispatch(lua_State* L)
{
    const auto* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The strict pass covers all forms before any coercion is tried. With forms (integer) and
    // (string), the argument "5" reaches the string form even if the integer form comes first.
    for (const bool lenient : {false, true})
        for (const Form& form : set->forms)
            if (form.match(L, lenient))
                return form.invoke(L, form.callable);
    return ArgumentError(L, set);
}

// Pushes the table at a dotted module path of globals, creating missing levels.
void PushModule(lua_State* L, std::string_view module)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (start < module.size())
    {
        // npos is clamped to the length. For "a.b" the parts are "a" (start 0, dot 1) and "b"
        // (start 2, dot 3); start then becomes 4 and the loop ends. An empty path leaves the
        // globals table itself.
        const std::size_t dot = std::min(module.find('.', start), module.size());
        const std::string_view part = module.substr(start, dot - start);
        lua_pushlstring(L, part.data(), part.size());
        // Raw access keeps metamethods on the globals or a module table from running.
        lua_rawget(L, -2);
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            // The parent is at -4 below the new table, the key and the copy; the new table stays
            // on top as the next level.
            lua_rawset(L, -4);
        }
        else if (!lua_istable(L, -1))
        {
            const std::string type = luaL_typename(L, -1);
            // Drops the value and its parent, restoring the stack before the throw.
            lua_pop(L, 2);
            throw std::logic_error("the module name " + std::string(module) + " is taken by a " + type + " value");
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
}

void PushRecordTable(lua_State* L, int record, const char* table)
{
    lua_getfield(L, record, table);
}
} // namespace

BinderRegistry& RegistryOf(lua_State* L)
{
    return *CoreOf(L).binder;
}

void InitBinder(lua_State* L, BinderRegistry& registry)
{
    lua_newtable(L);
    lua_newtable(L);
    // Weak values: an entry here does not keep its box alive.
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    registry.objectsRef = Ref(L);
    // One closure serves all classes. Lua 5.1 makes a new closure at each push, and == between
    // objects of two classes needs the same __eq in both metatables.
    lua_pushcfunction(L, BoxEqual);
    registry.equalRef = Ref(L);
    lua_pushcfunction(L, BoxGc);
    registry.gcRef = Ref(L);
    lua_pushcfunction(L, BoxToString);
    registry.toStringRef = Ref(L);

    if (luaL_loadbuffer(L, CLASS_SUPPORT_SOURCE, std::strlen(CLASS_SUPPORT_SOURCE), SUPPORT_CHUNK) != 0)
        throw std::runtime_error("binder: " + ErrorText(L, -1));
    CallInternal(L, 0, 2);
    // The chunk returns the setup function first and the base linker second, so the linker is on
    // top and is stored first.
    registry.setBaseRef = Ref(L);
    registry.setupRef = Ref(L);
}

void PushWithForm(lua_State* L, const std::string& qualified, const ClassInfo* self, Form form)
{
    // Sets are held by pointer, so their addresses survive a rehash of the map; closures keep
    // those raw addresses as upvalues.
    std::unique_ptr<OverloadSet>& slot = RegistryOf(L).sets[qualified];
    if (!slot)
    {
        slot = std::make_unique<OverloadSet>();
        slot->name = qualified;
        slot->self = self;
    }
    slot->forms.push_back(std::move(form));
    // Stable, so forms with equal float counts keep registration order. A (number) form registered
    // before an (integer) one still ends up second, 1 against 0.
    std::stable_sort(slot->forms.begin(), slot->forms.end(),
                     [](const Form& a, const Form& b) { return a.floatParams < b.floatParams; });
    if (slot->forms.size() == 1)
    {
        // The thunk expects its callable (null when stateless) in upvalue 1 and the set in upvalue
        // 2. Once a second form arrives, the Dispatch closure replaces this one when it is
        // published under the same key.
        lua_pushlightuserdata(L, slot->forms.front().callable);
        lua_pushlightuserdata(L, slot.get());
        lua_pushcclosure(L, slot->forms.front().single, 2);
    }
    else
    {
        lua_pushlightuserdata(L, slot.get());
        lua_pushcclosure(L, Dispatch, 1);
    }
}

int ArgumentError(lua_State* L, const OverloadSet* set)
{
    {
        // The inner block destroys the message string before lua_error, which may jump past
        // destructors.
        const std::string message = DescribeMismatch(L, *set);
        PushWhere(L);
        lua_pushlstring(L, message.data(), message.size());
    }
    lua_concat(L, 2);
    return lua_error(L);
}

void RecordNativeError(lua_State* L, const std::exception& e)
{
    StateCore& core = CoreOf(L);
    core.lastNative = std::current_exception();
    // Kept in the state core so that RaiseNativeError owns no string when lua_error leaves it.
    core.nativeMessage = e.what();
}

int RaiseNativeError(lua_State* L)
{
    const StateCore& core = CoreOf(L);
    PushWhere(L);
    lua_pushlstring(L, core.nativeMessage.data(), core.nativeMessage.size());
    lua_concat(L, 2);
    return lua_error(L);
}

LuaTable OpenClass(lua_State* L, ClassInfo& info, std::string_view name, std::string_view module)
{
    BinderRegistry& registry = RegistryOf(L);
    const int top = lua_gettop(L);
    // Classes are found by C++ type, not name: reopening one returns its first record and ignores
    // the name and module given now.
    if (auto it = registry.classes.find(std::type_index(*info.type)); it != registry.classes.end())
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, it->second.recordRef);
        LuaTable record = LuaTable::FromStack(L, -1);
        lua_settop(L, top);
        return record;
    }

    const std::string qualified = module.empty() ? std::string(name) : std::string(module) + "." + std::string(name);
    PushModule(L, module);
    const int moduleIndex = lua_gettop(L);
    lua_createtable(L, 0, 12);
    const int record = lua_gettop(L);
    for (const char* table : RECORD_TABLES)
    {
        lua_newtable(L);
        lua_setfield(L, record, table);
    }
    lua_pushlstring(L, qualified.data(), qualified.size());
    lua_setfield(L, record, "name");

    // These defaults go in first, so a later Publish into IM under the same event, as ToString
    // does, replaces them.
    PushRecordTable(L, record, "IM");
    lua_rawgeti(L, LUA_REGISTRYINDEX, registry.equalRef);
    lua_setfield(L, -2, "__eq");
    lua_rawgeti(L, LUA_REGISTRYINDEX, registry.gcRef);
    lua_setfield(L, -2, "__gc");
    lua_rawgeti(L, LUA_REGISTRYINDEX, registry.toStringRef);
    lua_setfield(L, -2, "__tostring");
    lua_pop(L, 1);

    PushRecordTable(L, record, "C");
    PushRecordTable(L, record, "CM");
    lua_setmetatable(L, -2);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -2);
    lua_rawset(L, moduleIndex);
    lua_pop(L, 1);

    lua_rawgeti(L, LUA_REGISTRYINDEX, registry.setupRef);
    lua_pushvalue(L, record);
    CallInternal(L, 1, 0);

    PushRecordTable(L, record, "IM");
    const int metatableRef = Ref(L);
    LuaTable out = LuaTable::FromStack(L, record);
    lua_pushvalue(L, record);
    const int recordRef = Ref(L);
    // Entered only after setup has succeeded, so a throw above leaves the type unregistered.
    registry.classes.emplace(std::type_index(*info.type), ClassEntry{&info, metatableRef, recordRef});
    // Class<T> reads this name once OpenClass returns and prefixes its set names with it;
    // DescribeMember searches by it.
    info.name = qualified;
    lua_settop(L, top);
    return out;
}

void LinkBase(lua_State* L, const LuaTable& record, const ClassInfo& base)
{
    BinderRegistry& registry = RegistryOf(L);
    auto it = registry.classes.find(std::type_index(*base.type));
    if (it == registry.classes.end())
        throw std::logic_error("register the base class " + base.DisplayName() + " before the classes derived from it");
    // Argument order is the linker first, then the derived record, then the base record.
    lua_rawgeti(L, LUA_REGISTRYINDEX, registry.setBaseRef);
    record.Push(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, it->second.recordRef);
    CallInternal(L, 2, 0);
}

void Publish(lua_State* L, const LuaTable& record, std::initializer_list<const char*> tables, const std::string& key)
{
    // With the value at index 3, the record sits at 4 and each subtable at 5 in turn; the final
    // settop(2) drops value and record.
    const int value = lua_gettop(L);
    record.Push(L);
    for (const char* table : tables)
    {
        PushRecordTable(L, value + 1, table);
        lua_pushlstring(L, key.data(), key.size());
        lua_pushvalue(L, value);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    lua_settop(L, value - 1);
}
} // namespace hk::lua::detail

namespace hk::lua
{
std::optional<MemberKinds> DescribeMember(LuaState& state, std::string_view className, std::string_view member)
{
    lua_State* L = state.L();
    detail::BinderRegistry& registry = detail::RegistryOf(L);
    const detail::ClassInfo* cls = nullptr;
    for (const auto& [type, entry] : registry.classes)
        if (entry.info->name == className)
            cls = entry.info;
    if (!cls)
        return std::nullopt;
    MemberKinds kinds;
    const int top = lua_gettop(L);
    auto has = [&](const char* table)
    {
        lua_getfield(L, -1, table);
        lua_pushlstring(L, member.data(), member.size());
        // A raw read sees only this record's own names; inherited ones are found when the loop
        // reaches the base. A constant false still counts as found, since only nil means absent.
        lua_rawget(L, -2);
        const bool found = !lua_isnil(L, -1);
        lua_pop(L, 2);
        return found;
    };
    // Flags add up along the chain: a getter in the derived class and a setter in its base give
    // both property and writable.
    for (; cls; cls = cls->base)
    {
        auto it = registry.classes.find(std::type_index(*cls->type));
        if (it == registry.classes.end())
            break;
        lua_rawgeti(L, LUA_REGISTRYINDEX, it->second.recordRef);
        kinds.function = kinds.function || has("C");
        kinds.method = kinds.method || has("M");
        kinds.property = kinds.property || has("G");
        kinds.writable = kinds.writable || has("S");
        kinds.staticProperty = kinds.staticProperty || has("SG");
        kinds.staticWritable = kinds.staticWritable || has("SS");
        kinds.constant = kinds.constant || has("K");
        kinds.classMetamethod = kinds.classMetamethod || has("CM");
        kinds.objectMetamethod = kinds.objectMetamethod || has("IM");
        lua_settop(L, top);
    }
    return kinds;
}
} // namespace hk::lua
