#pragma once
// Handles by which native code holds Lua values: LuaRef (any value), LuaFunction, LuaTable, and
// LuaValue, the dynamic value of calls that take and return arrays of values.
//
// A handle keeps its value alive in the registry. Copies share one registry slot; when the last
// copy goes, on whatever thread, the slot is queued and the state's Collect() frees it on the
// main thread. Handles outlive their state safely: using one afterwards throws LuaException.
// The templates of calls and field access are defined in Stack.h (include LuaState.h).

#include "script/binding/StateCore.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hk::lua
{
class LuaValue;

class LuaRef
{
public:
    LuaRef() = default;
    // A reference to the value at `index`; nil (or none) gives an empty reference.
    static LuaRef FromStack(lua_State* L, int index);

    bool IsEmpty() const noexcept { return !m_block; }
    explicit operator bool() const noexcept { return !IsEmpty(); }
    // The Lua type of the value (LUA_TNIL when empty); main thread.
    int type() const;
    // Pushes the value, nil when empty; throws LuaException once the state is closed.
    void Push(lua_State* L) const;
    // The state the value lives in; throws LuaException when empty or closed.
    lua_State* state() const;
    // Empties this handle (the slot is released with the last copy).
    void Reset() noexcept { m_block.reset(); }

    // The same registry slot (copies of one reference).
    friend bool operator==(const LuaRef& a, const LuaRef& b) noexcept { return a.m_block == b.m_block; }

protected:
    friend class LuaState;
    struct Block
    {
        Block(std::shared_ptr<detail::StateCore> c, int r) : core(std::move(c)), ref(r) {}
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block() { core->Release(ref); }

        std::shared_ptr<detail::StateCore> core;
        int ref;
    };

    // Takes over a registry slot of `core`'s state.
    static LuaRef Adopt(std::shared_ptr<detail::StateCore> core, int ref);
    // The open state of a non-empty reference; throws LuaException otherwise.
    const Block& Checked() const;

    std::shared_ptr<Block> m_block;
};

class LuaFunction : public LuaRef
{
public:
    LuaFunction() = default;
    // Throws LuaException when the value at `index` is neither a function nor nil.
    static LuaFunction FromStack(lua_State* L, int index);

    // Calls the function with native arguments and converts its first result to R (void: no
    // result). A Lua error, or a result that is not an R, throws LuaException carrying the
    // message with the traceback.
    template <class R = void, class... A> [[gnu::always_inline]] inline R Call(const A&... args) const;
    // Calls the function with an array of values; all its results.
    std::vector<LuaValue> CallValues(std::span<const LuaValue> args) const;

private:
    friend class LuaValue;
    friend class LuaState;
    explicit LuaFunction(LuaRef ref) : LuaRef(std::move(ref)) {}

    const Block& Usable() const { return m_block && m_block->core->L ? *m_block : Checked(); }
};

namespace detail
{
// The call of the function in registry slot `ref` of `core`'s open state, shared by function
// references and calls by name (defined in Stack.h).
template <class R, class... A>
[[gnu::always_inline]] inline R CallRegistered(StateCore& core, int ref, const A&... args);
// Pushes the message handler and the function.
inline lua_State* BeginCall(StateCore& core, int ref)
{
    lua_State* L = core.L;
    PushTraceback(L, core);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (core.lastNative) [[unlikely]]
        core.lastNative = nullptr;
    return L;
}
[[noreturn]] void ThrowCallError(StateCore& core, lua_State* L);
// The protected call of the function and `nargs` arguments above the handler; on a Lua error
// both go and LuaException flies. On success the handler stays under the results. The
// handler's index is relative to the top: no lua_gettop on this path.
inline void RunCall(StateCore& core, lua_State* L, int nargs, int nresults)
{
    if (lua_pcall(L, nargs, nresults, -(nargs + 2)) != 0) [[unlikely]]
        ThrowCallError(core, L);
}
} // namespace detail

class LuaTable : public LuaRef
{
public:
    LuaTable() = default;
    // Throws LuaException when the value at `index` is neither a table nor nil.
    static LuaTable FromStack(lua_State* L, int index);

    // Raw field access (no metamethods). Get throws LuaException when the field is not a V;
    // ask for std::optional<V> or LuaValue where the field may be missing.
    template <class V = LuaValue, class K> V Get(const K& key) const;
    template <class K, class V> void Set(const K& key, const V& value) const;
    // The length of the array part (the # operator without metamethods).
    std::size_t Length() const;

private:
    friend class LuaValue;
    friend class LuaState;
    explicit LuaTable(LuaRef ref) : LuaRef(std::move(ref)) {}
};

// A Lua value held natively: nil, boolean, number and string by value, everything else
// (tables, functions, userdata, coroutines) by reference.
class LuaValue
{
public:
    LuaValue() = default;
    LuaValue(std::nullptr_t) {}
    LuaValue(bool b) : m_value(b) {}
    template <class N>
    requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>) LuaValue(N n) : m_value(static_cast<double>(n)) {}
    LuaValue(std::string s) : m_value(std::move(s)) {}
    LuaValue(std::string_view s) : m_value(std::string(s)) {}
    LuaValue(const char* s) : m_value(std::string(s)) {}
    LuaValue(LuaRef ref);

    static LuaValue FromStack(lua_State* L, int index);

    int type() const;
    bool IsNil() const { return type() == LUA_TNIL; }
    // Lua's truth: everything but nil and false.
    bool IsTrue() const;
    // These throw LuaException when the value has another type.
    bool Boolean() const;
    double Number() const;
    const std::string& String() const;
    LuaTable Table() const;
    LuaFunction Function() const;
    const LuaRef& Ref() const;

    void Push(lua_State* L) const;

    // Same type and value; references compare by slot.
    friend bool operator==(const LuaValue& a, const LuaValue& b) { return a.m_value == b.m_value; }

private:
    std::variant<std::monostate, bool, double, std::string, LuaRef> m_value;
    int m_refType = LUA_TNIL;
};
} // namespace hk::lua
