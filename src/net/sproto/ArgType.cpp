/*
 * Maps an ArgType to a string literal, which the caller must not free.
 */
#include "net/sproto/ArgType.h"

namespace hk
{
const char* ArgTypeName(ArgType type)
{
    switch (type)
    {
    case ArgType::Table:
        return "Table";
    case ArgType::Array:
        return "Array";
    case ArgType::Boolean:
        return "Boolean";
    case ArgType::String:
        return "String";
    case ArgType::Int:
        return "Int";
    case ArgType::Long:
        return "Long";
    case ArgType::Bytes:
        return "Bytes";
    case ArgType::Null:
        return "Null";
    case ArgType::Double:
        return "Double";
    }
    // Reached by a number cast to ArgType that matches none of the listed values.
    return "Unknown";
}
} // namespace hk
