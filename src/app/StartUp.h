#pragma once
// The application's entry point: the behaviour on the first scene that starts the native
// services in their fixed order, lets the update run and then starts the game.

#include "app/Base.h"
#include "engine/core/GameObject.h"

#include "net/NetworkMsgEventRegister.h"

#include <functional>
#include <optional>
#include <vector>

namespace hk
{
class StartUp : public Base
{
public:
    static StartUp* getInstance();

    void InitBeforeHotUpdate();
    void InitAfterHotUpdate();
    void StartGame();

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

    // Effect objects assigned in the scene. "paritcles": the field name scenes use.
    std::vector<engine::Ref<engine::GameObject>> paritcles;

private:
    static inline engine::Ref<StartUp> instance;
    std::optional<NetworkMsgEventRegister> m_networkMsgEventRegister;
    std::function<void()> m_okCb;
};
} // namespace hk
