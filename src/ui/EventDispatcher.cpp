/*
 * Keeps the handlers of named events and calls them, with copy-on-write lists as its central rule.
 * Regist and UnRegist never edit a stored list but put a changed copy in its place, so
 * DispatchEvent can walk the list it picked up while handlers alter the map. A handler's error is
 * caught, split into message and trace, and logged, so it does not reach whoever dispatched the
 * event.
 */
#include "ui/EventDispatcher.h"

#include "engine/core/Log.h"
#include "script/binding/LuaException.h"

#include <fmt/core.h>

namespace hk
{
namespace
{
// The mark starts with the line break, so a cut at the mark leaves the message without a trailing
// one; `at + 1` then drops the break from the trace.
constexpr std::string_view TRACEBACK_MARK = "\nstack traceback:";

// A Lua error carries its traceback after its message; a native error gets the native stack.
void SplitError(std::string_view what, bool fromLua, std::string& message, std::string& trace)
{
    // For example "a.lua:3: boom\nstack traceback:\n..." gives the message "a.lua:3: boom" and a
    // trace that starts at "stack traceback:". A Lua error without the mark falls through and gets
    // the native stack like any other.
    if (fromLua)
        if (std::size_t at = what.find(TRACEBACK_MARK); at != std::string_view::npos)
        {
            message = what.substr(0, at);
            trace = what.substr(at + 1);
            return;
        }
    message = what;
    trace = engine::Debug::CaptureStackTrace(2);
}

void ReportFailure(const std::string& evt, const std::string& message, const std::string& trace)
{
    // The error text goes in as an argument, so braces inside it are not read as placeholders.
    engine::Debug::LogError(fmt::format(fmt::runtime(EventDispatcher::szErrorMessage), evt, message, trace));
}
} // namespace

EventDispatcher& EventDispatcher::instance()
{
    static EventDispatcher s_instance;
    return s_instance;
}

void EventDispatcher::Regist(const std::string& evt, const MyEventHandler& handler)
{
    if (!handler)
        return;
    // For a new event, operator[] inserts a null pointer, which is why the next line tests `list`
    // before copying it.
    std::shared_ptr<const HandlerList>& list = listeners[evt];
    auto grown = list ? std::make_shared<HandlerList>(*list) : std::make_shared<HandlerList>();
    grown->push_back(handler);
    list = std::move(grown);
}

void EventDispatcher::UnRegist(const std::string& evt, const MyEventHandler& handler)
{
    if (!handler)
        return;
    auto entry = listeners.find(evt);
    if (entry == listeners.end())
        return;
    const HandlerList& current = *entry->second;
    // Searching from the back removes the newest match: {A, B, A} without A becomes {A, B}.
    for (std::size_t i = current.size(); i-- > 0;)
        if (current[i] == handler)
        {
            // An empty list is not stored; the entry goes instead.
            if (current.size() == 1)
            {
                listeners.erase(entry);
                return;
            }
            auto shrunk = std::make_shared<HandlerList>(current);
            shrunk->erase(shrunk->begin() + static_cast<std::ptrdiff_t>(i));
            entry->second = std::move(shrunk);
            return;
        }
}

void EventDispatcher::DispatchEvent(const std::string& evt, const EventArgs& objs)
{
    auto entry = listeners.find(evt);
    if (entry == listeners.end())
        return;
    // This copy of the pointer keeps the list alive even if a handler clears the event. `entry`
    // must not be used after this point, because a handler that registers or removes something can
    // invalidate it.
    const std::shared_ptr<const HandlerList> list = entry->second;
    std::string message;
    std::string trace;
    try
    {
        for (const MyEventHandler& handler : *list)
            handler(objs);
        return;
    }
    catch (const lua::LuaException& e)
    {
        SplitError(e.what(), true, message, trace);
    }
    catch (const std::exception& e)
    {
        SplitError(e.what(), false, message, trace);
    }
    catch (...)
    {
        SplitError("unknown error", false, message, trace);
    }
    ReportFailure(evt, message, trace);
}

void EventDispatcher::ClearEvents(const std::string& key)
{
    listeners.erase(key);
}

std::size_t EventDispatcher::HandlerCount(const std::string& evt) const
{
    auto entry = listeners.find(evt);
    return entry == listeners.end() ? 0 : entry->second->size();
}
} // namespace hk
