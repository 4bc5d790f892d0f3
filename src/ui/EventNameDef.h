#pragma once

namespace hk
{
// Names of the events the framework itself announces through the EventDispatcher.
struct EventNameDef
{
    // After a language change; no arguments.
    static constexpr const char* LANGUAGE_TYPE_CHANGED = "LANGUAGE_TYPE_CHANGED";
};
} // namespace hk
