#pragma once
// What a state's binder has registered for scripts, read back from its own records: every
// class with its module, base, constructors, functions, methods, properties and constants.
// The API reference is made from this, so it lists exactly what scripts can reach.

#include "script/binding/LuaState.h"

#include <string>
#include <vector>

namespace hk::lua
{
struct ApiMember
{
    std::string name;
    // One call form per overload, in the order they are tried: "(integer, string) -> boolean".
    // A property has its value's type alone.
    std::vector<std::string> forms;
    bool writable = false;
    // Constants: the value as Lua prints it.
    std::string value;
};

struct ApiClass
{
    std::string module; // "" for the global namespace
    std::string name;   // without the module
    std::string base;   // the base class's qualified name, or empty
    bool engineObject = false;
    std::vector<std::string> constructors; // the forms of "New"
    std::vector<std::string> callForms;    // the class called as a function ("__call")
    std::vector<ApiMember> functions;      // static, called with "."
    std::vector<ApiMember> methods;        // on objects, called with ":"
    std::vector<ApiMember> metamethods;    // of the objects, beyond the ones every class has
    std::vector<ApiMember> properties;     // of the objects
    std::vector<ApiMember> staticProperties;
    std::vector<ApiMember> constants;

    std::string QualifiedName() const { return module.empty() ? name : module + "." + name; }
};

// Sorted by module, then class name; members by name; overloads in the order they are tried.
std::vector<ApiClass> DescribeApi(const LuaState& state);
} // namespace hk::lua
