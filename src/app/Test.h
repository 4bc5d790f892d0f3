#pragma once
// A developer test behaviour, not created by the program: placed in a scene (or made with
// Create), it connects to a game server on this machine's loopback interface, port 8888 (the
// default of `hearthkit serve-game`), and greets it.

#include "engine/core/Behaviour.h"
#include "net/NetState.h"
#include "net/sproto/SpObject.h"

#include <string>

namespace hk
{
class Test : public engine::Behaviour, public INetStateListener
{
public:
    static constexpr const char* HOST = "127.0.0.1";
    static constexpr int PORT = 8888;

    // A new scene object "Test" with this behaviour.
    static Test* Create();

    // The first update: listen to the network client and connect (not as a reconnect).
    void Start() override;
    void OnDestroy() override;
    void OnNetStateChanged(NetState state, const std::optional<std::string>& param) override;

    // A typed "sayhello" whose answer is logged as "error_code: msg".
    void CSSayHello();

private:
    void OnSayHello(const std::string& protoName, const SpObject* arg);

    bool m_listening = false;
};
} // namespace hk
