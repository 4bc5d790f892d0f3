#pragma once
// The consent screen shown at the very first start: the start-up and login objects stay
// inactive until the player agrees to the user agreement and the privacy policy.

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

#include <string>

namespace hk
{
class Privacy : public engine::Behaviour
{
public:
    // The preferences key that records consent; only its presence counts.
    static constexpr const char* CONSENT_KEY = "Privacy";

    // Headless runs: agree as soon as the screen would wait for the player.
    static void SetAutoAgree(bool on);
    // Logged once when the screen shows and waits for the player (a headless run says how to go
    // on); empty: nothing.
    static void SetWaitingNotice(std::string notice);

    void Start() override;

    void onClickUserMsg();
    void onClickPrivacy();
    void onclickAgree();
    void onclickDisAgree();

    engine::Ref<engine::GameObject> StartObj;
    engine::Ref<engine::GameObject> TapTapObj;

private:
    void Continue();
    static void OpenDocument(const char* settingKey);
};
} // namespace hk
