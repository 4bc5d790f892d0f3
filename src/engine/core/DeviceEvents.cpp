/*
 * Keeps one process-wide table of low-memory callbacks and one advertising identifier source
 * behind static functions. Handles count up from 1 and key an ordered map, so walking the map
 * gives the order of adding. Nothing here locks, so calls must not overlap across threads.
 */
#include "engine/core/DeviceEvents.h"

#include <map>

namespace hk::engine
{
namespace
{
struct State
{
    std::map<int, DeviceEvents::LowMemoryCallback> lowMemory;
    int nextHandle = 1;
    DeviceEvents::AdvertisingIdSource advertisingId;
};

State& TheState()
{
    static State state;
    return state;
}
} // namespace

int DeviceEvents::AddLowMemory(LowMemoryCallback callback)
{
    State& s = TheState();
    const int handle = s.nextHandle++;
    s.lowMemory.emplace(handle, std::move(callback));
    return handle;
}

void DeviceEvents::RemoveLowMemory(int handle)
{
    // An unknown or already removed handle changes nothing.
    TheState().lowMemory.erase(handle);
}

void DeviceEvents::RaiseLowMemory()
{
    // A copy: a callback may add or remove callbacks.
    const std::map<int, LowMemoryCallback> callbacks = TheState().lowMemory;
    // A callback removed by an earlier one still runs in this round; one added now waits for the
    // next.
    for (const auto& [handle, callback] : callbacks)
        if (callback)
            callback();
}

void DeviceEvents::SetAdvertisingIdSource(AdvertisingIdSource source)
{
    TheState().advertisingId = std::move(source);
}

bool DeviceEvents::RequestAdvertisingIdentifierAsync(AdvertisingIdCallback callback)
{
    const AdvertisingIdSource& source = TheState().advertisingId;
    return source && source(std::move(callback));
}
} // namespace hk::engine
