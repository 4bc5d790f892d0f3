#pragma once
// The framework's named-event bus, shared by native code and Lua. Each event name has one
// list of handlers, called in the order they were registered; a handler registered twice is
// called twice. A dispatch calls the list as it stood when the dispatch began, so handlers
// may register and remove handlers (their own included) while it runs. The first handler that
// raises an error ends that dispatch: the error is logged and the dispatcher stays usable.
// Main thread only; handlers run on the dispatching thread.

#include "ui/MyEventHandler.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hk
{
class EventDispatcher
{
public:
    // The error line of a failing handler: the event, the error's message, its stack trace.
    static constexpr std::string_view szErrorMessage = "DispatchEvent Error, Event:{0}, Error:{1}, {2}";

    static EventDispatcher& instance();

    // Appends `handler` to the list of `evt`; nothing for no handler.
    void Regist(const std::string& evt, const MyEventHandler& handler);
    // Removes the last registration equal to `handler`; the event's entry goes with its last
    // handler. Nothing for no handler or an event without an entry.
    void UnRegist(const std::string& evt, const MyEventHandler& handler);
    // Calls the handlers of `evt` with `objs`; nothing when it has none.
    void DispatchEvent(const std::string& evt, const EventArgs& objs = {});
    // Removes the entry of `key` with all its handlers.
    void ClearEvents(const std::string& key);

    // The number of registrations of `evt` (0 when it has no entry).
    std::size_t HandlerCount(const std::string& evt) const;

private:
    using HandlerList = std::vector<MyEventHandler>;
    // A list is never changed once stored: a change stores a new one, so that a running
    // dispatch keeps the list it began with.
    std::unordered_map<std::string, std::shared_ptr<const HandlerList>> listeners;
};
} // namespace hk
