#pragma once
// Registers a native class for scripts:
//
//   Class<PanelMgr>(state, "PanelMgr")
//       .Base<Object>()                                    // base class members too
//       .Constructor<>()                                   // PanelMgr.New()
//       .Method<&PanelMgr::HidePanel>("HidePanel")         // mgr:HidePanel(1)
//       .Static<&I18N::GetStr>("GetStr")                   // I18N.GetStr("key")
//       .Property<&ClientNet::isConnect>("isConnect")      // read-only
//       .Property<&ClientNet::resendTarget>("resendTarget", rw)
//       .StaticProperty<&PanelMgr::Instance>("instance")   // read-only static
//       .Constant("DebugMode", true);
//
// Functions, fields and variables are given as template arguments; the thunk then knows them
// and nothing is looked up per call. Any callable may be given as an argument instead
// (.Static("Find", [](const std::string& n) { ... })): a lambda without captures is as fast,
// a callable with state is reached through its closure's upvalue. An overloaded function is
// named with a cast: .Static<static_cast<int (*)(int, int)>(&Util::Random)>("Random").
//
// The class is a table under its module ("" is the global namespace, "Hearthkit" the
// framework's module). Static members and methods are its fields; objects read methods and
// properties through their metatable. Several registrations under one name make one Lua
// function that picks the overload by the number and types of the arguments. Objects have
// "__tostring" (the engine object's name and class, else the class and address; ToString
// replaces it) and "__eq" (the same object; every destroyed engine object equals every other,
// the way a destroyed object equals null). Lua compares with nil without metamethods, so the
// other half of that rule is kept where objects cross: a destroyed engine object reaches Lua
// as nil and reaches native code as nullptr. Assigning a read-only or unknown name is a Lua
// error, and so is a call with wrong arguments (naming the function, the arguments it got
// and the forms it takes) or a native exception (with its message).
//
// Register a base class before the classes derived from it. Methods may be member functions
// of T or of its bases, or any callable whose first parameter is T&.

#include "script/binding/BinderDetail.h"
#include "script/binding/LuaState.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace hk::lua
{
struct ReadWrite
{
};
// Marks a property that scripts may assign.
inline constexpr ReadWrite rw{};

// Where a registered class keeps one of its names, its bases included: what scripts can do
// with `Class.name` and `obj.name`. For diagnosis and for checking a registration.
struct MemberKinds
{
    bool function = false;       // a function of the class table (static or method)
    bool method = false;         // called on objects with ':'
    bool property = false;       // read on objects
    bool writable = false;       // assigned on objects
    bool staticProperty = false; // read on the class
    bool staticWritable = false; // assigned on the class
    bool constant = false;
    bool classMetamethod = false; // of the class table ("__call")
    bool objectMetamethod = false;

    bool Any() const
    {
        return function || method || property || writable || staticProperty || staticWritable || constant ||
               classMetamethod || objectMetamethod;
    }
};
// Nullopt when no class is registered under the module-qualified name `className`.
std::optional<MemberKinds> DescribeMember(LuaState& state, std::string_view className, std::string_view member);

namespace detail
{
// The record of the class's tables (created on first use; a second Class<T> reopens it).
LuaTable OpenClass(lua_State* L, ClassInfo& info, std::string_view name, std::string_view module);
// Links the class's tables to those of `base`; throws std::logic_error when it is not registered.
void LinkBase(lua_State* L, const LuaTable& record, const ClassInfo& base);
// Pops the value on top into record[table][key] for each named table.
void Publish(lua_State* L, const LuaTable& record, std::initializer_list<const char*> tables, const std::string& key);
} // namespace detail

template <class T> class Class
{
public:
    Class(LuaState& state, std::string_view name, std::string_view module = {})
        : m_L(state.L()), m_record(detail::OpenClass(m_L, detail::ClassOf<T>(), name, module)),
          m_name(detail::ClassOf<T>().name)
    {
    }

    template <class B> Class& Base()
    {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Base<B> needs a base class of T");
        detail::LinkBase(m_L, m_record, detail::ClassOf<B>());
        detail::ClassInfo& info = detail::ClassOf<T>();
        info.base = &detail::ClassOf<B>();
        info.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        return *this;
    }

    // "New" with the constructor's arguments; Lua owns the objects it makes. Each call adds
    // an overload.
    template <class... A> Class& Constructor()
    {
        static_assert(!std::is_base_of_v<engine::Object, T>, "engine objects are made by their scene");
        return Static(
            "New", +[](A... a) { return std::make_unique<T>(std::forward<A>(a)...); });
    }

    template <auto FN> Class& Method(const std::string& name) { return Method(name, detail::Fixed<T, FN>()); }
    template <auto FN> Class& Static(const std::string& name) { return Static(name, detail::Fixed<T, FN>()); }
    // Read-only: a field or a member function.
    template <auto GET> Class& Property(const std::string& name) { return Property(name, detail::Fixed<T, GET>()); }
    // A field that scripts may assign.
    template <auto FIELD> Class& Property(const std::string& name, ReadWrite)
    {
        Property(name, detail::Fixed<T, FIELD>());
        return Setter(name, detail::FixedSetter<T, FIELD>());
    }
    template <auto GET, auto SET> Class& Property(const std::string& name)
    {
        Property(name, detail::Fixed<T, GET>());
        return Setter(name, detail::Fixed<T, SET>());
    }
    // Read-only: a static variable or a function.
    template <auto GET> Class& StaticProperty(const std::string& name)
    {
        return StaticProperty(name, detail::Fixed<T, GET>());
    }
    template <auto VARIABLE> Class& StaticProperty(const std::string& name, ReadWrite)
    {
        return StaticProperty(name, detail::Fixed<T, VARIABLE>(), detail::FixedSetter<T, VARIABLE>());
    }
    template <auto GET, auto SET> Class& StaticProperty(const std::string& name)
    {
        return StaticProperty(name, detail::Fixed<T, GET>(), detail::Fixed<T, SET>());
    }

    template <class F> Class& Method(const std::string& name, F f)
    {
        detail::PushFunction(m_L, m_name + ":" + name, Self(), detail::AsCallable<T>(f), 1);
        detail::Publish(m_L, m_record, {"C", "M"}, name);
        return *this;
    }

    template <class F> Class& Static(const std::string& name, F f)
    {
        detail::PushFunction(m_L, m_name + "." + name, nullptr, f);
        detail::Publish(m_L, m_record, {"C"}, name);
        return *this;
    }

    // Read-only: a field pointer, a member function or a callable taking T&.
    template <class G> Class& Property(const std::string& name, G getter)
    {
        detail::PushFunction(m_L, m_name + "." + name, Self(), detail::AsGetter<T>(getter), 1);
        detail::Publish(m_L, m_record, {"G"}, name);
        return *this;
    }
    template <class M, class C> Class& Property(const std::string& name, M C::*field, ReadWrite)
    {
        Property(name, field);
        return Setter(name, detail::FieldSetter<T, M, C>{field});
    }
    template <class G, class S> Class& Property(const std::string& name, G getter, S setter)
    {
        Property(name, getter);
        return Setter(name, detail::AsCallable<T>(setter));
    }

    template <class M>
    requires(!std::is_function_v<M>) Class& StaticProperty(const std::string& name, M* variable)
    {
        return StaticProperty(name, detail::VariableGetter<M>{variable});
    }
    template <class M>
    requires(!std::is_function_v<M>) Class& StaticProperty(const std::string& name, M* variable, ReadWrite)
    {
        return StaticProperty(name, detail::VariableGetter<M>{variable}, detail::VariableSetter<M>{variable});
    }
    template <class G> Class& StaticProperty(const std::string& name, G getter)
    {
        detail::PushFunction(m_L, m_name + "." + name, nullptr, getter);
        detail::Publish(m_L, m_record, {"SG"}, name);
        return *this;
    }
    template <class G, class S> Class& StaticProperty(const std::string& name, G getter, S setter)
    {
        StaticProperty(name, getter);
        detail::PushFunction(m_L, m_name + "." + name + "=", nullptr, setter);
        detail::Publish(m_L, m_record, {"SS"}, name);
        return *this;
    }

    template <class V> Class& Constant(const std::string& name, const V& value)
    {
        lua::Push(m_L, value);
        detail::Publish(m_L, m_record, {"K"}, name);
        return *this;
    }

    // The object's text form: a callable taking T& (or a member function) returning text. A
    // destroyed engine object still reads "null".
    template <class F> Class& ToString(F f)
    {
        return Metamethod("__tostring",
                          [text = detail::AsCallable<T>(f)](T* self) -> std::string
                          { return self ? std::string(text(*self)) : std::string("null"); });
    }

    // A metamethod of the objects (first argument: the object), replacing the binder's own.
    template <class F> Class& Metamethod(const std::string& event, F f)
    {
        detail::PushFunction(m_L, m_name + ":" + event, Self(), detail::AsCallable<T>(f), 1);
        detail::Publish(m_L, m_record, {"IM"}, event);
        return *this;
    }
    // A metamethod of the class table itself ("__call": the class is called).
    template <class F> Class& ClassMetamethod(const std::string& event, F f)
    {
        detail::PushFunction(m_L, m_name + "." + event, nullptr, f);
        detail::Publish(m_L, m_record, {"CM"}, event);
        return *this;
    }

private:
    static const detail::ClassInfo* Self() { return &detail::ClassOf<T>(); }

    template <class S> Class& Setter(const std::string& name, S setter)
    {
        detail::PushFunction(m_L, m_name + "." + name + "=", Self(), std::move(setter), 1);
        detail::Publish(m_L, m_record, {"S"}, name);
        return *this;
    }

    lua_State* m_L;
    LuaTable m_record;
    std::string m_name;
};
} // namespace hk::lua
