#pragma once
// A developer test behaviour, not created by the program: placed in a scene (or made with
// Create), it connects to a game server on this machine's loopback interface, port 8888 (the
// default of `hearthkit serve-game`), and greets it. It also tries other services: a template
// under the background layer, a localised string, the background music and an effect played
// twice, five seconds apart.

#include "engine/core/Behaviour.h"
#include "net/NetState.h"
#include "net/sproto/SpObject.h"

#include <cstdint>
#include <string>

namespace hk
{
class Test : public engine::Behaviour, public INetStateListener
{
public:
    static constexpr const char* HOST = "127.0.0.1";
    static constexpr int PORT = 8888;
    static constexpr std::int32_t BACKGROUND_RES_ID = 8;
    static constexpr std::int32_t I18N_ID = 1;
    static constexpr const char* MUSIC = "bg.wav";
    static constexpr std::int32_t EFFECT_RES_ID = 4;
    static constexpr float EFFECT_SECONDS = 3.0f;
    static constexpr float EFFECT_AGAIN_AFTER = 5.0f;

    // A new scene object "Test" with this behaviour.
    static Test* Create();

    // The first update: listen to the network client and connect (not as a reconnect).
    void Start() override;
    void OnDestroy() override;
    void OnNetStateChanged(NetState state, const std::optional<std::string>& param) override;

    // A typed "sayhello" whose answer is logged as "error_code: msg".
    void CSSayHello();

private:
    void ExerciseServices();
    engine::Routine PlayEffectAgain();
    void OnSayHello(const std::string& protoName, const SpObject* arg);

    bool m_listening = false;
};
} // namespace hk
