/*
 * Moves values between the Lua stack and native handles, and runs calls on arrays of such values.
 * FromStack puts a value in a registry slot owned by a shared block, and Push reads it back after
 * checking that the state is open and the same. LuaValue copies simple values and goes through
 * LuaRef for the rest. Reading a type or length pushes the value for a moment and pops it again,
 * so the stack ends level.
 */
#include "script/binding/LuaRef.h"

#include "script/binding/LuaException.h"
#include "script/binding/Stack.h"

namespace hk::lua
{
namespace
{
[[noreturn]] void ThrowWrongType(const char* want, int got)
{
    throw LuaException(std::string("the value is a ") + lua_typename(nullptr, got) + ", not a " + want);
}
} // namespace

// ---- LuaRef -------------------------------------------------------------------------------

LuaRef LuaRef::Adopt(std::shared_ptr<detail::StateCore> core, int ref)
{
    LuaRef out;
    // These two refs stand for no slot, so no block is made whose destructor would release them.
    if (ref != LUA_REFNIL && ref != LUA_NOREF)
        out.m_block = std::make_shared<Block>(std::move(core), ref);
    return out;
}

LuaRef LuaRef::FromStack(lua_State* L, int index)
{
    if (lua_isnoneornil(L, index))
        return {};
    detail::StateCore& core = detail::CoreOf(L);
    // luaL_ref pops what it stores, so it gets a copy and the caller's stack stays as it was.
    lua_pushvalue(L, index);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return Adopt(core.shared_from_this(), ref);
}

const LuaRef::Block& LuaRef::Checked() const
{
    if (!m_block)
        throw LuaException("the Lua reference is empty");
    if (!m_block->core->L)
        throw LuaException("the Lua state of this reference is closed");
    return *m_block;
}

lua_State* LuaRef::state() const
{
    return Checked().core->L;
}

int LuaRef::type() const
{
    if (!m_block)
        return LUA_TNIL;
    lua_State* L = state();
    Push(L);
    const int t = lua_type(L, -1);
    lua_pop(L, 1);
    return t;
}

void LuaRef::Push(lua_State* L) const
{
    if (!m_block)
    {
        lua_pushnil(L);
        return;
    }
    const Block& b = Checked();
    // A slot number means something only in its own registry; elsewhere it would fetch an
    // unrelated value. Comparing cores instead of lua_State pointers leaves room for pushing onto
    // a coroutine's stack.
    if (&detail::CoreOf(L) != b.core.get())
        throw LuaException("the Lua reference belongs to another state");
    lua_rawgeti(L, LUA_REGISTRYINDEX, b.ref);
}

// ---- LuaFunction --------------------------------------------------------------------------

LuaFunction LuaFunction::FromStack(lua_State* L, int index)
{
    // Nil passes and becomes an empty function. The type is checked before a registry slot is
    // taken.
    if (!lua_isnoneornil(L, index) && !lua_isfunction(L, index))
        ThrowWrongType("function", lua_type(L, index));
    return LuaFunction(LuaRef::FromStack(L, index));
}

void detail::ThrowCallError(StateCore& core, lua_State* L)
{
    // The text is copied while the error is still on the stack; the pop then removes the error and
    // the message handler under it. BeginCall cleared lastNative, so an exception found here dates
    // from after this call began.
    std::string message = ErrorText(L, -1);
    lua_pop(L, 2);
    throw LuaException(message, core.lastNative);
}

std::vector<LuaValue> LuaFunction::CallValues(std::span<const LuaValue> args) const
{
    const Block& b = Usable();
    lua_State* L = b.core->L;
    const int base = lua_gettop(L);
    // Lua promises native code LUA_MINSTACK free slots, and PUC Lua's pushes do not grow the
    // stack: a longer array needs room for the handler, the function and its items first.
    const std::size_t slots = args.size() + 2;
    // 18 arguments make 20 slots and fit the promised room; 19 make 21 and must ask for more. The
    // LUAI_MAXCSTACK test comes first, so the cast to int cannot overflow.
    if (slots > LUA_MINSTACK && (slots > LUAI_MAXCSTACK || !lua_checkstack(L, static_cast<int>(slots))))
        throw LuaException("too many arguments for a Lua call: " + std::to_string(args.size()));
    const detail::TopRestore restore{L, base};
    detail::BeginCall(*b.core, b.ref);
    for (const LuaValue& v : args)
        v.Push(L);
    detail::RunCall(*b.core, L, static_cast<int>(args.size()), LUA_MULTRET);
    // The results lie above the message handler.
    const int first = base + 2;
    // With base 3 the handler is at 4 and two results at 5 and 6, so 6 - 5 + 1 reserves 2. Without
    // results top is base + 1, the reserve is 0 and the loop does not run.
    const int top = lua_gettop(L);
    std::vector<LuaValue> out;
    out.reserve(static_cast<std::size_t>(top - first + 1));
    for (int i = first; i <= top; ++i)
        out.push_back(LuaValue::FromStack(L, i));
    return out;
}

// ---- LuaTable -----------------------------------------------------------------------------

LuaTable LuaTable::FromStack(lua_State* L, int index)
{
    if (!lua_isnoneornil(L, index) && !lua_istable(L, index))
        ThrowWrongType("table", lua_type(L, index));
    return LuaTable(LuaRef::FromStack(L, index));
}

std::size_t LuaTable::Length() const
{
    lua_State* L = state();
    Push(L);
    const std::size_t n = lua_objlen(L, -1);
    lua_pop(L, 1);
    return n;
}

// ---- LuaValue -----------------------------------------------------------------------------

LuaValue::LuaValue(LuaRef ref) : m_refType(ref.type())
{
    if (!ref.IsEmpty())
        m_value = std::move(ref);
}

LuaValue LuaValue::FromStack(lua_State* L, int index)
{
    // Switching on the actual type keeps the string "10" a string, though Lua could convert it. It
    // also means lua_tolstring, which changes a number in place, only ever sees strings.
    switch (lua_type(L, index))
    {
    case LUA_TBOOLEAN:
        return LuaValue(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
        return LuaValue(lua_tonumber(L, index));
    case LUA_TSTRING:
    {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        return LuaValue(std::string(s, len));
    }
    case LUA_TNONE:
    case LUA_TNIL:
        return LuaValue();
    default:
    {
        LuaValue out;
        out.m_refType = lua_type(L, index);
        out.m_value = LuaRef::FromStack(L, index);
        return out;
    }
    }
}

int LuaValue::type() const
{
    // The cases are positions in the m_value variant, here and in Push, so reordering its
    // alternatives means changing both switches. The type of a reference was stored at
    // construction, so this needs no Lua stack and works after the state closes.
    switch (m_value.index())
    {
    case 1:
        return LUA_TBOOLEAN;
    case 2:
        return LUA_TNUMBER;
    case 3:
        return LUA_TSTRING;
    case 4:
        return m_refType;
    default:
        return LUA_TNIL;
    }
}

bool LuaValue::IsTrue() const
{
    if (const bool* b = std::get_if<bool>(&m_value))
        return *b;
    // Zero and the empty string count as true, as in Lua.
    return !std::holds_alternative<std::monostate>(m_value);
}

bool LuaValue::Boolean() const
{
    if (const bool* b = std::get_if<bool>(&m_value))
        return *b;
    ThrowWrongType("boolean", type());
}

double LuaValue::Number() const
{
    if (const double* d = std::get_if<double>(&m_value))
        return *d;
    ThrowWrongType("number", type());
}

const std::string& LuaValue::String() const
{
    if (const std::string* s = std::get_if<std::string>(&m_value))
        return *s;
    ThrowWrongType("string", type());
}

const LuaRef& LuaValue::Ref() const
{
    if (const LuaRef* r = std::get_if<LuaRef>(&m_value))
        return *r;
    ThrowWrongType("table, function, userdata or thread", type());
}

LuaTable LuaValue::Table() const
{
    // Once the type matches, the variant must hold a reference, so Ref() cannot throw. The
    // returned table shares its registry slot.
    if (type() != LUA_TTABLE)
        ThrowWrongType("table", type());
    return LuaTable(Ref());
}

LuaFunction LuaValue::Function() const
{
    if (type() != LUA_TFUNCTION)
        ThrowWrongType("function", type());
    return LuaFunction(Ref());
}

void LuaValue::Push(lua_State* L) const
{
    switch (m_value.index())
    {
    case 1:
        lua_pushboolean(L, std::get<bool>(m_value) ? 1 : 0);
        break;
    case 2:
        lua_pushnumber(L, std::get<double>(m_value));
        break;
    case 3:
    {
        const std::string& s = std::get<std::string>(m_value);
        // The explicit length keeps zero bytes inside the string.
        lua_pushlstring(L, s.data(), s.size());
        break;
    }
    case 4:
        std::get<LuaRef>(m_value).Push(L);
        break;
    default:
        lua_pushnil(L);
        break;
    }
}
} // namespace hk::lua
