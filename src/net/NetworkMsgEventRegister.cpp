#include "net/NetworkMsgEventRegister.h"

namespace hk
{
void NetworkMsgEventRegister::RegistNetworkMsgEvent()
{
    // No native handler is registered yet: every game protocol is handled by the scripts.
}
} // namespace hk
