#pragma once
// A listener stored with a template or scene: the object to call, the name of the method and
// an optional fixed argument. Widgets keep such listeners apart from those added at run time
// and resolve the method by name when the event fires.

#include "engine/core/Ref.h"

#include <string>
#include <variant>

namespace hk::engine
{
// No argument, or a bool, int, float or string one.
using ListenerArgument = std::variant<std::monostate, bool, int, float, std::string>;

struct PersistentListener
{
    Ref<Object> target;
    std::string method;
    ListenerArgument argument;
};
} // namespace hk::engine
