/*
 * Reads the binder's records back into plain descriptions of the registered classes. Member names
 * come from the Lua tables of each class record and call forms from the registry's overload sets,
 * keyed with "." for statics and properties and ":" for methods and metamethods; Describe joins
 * the two. Only a class's own members are listed, because the table traversal doesn't follow the
 * links to its base.
 */
#include "script/binding/ApiCatalog.h"

#include "script/binding/BinderDetail.h"
#include "script/binding/StateCore.h"

#include <algorithm>
#include <set>

namespace hk::lua
{
namespace
{
using detail::BinderRegistry;

// The string keys of record[table], sorted.
std::set<std::string> KeysOf(lua_State* L, int record, const char* table)
{
    std::set<std::string> keys;
    // The index must be absolute, since the pushes here move the top of the stack.
    lua_getfield(L, record, table);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0)
    {
        // Drops the value and leaves the key for the next lua_next. The key's type is tested
        // before lua_tostring because that call would turn a number key into a string in place and
        // upset the traversal.
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TSTRING)
            keys.emplace(lua_tostring(L, -1));
    }
    lua_pop(L, 1);
    return keys;
}

// `leading` more arguments are left out of each form (the class table of a "__call").
std::vector<std::string> FormsOf(const BinderRegistry& registry, const std::string& setName, int leading = 0)
{
    // A name without an overload set gives an empty list and no error, which Describe uses to
    // filter metamethods.
    std::vector<std::string> forms;
    if (auto it = registry.sets.find(setName); it != registry.sets.end())
        for (const detail::Form& form : it->second->forms)
            forms.push_back(form.describe(form.skip + leading));
    return forms;
}

// A getter's form "() -> integer" reads as its value's type.
std::vector<std::string> ValueTypes(std::vector<std::string> forms)
{
    // In "() -> integer" the arrow is found at 2, so the text from 6 on, "integer", is kept; a
    // form without an arrow stays whole.
    for (std::string& form : forms)
        if (std::size_t arrow = form.find(" -> "); arrow != std::string::npos)
            form = form.substr(arrow + 4);
    return forms;
}

std::string ConstantText(lua_State* L, int record, const std::string& key)
{
    lua_getfield(L, record, "K");
    lua_getfield(L, -1, key.c_str());
    std::string text;
    switch (lua_type(L, -1))
    {
    case LUA_TBOOLEAN:
        text = lua_toboolean(L, -1) ? "true" : "false";
        break;
    case LUA_TNUMBER:
    case LUA_TSTRING:
        // Quotes keep the string "1" apart from the number 1, which is printed bare.
        text = lua_type(L, -1) == LUA_TSTRING ? "\"" + std::string(lua_tostring(L, -1)) + "\""
                                              : std::string(lua_tostring(L, -1));
        break;
    default:
        text = luaL_typename(L, -1);
    }
    lua_pop(L, 2);
    return text;
}

ApiClass Describe(lua_State* L, const BinderRegistry& registry, const detail::ClassEntry& entry)
{
    const std::string& qualified = entry.info->name;
    ApiClass out;
    // The last dot splits the name: "Hearthkit.NetworkManager" gives module "Hearthkit" and name
    // "NetworkManager", while "UGUITool" gets an empty module.
    const std::size_t dot = qualified.rfind('.');
    out.module = dot == std::string::npos ? "" : qualified.substr(0, dot);
    out.name = dot == std::string::npos ? qualified : qualified.substr(dot + 1);
    out.base = entry.info->base ? entry.info->base->name : "";
    out.engineObject = entry.info->engineObject;

    lua_rawgeti(L, LUA_REGISTRYINDEX, entry.recordRef);
    const int record = lua_gettop(L);
    const std::set<std::string> methods = KeysOf(L, record, "M");
    // C holds methods as well as statics, so names also found in M are skipped here and described
    // below as methods.
    for (const std::string& key : KeysOf(L, record, "C"))
    {
        if (methods.contains(key))
            continue;
        std::vector<std::string> forms = FormsOf(registry, qualified + "." + key);
        if (key == "New")
            out.constructors = std::move(forms);
        else
            out.functions.push_back({key, std::move(forms), false, {}});
    }
    for (const std::string& key : methods)
        out.methods.push_back({key, FormsOf(registry, qualified + ":" + key), false, {}});
    // IM also holds the look-up functions that class setup installs; a key without an overload set
    // is left out.
    for (const std::string& key : KeysOf(L, record, "IM"))
        if (std::vector<std::string> forms = FormsOf(registry, qualified + ":" + key); !forms.empty())
            out.metamethods.push_back({key, std::move(forms), false, {}});
    // The class table arrives as the first argument of "__call", and scripts don't write it, so
    // one leading argument is hidden.
    if (KeysOf(L, record, "CM").contains("__call"))
        out.callForms = FormsOf(registry, qualified + ".__call", 1);

    // The getter tables decide which properties are listed; the setter tables only mark them
    // writable.
    const std::set<std::string> setters = KeysOf(L, record, "S");
    for (const std::string& key : KeysOf(L, record, "G"))
        out.properties.push_back(
            {key, ValueTypes(FormsOf(registry, qualified + "." + key)), setters.contains(key), {}});
    const std::set<std::string> staticSetters = KeysOf(L, record, "SS");
    for (const std::string& key : KeysOf(L, record, "SG"))
        out.staticProperties.push_back(
            {key, ValueTypes(FormsOf(registry, qualified + "." + key)), staticSetters.contains(key), {}});
    for (const std::string& key : KeysOf(L, record, "K"))
        out.constants.push_back({key, {}, false, ConstantText(L, record, key)});
    // Removes the record, so describing class after class doesn't grow the stack.
    lua_settop(L, record - 1);
    return out;
}
} // namespace

std::vector<ApiClass> DescribeApi(const LuaState& state)
{
    lua_State* L = state.L();
    const BinderRegistry& registry = detail::RegistryOf(L);
    std::vector<ApiClass> classes;
    for (const auto& [type, entry] : registry.classes)
        classes.push_back(Describe(L, registry, entry));
    std::sort(classes.begin(), classes.end(),
              [](const ApiClass& a, const ApiClass& b)
              { return std::tie(a.module, a.name) < std::tie(b.module, b.name); });
    return classes;
}
} // namespace hk::lua
