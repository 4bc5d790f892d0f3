/*
 * Maps a connection state to a string literal, which the caller must not free.
 */
#include "net/NetState.h"

namespace hk
{
const char* NetStateName(NetState state)
{
    switch (state)
    {
    case NetState::ConnectStart:
        return "ConnectStart";
    case NetState::ConnectSuccess:
        return "ConnectSuccess";
    case NetState::ConnectFail:
        return "ConnectFail";
    case NetState::Disconnect:
        return "Disconnect";
    case NetState::ResendStart:
        return "ResendStart";
    case NetState::ResendSuccess:
        return "ResendSuccess";
    case NetState::ResendFail:
        return "ResendFail";
    case NetState::Error:
        return "Error";
    }
    // Reached by a number outside the enumeration, such as 8 cast to NetState.
    return "Unknown";
}
} // namespace hk
