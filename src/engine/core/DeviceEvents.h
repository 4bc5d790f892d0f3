#pragma once
// What the device tells the application outside the frame loop: that memory runs low, and
// the advertising identifier when asked for it. The platform layer raises them on the main
// thread (tests do the same); the desktop has no advertising identifier.

#include <functional>
#include <string>

namespace hk::engine
{
class DeviceEvents
{
public:
    using LowMemoryCallback = std::function<void()>;
    // The identifier, whether the user allows tracking, and an error text (empty on success).
    using AdvertisingIdCallback =
        std::function<void(const std::string& advertisingId, bool trackingEnabled, const std::string& errorMsg)>;
    // Starts a request; false when the platform has no advertising identifier.
    using AdvertisingIdSource = std::function<bool(AdvertisingIdCallback)>;

    // A handle for RemoveLowMemory.
    static int AddLowMemory(LowMemoryCallback callback);
    static void RemoveLowMemory(int handle);
    // Runs every low-memory callback, in the order they were added.
    static void RaiseLowMemory();

    // Empty: no platform source (the desktop).
    static void SetAdvertisingIdSource(AdvertisingIdSource source);
    // False, calling nothing, when there is no source; else the source's answer.
    static bool RequestAdvertisingIdentifierAsync(AdvertisingIdCallback callback);
};
} // namespace hk::engine
