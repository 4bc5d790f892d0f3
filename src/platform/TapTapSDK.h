#pragma once
// Sign-in through TapTap, or as a local guest, and TapTap's anti-addiction supervision for the
// identity chosen. Lives on the login object that the consent screen activates; its start-up
// runs when that object first starts, and the login buttons are bound to its onClick methods.
//
// The game's TapTap ids are the settings TapTapClientId (18 characters), TapTapClientToken
// (40 characters, a secret that is never logged) and TapTapServerUrl (https). A missing or
// malformed one is one error line naming the key at start-up, and the SDK is then not started:
// the login controls stay as the scene has them and the buttons do nothing.
//
// Main thread only; the login steps resume on later frames.

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

#include <string>

namespace hk
{
class TapTapSDK : public engine::Behaviour
{
public:
    // The preference holding the guest identity.
    static constexpr const char* ANTI_ID_KEY = "TapTapSDKAntiId";
    // The anti-addiction kit's code for "the player may play".
    static constexpr int ANTI_CODE_PLAY = 500;

    void Start() override;
    void OnDestroy() override;

    void onClickLocal();
    void onClickTapTap();
    void onClicksdk();

    // The TapTap login flow: the signed-in account, else the interactive login.
    engine::Routine OnLoginClicked();
    // Initialises the anti-addiction kit, waits one frame, then StartAnti.
    engine::Routine InitAnti();
    void StartAnti();
    void StopAnti();

    std::string gameIdentifier;
    std::string clientToken;
    std::string serverURL;
    bool useTimeLimit = true;
    bool usePaymentLimit = false;
    bool showSwitchAccount = false;
    bool useTapLogin = false;
    std::string userIdentifier;
    engine::Ref<engine::GameObject> sdkBtn;
    engine::Ref<engine::GameObject> loginObj;

private:
    // Takes the three settings; false after the error line.
    bool LoadSettings();
    void OnAntiAddiction(int code, const std::string& errorMessage);
    void BeginAnti();

    bool m_sdkStarted = false;
};

void RegisterTapTapComponents();
} // namespace hk
