/*
 * Keeps a process-wide table from method name to overloads, filled through Add by the Register
 * templates. InvokePersistent passes each stored listener to Call, which tries the target itself
 * or, for a game object, its components. The argument's variant index ties both ends together:
 * Register stores it and CallOn compares it before invoking, so the std::get in an invoker finds
 * the type it expects.
 */
#include "engine/ui/ListenerMethods.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include <unordered_map>
#include <vector>

namespace hk::engine
{
namespace
{
struct Method
{
    std::size_t argumentIndex;
    bool (*accepts)(const Object&);
    std::function<void(Object&, const ListenerArgument&)> invoke;
};

// The transparent hash, together with std::equal_to<>, lets find take a string_view without
// building a std::string.
struct NameHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

std::unordered_map<std::string, std::vector<Method>, NameHash, std::equal_to<>>& Methods()
{
    static std::unordered_map<std::string, std::vector<Method>, NameHash, std::equal_to<>> methods;
    return methods;
}

bool CallOn(Object& target, std::string_view name, const ListenerArgument& argument)
{
    auto it = Methods().find(name);
    if (it == Methods().end())
        return false;
    // Classes may share a method name. The first registered match wins, and since `accepts` is a
    // dynamic_cast, an entry for a base class also takes objects of derived classes.
    for (const Method& m : it->second)
        if (m.argumentIndex == argument.index() && m.accepts(target))
        {
            m.invoke(target, argument);
            return true;
        }
    return false;
}

const char* ArgumentTypeName(const ListenerArgument& argument)
{
    // Indexed by the variant's alternative, so the order must follow ListenerArgument, and a new
    // alternative needs a name here.
    constexpr const char* NAMES[] = {"", "bool", "int", "float", "string"};
    return NAMES[argument.index()];
}
} // namespace

void ListenerMethods::Add(std::string name, std::size_t argumentIndex, bool (*accepts)(const Object&), Invoker invoke)
{
    // IsA<T> is instantiated per class, so comparing the `accepts` pointers below tells the
    // classes apart.
    std::vector<Method>& overloads = Methods()[std::move(name)];
    // Registering again (each start registers its types) replaces the earlier entry.
    for (Method& m : overloads)
        if (m.accepts == accepts && m.argumentIndex == argumentIndex)
        {
            m.invoke = std::move(invoke);
            return;
        }
    overloads.push_back(Method{argumentIndex, accepts, std::move(invoke)});
}

bool ListenerMethods::Call(Object& target, std::string_view name, const ListenerArgument& argument)
{
    auto* go = dynamic_cast<GameObject*>(&target);
    if (!go)
        return CallOn(target, name, argument);
    // Taken before any component is asked; "SetActive" with another argument type, or with none,
    // goes on to the components.
    if (name == "SetActive" && std::holds_alternative<bool>(argument))
    {
        go->SetActive(std::get<bool>(argument));
        return true;
    }
    // A copy: the method may add or remove components.
    std::vector<Ref<Component>> components;
    for (const auto& c : go->components())
        components.emplace_back(c.get());
    // The first component that takes the call ends the search, so of two components with the same
    // method only the earlier one runs.
    for (const Ref<Component>& c : components)
        if (c && CallOn(*c.Get(), name, argument))
            return true;
    return false;
}

namespace detail
{
void ReportListenerFailure(const char* what)
{
    Debug::LogException(std::string("listener failed: ") + what);
}

void InvokePersistent(const std::vector<PersistentListener>& listeners, const ListenerArgument& eventArgument)
{
    for (const PersistentListener& listener : listeners)
    {
        Object* target = listener.target.Get();
        if (!target)
            continue;
        // A stored monostate means the listener has no argument of its own and takes the event's.
        const bool ownArgument = !std::holds_alternative<std::monostate>(listener.argument);
        const ListenerArgument& argument = ownArgument ? listener.argument : eventArgument;
        try
        {
            if (ListenerMethods::Call(*target, listener.method, argument))
                continue;
            // Second try for a method without parameters on an event that carries a value: an int
            // event first looks for the int overload, then for the one taking nothing. A listener
            // with its own argument gets no second try, so a mismatch there is logged.
            if (argument.index() != 0 && !ownArgument && ListenerMethods::Call(*target, listener.method, {}))
                continue;
            Debug::LogError("listener: '" + target->name() + "' has no method " + listener.method + "(" +
                            ArgumentTypeName(argument) + ")");
        }
        catch (const std::exception& e)
        {
            Debug::LogException("listener " + listener.method + " on '" + target->name() + "' failed: " + e.what());
        }
    }
}
} // namespace detail
} // namespace hk::engine
