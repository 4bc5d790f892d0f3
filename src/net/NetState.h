#pragma once
// Connection states, the events that announce them, and their listeners.

#include <cstdint>
#include <optional>
#include <string>

namespace hk
{
// Scripts receive the number.
enum class NetState : std::int32_t
{
    ConnectStart = 0,
    ConnectSuccess = 1,
    ConnectFail = 2,
    Disconnect = 3,
    ResendStart = 4,
    ResendSuccess = 5,
    ResendFail = 6,
    Error = 7,
};

// The enumeration's name ("ConnectStart" ...), "Unknown" for other numbers.
const char* NetStateName(NetState state);

// One queued event; only a receive failure carries a text.
struct NetStateParam
{
    NetState netstate = NetState::Disconnect;
    std::optional<std::string> param;
};

// Called on the main thread, one event per frame.
class INetStateListener
{
public:
    virtual ~INetStateListener() = default;
    virtual void OnNetStateChanged(NetState state, const std::optional<std::string>& param) = 0;
};
} // namespace hk
