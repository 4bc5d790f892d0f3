#pragma once
// The TapTap SDK of desktop runs: nothing reaches TapTap. What the SDK would answer comes from
// settings, so a developer can walk every branch of the login from settings.json or
// HEARTHKIT_* variables:
//
//   TapTapDesktopOpenId       present: the player is already signed in, with this openid
//   TapTapDesktopLogin        the interactive login: "wait" (the default: it waits for the
//                             player), "success:OBJECTID", "error:CODE:MESSAGE" (a TapTap
//                             error) or "fail:TEXT" (any other failure)
//   TapTapDesktopAntiCode     present: the code the anti-addiction kit reports after Startup
//   TapTapDesktopAntiMessage  the message reported with it
//
// Every call is recorded and logged as one line; the client token is kept for the record but
// never written. Calls complete at once; the caller still resumes on a later frame.

#include "platform/TapTapSdkApi.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk
{
class Settings;

struct DesktopTapTapScript
{
    enum class Login
    {
        Wait,
        Success,
        TapTapError,
        OtherError,
    };

    std::optional<std::string> signedInOpenId;
    Login login = Login::Wait;
    std::string loginObjectId; // Success
    int loginErrorCode = 0;    // TapTapError
    std::string loginError;    // TapTapError's message, OtherError's text
    std::optional<int> antiCode;
    std::string antiMessage;

    // The settings loader has checked the keys' forms.
    static DesktopTapTapScript FromSettings(const Settings& settings);
};

class DesktopTapTapSdk : public ITapTapSdk
{
public:
    explicit DesktopTapTapSdk(DesktopTapTapScript script);

    void TapBootstrapInit(const TapConfig& config) override;
    SdkCallPtr<std::string> GetAccessToken() override;
    SdkCallPtr<TapProfile> GetProfile() override;
    SdkCallPtr<TDSUser> LoginWithTapTap() override;
    void AntiAddictionInit(const AntiAddictionConfig& config, AntiAddictionCallback callback) override;
    void AntiAddictionStartup(const std::string& userIdentifier, bool useTapLogin) override;
    void AntiAddictionEnterGame() override;
    void AntiAddictionLeaveGame() override;

    // What the anti-addiction kit would report: the callback given to the last Init.
    void DeliverAntiCallback(int code, const std::string& message);
    // Ends an interactive login that waits for the player. False when none waits.
    bool CompleteLogin(const std::string& objectId);
    bool FailLogin(std::exception_ptr error);

    // One line per call, in order, e.g. "AntiAddictionUIKit.Startup(123, false)".
    const std::vector<std::string>& calls() const { return m_calls; }
    // The configuration of the last bootstrap; the token is in it, not in the record.
    const std::optional<TapConfig>& bootstrapConfig() const { return m_bootstrap; }

private:
    void Note(std::string line);

    DesktopTapTapScript m_script;
    std::vector<std::string> m_calls;
    std::optional<TapConfig> m_bootstrap;
    AntiAddictionCallback m_antiCallback;
    SdkCallPtr<TDSUser> m_waitingLogin;
};

// Reads a TapTapDesktopLogin value; false for a malformed one.
bool ParseDesktopLogin(std::string_view text, DesktopTapTapScript& script);
} // namespace hk
