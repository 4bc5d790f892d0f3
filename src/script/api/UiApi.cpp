/*
 * Binds translated text, language choice and the event dispatcher to Lua, and converts the loosely
 * typed values that scripts pass to them. Format arguments of any Lua type become FormatArg
 * through the Stack specialization, which the binder uses for the argument lists of the text
 * methods. Separators are checked and narrowed to one char before the text lookup runs. Event
 * arguments arrive in eight optional slots and are packed into one list, with trailing nils
 * dropped, before they are dispatched.
 */
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"
#include "ui/EventDispatcher.h"
#include "ui/I18N.h"
#include "ui/LanguageMgr.h"

#include <algorithm>
#include <fmt/core.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace hk
{
namespace lua
{
// A format argument from any Lua value: nil, a boolean, a number (a 64-bit float, as Lua's
// numbers are) or a string as themselves, anything else as its type name and address.
template <> struct Stack<FormatArg>
{
    // Accepts every value, so an argument of this type never rules out an overload; Get has a
    // branch for each case.
    static bool Is(lua_State*, int, bool) noexcept { return true; }
    static FormatArg Get(lua_State* L, int i)
    {
        // The switch looks at the actual type and not at what Lua could convert, so the string "5"
        // stays text and does not become the number 5.
        switch (lua_type(L, i))
        {
        case LUA_TNONE:
        case LUA_TNIL:
            return FormatArg();
        case LUA_TBOOLEAN:
            return FormatArg(lua_toboolean(L, i) != 0);
        case LUA_TNUMBER:
            return FormatArg(static_cast<double>(lua_tonumber(L, i)));
        case LUA_TSTRING:
            return FormatArg(Stack<std::string_view>::Get(L, i));
        default:
            // Tables, functions, userdata and threads have no plain text form; a table appears as
            // "table: " followed by its address. Nothing is pushed, so the stack is unchanged.
            return FormatArg(fmt::format("{}: {}", luaL_typename(L, i), lua_topointer(L, i)));
        }
    }
    static std::string Name() { return "any"; }
};
} // namespace lua

namespace
{
// A separator character: a one-character string, or a character code as a number.
char Separator(const lua::LuaValue& value, const char* name)
{
    // A digit in quotes is the character itself: "5" gives '5', while the number 5 gives the
    // character with code 5.
    if (value.type() == LUA_TSTRING && value.String().size() == 1)
        return value.String()[0];
    // The range is tested before the cast to int, which would be undefined for a number too large
    // for int. The last test rejects fractions: 44 gives ',', but 44.5 falls through to the
    // exception.
    if (value.type() == LUA_TNUMBER && value.Number() >= 0 && value.Number() <= 255 &&
        value.Number() == static_cast<int>(value.Number()))
        return static_cast<char>(static_cast<int>(value.Number()));
    throw std::invalid_argument(std::string("getSeparateResString: ") + name + " is not a single character");
}

using Arg = std::optional<lua::LuaValue>;

// The event arguments of a call from Lua, up to the last one given that is not nil.
EventArgs Collect(std::initializer_list<const Arg*> args)
{
    EventArgs out;
    // Holds the 1-based position of the last argument that is not nil, and so the length of the
    // result. For (7, nil, "x", nil) it ends at 3, and the list becomes 7, nil, "x".
    std::size_t used = 0;
    std::size_t i = 0;
    for (const Arg* a : args)
    {
        ++i;
        if (*a && !(*a)->IsNil())
            used = i;
    }
    out.reserve(used);
    for (const Arg* a : args)
    {
        // Checked before adding, so a call with only nils stops at once and returns an empty list.
        if (out.size() == used)
            break;
        // A gap before the last used slot is filled with an empty LuaValue, so that later
        // arguments keep their positions for the handlers.
        out.push_back(*a ? **a : lua::LuaValue());
    }
    return out;
}
} // namespace

void RegisterUiApi(lua::LuaState& state)
{
    // GetStr and getResString are overloaded and go through lambdas that fix the argument types.
    // The two forms of getResString differ in their first argument: a numeric key, or a list of
    // booleans that goes with the values.
    lua::Class<I18N>(state, "I18N")
        .Constructor<>()
        .StaticProperty("instance", [] { return &I18N::instance(); })
        .Method<&I18N::Init>("Init")
        .Method<&I18N::Reload>("Reload")
        .Static("GetStr", [](std::int32_t key) -> const std::string& { return I18N::GetStr(key); })
        .Static("GetStr", [](std::int32_t key, const std::vector<FormatArg>& args) { return I18N::GetStr(key, args); })
        .Method<&I18N::GetString>("GetString")
        .Method("getSeparateResString",
                [](I18N& self, std::int32_t key, std::int32_t key2, const lua::LuaValue& sp1, const lua::LuaValue& sp2,
                   bool defaultOutput) {
                    // Both separators are converted while the arguments are evaluated, so a bad
                    // one throws before the lookup starts.
                    return self.getSeparateResString(key, key2, Separator(sp1, "sp1"), Separator(sp2, "sp2"),
                                                     defaultOutput);
                })
        .Method("getResString", [](I18N& self, std::int32_t key, const std::vector<FormatArg>& args)
                { return self.getResString(key, args); })
        .Method("getResString",
                [](I18N& self, const std::vector<bool>& indices, const std::vector<FormatArg>& values)
                {
                    // std::vector<bool> packs its bits: copy them out for the span.
                    const auto flags = std::make_unique<bool[]>(indices.size());
                    // The span only borrows this array, which is freed when the lambda returns;
                    // the result must therefore not refer to it.
                    std::copy(indices.begin(), indices.end(), flags.get());
                    return self.getResString(std::span<const bool>(flags.get(), indices.size()), values);
                });

    // A script can assign language, while languageIndex has no write access and can only be read.
    lua::Class<LanguageMgr>(state, "LanguageMgr")
        .Constructor<>()
        .StaticProperty("instance", [] { return &LanguageMgr::instance(); })
        .Method<&LanguageMgr::Init>("Init")
        .Method<&LanguageMgr::ChangeLanguageType>("ChangeLanguageType")
        .Property<&LanguageMgr::language>("language", lua::rw)
        .Property<&LanguageMgr::languageIndex>("languageIndex");

    // MyEventHandler(fn) or MyEventHandler(fn, self): a handler for the dispatcher.
    lua::Class<MyEventHandler>(state, "MyEventHandler")
        .ClassMetamethod("__call",
                         [](const lua::LuaTable&, const lua::LuaFunction& fn, const std::optional<lua::LuaTable>& self)
                         { return std::make_unique<MyEventHandler>(fn, self.value_or(lua::LuaTable())); });

    // A handler is a MyEventHandler, or a plain Lua function (wrapped without a self table).
    using ED = EventDispatcher;
    // A nil handler is passed on as a default MyEventHandler. For a plain function a new
    // MyEventHandler is built on each call, so UnRegist passes a different object from the one
    // given to Regist, and finding the match depends on how the dispatcher compares handlers.
    // DispatchEvent forwards at most eight arguments after the event name.
    lua::Class<ED>(state, "EventDispatcher")
        .Constructor<>()
        .StaticProperty("instance", [] { return &ED::instance(); })
        .Method("Regist", [](ED& self, const std::string& evt, const MyEventHandler* handler)
                { self.Regist(evt, handler ? *handler : MyEventHandler()); })
        .Method("Regist", [](ED& self, const std::string& evt, const lua::LuaFunction& fn)
                { self.Regist(evt, MyEventHandler(fn)); })
        .Method("UnRegist", [](ED& self, const std::string& evt, const MyEventHandler* handler)
                { self.UnRegist(evt, handler ? *handler : MyEventHandler()); })
        .Method("UnRegist", [](ED& self, const std::string& evt, const lua::LuaFunction& fn)
                { self.UnRegist(evt, MyEventHandler(fn)); })
        .Method("DispatchEvent",
                [](ED& self, const std::string& evt, const Arg& a1, const Arg& a2, const Arg& a3, const Arg& a4,
                   const Arg& a5, const Arg& a6, const Arg& a7, const Arg& a8) {
                    self.DispatchEvent(evt, Collect({&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8}));
                })
        .Method<&ED::ClearEvents>("ClearEvents");
}
} // namespace hk
