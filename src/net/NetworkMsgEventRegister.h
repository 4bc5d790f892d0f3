#pragma once
// The place where native handlers of network messages would be registered; the start-up
// sequence calls it before the network client is initialised. ("Regist": the spelling callers
// use.)

namespace hk
{
class NetworkMsgEventRegister
{
public:
    void RegistNetworkMsgEvent();
};
} // namespace hk
