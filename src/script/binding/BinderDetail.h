#pragma once
// The machinery under Class<T>: call thunks and overload sets.
//
// Every bound function is a C closure whose thunk is a template instantiated for its callable:
// matching, reading the arguments and pushing the results are inlined, and nothing is
// allocated per call. A callable without state (a function given as a template argument, a
// lambda without captures) is known to its thunk; only one with state is reached through the
// closure's upvalue, which costs a little per call. A single form checks and reads each
// argument in one step (Lua's coercions allowed, as luaL_check* do). A name with several
// overloads gets a dispatcher that tries each form's matcher, strict types first, then with
// coercions; forms with fewer float parameters come first, so an integer form is tried before
// a float form.
//
// A thunk reads all its arguments before the call, catches std::exception around the call
// only, leaves the catch block, and raises the Lua error from a frame without live C++
// objects, so a longjmp never skips a destructor. Lua errors raised inside the call (a nested
// Lua call that failed, memory) are not std::exception and pass through untouched.

#include "script/binding/Stack.h"

#include <cassert>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hk::lua::detail
{
// ---- the state-wide records of the binder ----------------------------------------------

struct Form
{
    bool (*match)(lua_State*, bool lenient);
    int (*invoke)(lua_State*, void* callable);
    lua_CFunction single; // the thunk when the form is the only one
    void* callable;
    int floatParams;
    std::string signature;
    // The form for the reference, "(integer, string) -> boolean", made on demand so that the
    // classes it names have their Lua names by then.
    std::string (*describe)(int skip);
    int skip;
};

// All forms under one Lua name. `self` is set for members, whose first argument is the object.
struct OverloadSet
{
    std::string name;
    const ClassInfo* self = nullptr;
    std::vector<Form> forms;
};

struct ClassEntry
{
    ClassInfo* info;
    int metatableRef;
    int recordRef;
};

struct BinderRegistry
{
    std::unordered_map<std::string, std::unique_ptr<OverloadSet>> sets;
    std::vector<std::unique_ptr<void, void (*)(void*)>> callables;
    std::unordered_map<std::type_index, ClassEntry> classes;
    int objectsRef = LUA_NOREF; // weak table: identity -> box
    int equalRef = LUA_NOREF;   // the one __eq of every class (Lua compares __eq by identity)
    int gcRef = LUA_NOREF;
    int toStringRef = LUA_NOREF;
    int setupRef = LUA_NOREF; // Lua side of the class tables (BaseScripts)
    int setBaseRef = LUA_NOREF;
};

BinderRegistry& RegistryOf(lua_State* L);
// Prepares the binder of a new state.
void InitBinder(lua_State* L, BinderRegistry& registry);

template <class F> void* StoreCallable(BinderRegistry& registry, F f)
{
    auto* p = new F(std::move(f));
    registry.callables.emplace_back(p, [](void* q) { delete static_cast<F*>(q); });
    return p;
}

// Adds a form to the set `qualified` and pushes the set's closure.
void PushWithForm(lua_State* L, const std::string& qualified, const ClassInfo* self, Form form);

// The cold paths of a thunk; each raises a Lua error.
int ArgumentError(lua_State* L, const OverloadSet* set);
// Called inside the catch block: records the exception and its message.
void RecordNativeError(lua_State* L, const std::exception& e);
// Called after the catch block: raises the recorded message as a Lua error.
int RaiseNativeError(lua_State* L);

// ---- callables --------------------------------------------------------------------------

template <class... T> struct TypeList
{
};

template <class F> struct CallableTraits : CallableTraits<decltype(&F::operator())>
{
};
template <class R, class... A> struct CallableTraits<R (*)(A...)>
{
    using Result = R;
    using Args = TypeList<A...>;
};
template <class R, class... A> struct CallableTraits<R (*)(A...) noexcept> : CallableTraits<R (*)(A...)>
{
};
// operator() of function objects
template <class C, class R, class... A> struct CallableTraits<R (C::*)(A...)> : CallableTraits<R (*)(A...)>
{
};
template <class C, class R, class... A> struct CallableTraits<R (C::*)(A...) const> : CallableTraits<R (*)(A...)>
{
};
template <class C, class R, class... A> struct CallableTraits<R (C::*)(A...) noexcept> : CallableTraits<R (*)(A...)>
{
};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const noexcept> : CallableTraits<R (*)(A...)>
{
};

// A member function called on the object as T& (T may derive from the member's class).
template <class T, class F, class R, class List> struct MemberCall;
template <class T, class F, class R, class... A> struct MemberCall<T, F, R, TypeList<A...>>
{
    F f;
    R operator()(T& self, A... a) const { return (self.*f)(std::forward<A>(a)...); }
};
template <class T, class F> auto AdaptMember(F f)
{
    using Traits = CallableTraits<F>;
    return MemberCall<T, F, typename Traits::Result, typename Traits::Args>{f};
}

template <class T, class M, class C> struct FieldGetter
{
    M C::*field;
    const M& operator()(T& self) const { return self.*field; }
};
template <class T, class M, class C> struct FieldSetter
{
    M C::*field;
    void operator()(T& self, M value) const { self.*field = std::move(value); }
};
template <class M> struct VariableGetter
{
    M* variable;
    const M& operator()() const { return *variable; }
};
template <class M> struct VariableSetter
{
    M* variable;
    void operator()(M value) const { *variable = std::move(value); }
};

// Functions given as template arguments: callables without state.
template <auto FN, class R, class List> struct FixedFunction;
template <auto FN, class R, class... A> struct FixedFunction<FN, R, TypeList<A...>>
{
    R operator()(A... a) const { return FN(std::forward<A>(a)...); }
};
template <class T, auto FN, class R, class List> struct FixedMember;
template <class T, auto FN, class R, class... A> struct FixedMember<T, FN, R, TypeList<A...>>
{
    R operator()(T& self, A... a) const { return (self.*FN)(std::forward<A>(a)...); }
};
template <class T, auto FIELD> struct FixedFieldGetter
{
    const auto& operator()(T& self) const { return self.*FIELD; }
};
template <class T, auto FIELD, class M> struct FixedFieldSetter
{
    void operator()(T& self, M value) const { self.*FIELD = std::move(value); }
};
template <auto VARIABLE> struct FixedVariableGetter
{
    const auto& operator()() const { return *VARIABLE; }
};
template <auto VARIABLE, class M> struct FixedVariableSetter
{
    void operator()(M value) const { *VARIABLE = std::move(value); }
};

template <class P> struct FieldOf;
template <class M, class C> struct FieldOf<M C::*>
{
    using Type = M;
};

// The callable of a function, member function, field or variable given as a template argument;
// fields and variables give their getter.
template <class T, auto FN> auto Fixed()
{
    using P = decltype(FN);
    if constexpr (std::is_member_function_pointer_v<P>)
        return FixedMember<T, FN, typename CallableTraits<P>::Result, typename CallableTraits<P>::Args>{};
    else if constexpr (std::is_member_object_pointer_v<P>)
        return FixedFieldGetter<T, FN>{};
    else if constexpr (std::is_function_v<std::remove_pointer_t<P>>)
        return FixedFunction<FN, typename CallableTraits<P>::Result, typename CallableTraits<P>::Args>{};
    else
        return FixedVariableGetter<FN>{};
}
// The setter of a field or variable given as a template argument.
template <class T, auto FN> auto FixedSetter()
{
    using P = decltype(FN);
    if constexpr (std::is_member_object_pointer_v<P>)
        return FixedFieldSetter<T, FN, typename FieldOf<P>::Type>{};
    else
        return FixedVariableSetter<FN, std::remove_pointer_t<P>>{};
}

// A member pointer becomes a callable taking the object as T&; other callables stay.
template <class T, class F> auto AsCallable(F f)
{
    if constexpr (std::is_member_function_pointer_v<F>)
        return AdaptMember<T>(f);
    else
        return f;
}
template <class T, class F> auto AsGetter(F f)
{
    if constexpr (std::is_member_object_pointer_v<F>)
        return [&]<class M, class C>(M C::*field) { return FieldGetter<T, M, C>{field}; }(f);
    else
        return AsCallable<T>(f);
}

// ---- arguments and results --------------------------------------------------------------

template <class T> struct IsOptional : std::false_type
{
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type
{
};

template <class A> struct Arg
{
    using U = std::remove_cvref_t<A>;
    // A bound class taken by reference: a live object of that class.
    static constexpr bool OBJECT = !ValueType<U>;
    static_assert(!OBJECT || std::is_reference_v<A>, "pass bound classes by reference or pointer");
    using Stored = std::conditional_t<OBJECT, U*, U>;
    static constexpr bool OPTIONAL = IsOptional<U>::value;
    static constexpr bool FLOAT = std::is_floating_point_v<U>;

    static bool Is(lua_State* L, int i, bool lenient)
    {
        if constexpr (OBJECT)
        {
            const ObjectBox* box = BoxOf<U>(L, i);
            return box && box->Alive();
        }
        else
            return Stack<U>::Is(L, i, lenient);
    }
    static Stored Get(lua_State* L, int i, int top)
    {
        (void)top;
        if constexpr (OPTIONAL)
            if (i > top)
                return Stored{};
        if constexpr (OBJECT)
            return CastBox<U>(ToBox(L, i));
        else
            return Stack<U>::Get(L, i);
    }
    // Checks and reads in one step, with Lua's coercions; `ok` turns false on a mismatch.
    static Stored Read(lua_State* L, int i, int top, bool& ok)
    {
        if constexpr (OPTIONAL)
            if (i > top)
                return Stored{};
        if constexpr (OBJECT)
        {
            const ObjectBox* box = BoxOf<U>(L, i);
            if (!box || !box->Alive())
            {
                ok = false;
                return nullptr;
            }
            return CastBox<U>(box);
        }
        else if constexpr (requires(bool& b) { Stack<U>::Read(L, i, b); })
            return Stack<U>::Read(L, i, ok);
        else
        {
            if (!Stack<U>::Is(L, i, true))
            {
                ok = false;
                return Stored{};
            }
            return Stack<U>::Get(L, i);
        }
    }
    static decltype(auto) Pass(Stored& s)
    {
        if constexpr (OBJECT)
            return static_cast<A>(*s);
        else if constexpr (std::is_lvalue_reference_v<A>)
            return static_cast<A>(s);
        else
            return static_cast<U&&>(s);
    }
    static std::string Name()
    {
        if constexpr (OBJECT)
            return ClassOf<U>().DisplayName();
        else
            return Stack<U>::Name();
    }
};

template <class T> struct IsTuple : std::false_type
{
};
template <class... T> struct IsTuple<std::tuple<T...>> : std::true_type
{
};

template <class R> struct Result
{
    using U = std::remove_cvref_t<R>;
    static constexpr int COUNT = []
    {
        if constexpr (std::is_void_v<R>)
            return 0;
        else if constexpr (IsTuple<U>::value)
            return static_cast<int>(std::tuple_size_v<U>);
        else
            return 1;
    }();

    template <class V> static void Push(lua_State* L, V&& v)
    {
        if constexpr (IsTuple<U>::value)
            std::apply([L](auto&&... item)
                       { (Result<decltype(item)>::Push(L, std::forward<decltype(item)>(item)), ...); },
                       std::forward<V>(v));
        else if constexpr (!ValueType<U>)
        {
            static_assert(std::is_lvalue_reference_v<R>, "return bound classes by reference, pointer or smart pointer");
            PushPointer(L, &v);
        }
        else
            Stack<U>::Push(L, std::forward<V>(v));
    }

    // The result's Lua type for the reference; empty when there is none.
    static std::string Name()
    {
        if constexpr (std::is_void_v<R>)
            return {};
        else if constexpr (IsTuple<U>::value)
            return []<std::size_t... I>(std::index_sequence<I...>)
            {
                std::string out;
                ((out += (I ? ", " : "") + Result<std::tuple_element_t<I, U>>::Name()), ...);
                return out;
            }
        (std::make_index_sequence<std::tuple_size_v<U>>{});
        else if constexpr (!ValueType<U>) return ClassOf<U>().DisplayName();
        else if constexpr (requires { Stack<U>::Name(); }) return Stack<U>::Name();
        else return "any";
    }
};

// ---- the thunks -------------------------------------------------------------------------

template <class F, class R, class List> struct Binding;
template <class F, class R, class... A> struct Binding<F, R, TypeList<A...>>
{
    static constexpr int COUNT = static_cast<int>(sizeof...(A));
    // Trailing optional parameters may be left out.
    static constexpr int REQUIRED = []
    {
        constexpr bool optional[] = {Arg<A>::OPTIONAL..., false};
        int n = COUNT;
        while (n > 0 && optional[n - 1])
            --n;
        return n;
    }();

    static bool Match(lua_State* L, bool lenient)
    {
        const int n = lua_gettop(L);
        if (n < REQUIRED || n > COUNT)
            return false;
        return MatchEach(L, n, lenient, std::index_sequence_for<A...>{});
    }

    static int Invoke(lua_State* L, void* callable)
    {
        return InvokeEach(L, CallableOf(callable), lua_gettop(L), std::index_sequence_for<A...>{});
    }

    // The thunk of a name with one form.
    static int Single(lua_State* L)
    {
        if constexpr (FUSED)
            return SingleEach(L, std::index_sequence_for<A...>{});
        else
        {
            if (!Match(L, true))
                return ArgumentError(L, SetOf(L));
            return Invoke(L, STATELESS ? nullptr : lua_touserdata(L, lua_upvalueindex(1)));
        }
    }

    static int FloatParams() { return (0 + ... + (Arg<A>::FLOAT ? 1 : 0)); }

    // "(integer, string)"; `skip` leaves out the object of a member.
    static std::string Signature(int skip)
    {
        std::string out;
        int index = 0;
        auto add = [&](const std::string& name)
        {
            if (index++ >= skip)
                out += (out.empty() ? "" : ", ") + name;
        };
        (add(Arg<A>::Name()), ...);
        (void)add;
        return "(" + out + ")";
    }

    static std::string Describe(int skip)
    {
        const std::string result = Result<R>::Name();
        return Signature(skip) + (result.empty() ? "" : " -> " + result);
    }

    // Lambdas without captures and functions given as template arguments carry no state.
    static constexpr bool STATELESS = std::is_empty_v<F> && std::is_default_constructible_v<F>;

private:
    // The single form checks and reads in one pass when every argument has a default value to
    // stand in for a mismatch.
    static constexpr bool FUSED = (std::is_default_constructible_v<typename Arg<A>::Stored> && ...);

    static F& CallableOf(void* callable)
    {
        if constexpr (STATELESS)
        {
            static F f{};
            return f;
        }
        else
            return *static_cast<F*>(callable);
    }
    static const OverloadSet* SetOf(lua_State* L)
    {
        return static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(2)));
    }

    template <std::size_t... I> static int SingleEach(lua_State* L, std::index_sequence<I...>)
    {
        const int n = lua_gettop(L);
        bool ok = n >= REQUIRED && n <= COUNT;
        if (ok)
        {
            F& f = CallableOf(STATELESS ? nullptr : lua_touserdata(L, lua_upvalueindex(1)));
            std::tuple<typename Arg<A>::Stored...> args{Arg<A>::Read(L, static_cast<int>(I) + 1, n, ok)...};
            if (ok)
            {
                try
                {
                    if constexpr (std::is_void_v<R>)
                        std::invoke(f, Arg<A>::Pass(std::get<I>(args))...);
                    else
                        Result<R>::Push(L, std::invoke(f, Arg<A>::Pass(std::get<I>(args))...));
                    assert(lua_gettop(L) == n + Result<R>::COUNT && "Lua stack unbalanced");
                    return Result<R>::COUNT;
                }
                catch (const std::exception& e)
                {
                    RecordNativeError(L, e);
                }
            }
        }
        if (!ok)
            return ArgumentError(L, SetOf(L));
        return RaiseNativeError(L);
    }

    template <std::size_t... I> static bool MatchEach(lua_State* L, int n, bool lenient, std::index_sequence<I...>)
    {
        (void)L, (void)lenient;
        return ((static_cast<int>(I) >= n || Arg<A>::Is(L, static_cast<int>(I) + 1, lenient)) && ...);
    }

    template <std::size_t... I> static int InvokeEach(lua_State* L, F& f, int n, std::index_sequence<I...>)
    {
        (void)n;
        {
            std::tuple<typename Arg<A>::Stored...> args{Arg<A>::Get(L, static_cast<int>(I) + 1, n)...};
            try
            {
                if constexpr (std::is_void_v<R>)
                    std::invoke(f, Arg<A>::Pass(std::get<I>(args))...);
                else
                    Result<R>::Push(L, std::invoke(f, Arg<A>::Pass(std::get<I>(args))...));
                assert(lua_gettop(L) == n + Result<R>::COUNT && "Lua stack unbalanced");
                return Result<R>::COUNT;
            }
            catch (const std::exception& e)
            {
                RecordNativeError(L, e);
            }
        }
        return RaiseNativeError(L);
    }
};

template <class F> using BindingOf = Binding<F, typename CallableTraits<F>::Result, typename CallableTraits<F>::Args>;

// Stores `f` (unless it has no state) and pushes the closure of the set `qualified` with `f`
// added to it.
template <class F>
void PushFunction(lua_State* L, const std::string& qualified, const ClassInfo* self, F f, int skipInSignature = 0)
{
    using B = BindingOf<F>;
    void* callable = B::STATELESS ? nullptr : StoreCallable(RegistryOf(L), std::move(f));
    PushWithForm(L, qualified, self,
                 Form{&B::Match, &B::Invoke, &B::Single, callable, B::FloatParams(), B::Signature(skipInSignature),
                      &B::Describe, skipInSignature});
}
} // namespace hk::lua::detail
