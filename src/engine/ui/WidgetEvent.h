#pragma once
// A widget's event (a click, a new value). It holds two kinds of listeners, kept apart:
//   - stored listeners, loaded with the scene or template that carries the widget (a target
//     object and a method name, see ListenerMethods.h) and copied with it by Instantiate;
//   - run-time listeners, functions added by code; AddListener, RemoveListener and
//     RemoveAllListeners touch only these, and a copy of the widget starts without them.
// Invoke calls the stored listeners first, then the run-time ones, each in the order added. A
// listener that throws is logged and the others still run. Listeners added or removed while
// the event runs take effect from its next Invoke.

#include "engine/core/PersistentListener.h"
#include "engine/ui/ListenerMethods.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hk::engine
{
namespace detail
{
// Logs the failure of a run-time listener.
void ReportListenerFailure(const char* what);
} // namespace detail

template <class... Args> class WidgetEvent
{
    static_assert(sizeof...(Args) <= 1, "a widget event passes at most one value");

public:
    using Callback = std::function<void(Args...)>;
    // Names a run-time listener for RemoveListener; never 0.
    using ListenerId = std::uint64_t;

    WidgetEvent() = default;
    // The stored listeners are the widget's data; the run-time ones belong to one instance.
    WidgetEvent(const WidgetEvent& other) : m_persistent(other.m_persistent) {}
    WidgetEvent& operator=(const WidgetEvent& other)
    {
        m_persistent = other.m_persistent;
        m_runtime.clear();
        return *this;
    }

    ListenerId AddListener(Callback callback)
    {
        const ListenerId id = ++m_lastId;
        m_runtime.push_back({id, std::make_shared<Callback>(std::move(callback))});
        return id;
    }
    // False when no run-time listener has that id.
    bool RemoveListener(ListenerId id)
    {
        auto it = std::find_if(m_runtime.begin(), m_runtime.end(), [id](const Runtime& r) { return r.id == id; });
        if (it == m_runtime.end())
            return false;
        m_runtime.erase(it);
        return true;
    }
    // Removes the first run-time listener that `match` picks; false when none.
    template <class Match> bool RemoveListenerWhere(const Match& match)
    {
        for (auto it = m_runtime.begin(); it != m_runtime.end(); ++it)
            if (match(*it->callback))
            {
                m_runtime.erase(it);
                return true;
            }
        return false;
    }
    void RemoveAllListeners() { m_runtime.clear(); }

    void Invoke(Args... args) const
    {
        // Snapshots: a listener may change the lists or destroy the widget.
        const std::vector<PersistentListener> persistent = m_persistent;
        const std::vector<Runtime> runtime = m_runtime;
        ListenerArgument value;
        if constexpr (sizeof...(Args) == 1)
            value = ListenerArgument(std::in_place_type<std::remove_cvref_t<Args>...>, args...);
        detail::InvokePersistent(persistent, value);
        for (const Runtime& listener : runtime)
        {
            try
            {
                if (*listener.callback)
                    (*listener.callback)(args...);
            }
            catch (const std::exception& e)
            {
                detail::ReportListenerFailure(e.what());
            }
        }
    }

    int GetPersistentEventCount() const { return static_cast<int>(m_persistent.size()); }
    int GetRuntimeListenerCount() const { return static_cast<int>(m_runtime.size()); }
    // The stored listeners; scenes and templates fill them.
    std::vector<PersistentListener>& persistentListeners() { return m_persistent; }
    const std::vector<PersistentListener>& persistentListeners() const { return m_persistent; }

private:
    struct Runtime
    {
        ListenerId id;
        std::shared_ptr<Callback> callback;
    };

    std::vector<PersistentListener> m_persistent;
    std::vector<Runtime> m_runtime;
    ListenerId m_lastId = 0;
};
} // namespace hk::engine
