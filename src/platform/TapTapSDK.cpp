#include "platform/TapTapSDK.h"

#include "app/GameLogger.h"
#include "app/Settings.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/services/Crypto.h"
#include "engine/services/PlayerPrefs.h"
#include "engine/ui/ListenerMethods.h"
#include "platform/TapTapSdkApi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace hk
{
namespace
{
constexpr std::size_t CLIENT_ID_LENGTH = 18;
constexpr std::size_t CLIENT_TOKEN_LENGTH = 40;

void SetActive(const engine::Ref<engine::GameObject>& obj, bool active)
{
    if (obj)
        obj->SetActive(active);
}

bool IsToken(const std::string& v, std::size_t length)
{
    return v.size() == length && std::all_of(v.begin(), v.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

bool IsHttpsAddress(const std::string& v)
{
    return v.starts_with("https://") && v.size() > 8 &&
           std::none_of(v.begin(), v.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// The first problem of the three settings, naming the key and never showing a value.
std::string SettingsProblem(const Settings& settings)
{
    struct Rule
    {
        const char* key;
        bool (*ok)(const std::string&);
        const char* form;
    };
    static const Rule rules[] = {
        {"TapTapClientId", [](const std::string& v) { return IsToken(v, CLIENT_ID_LENGTH); }, "18 characters"},
        {"TapTapClientToken", [](const std::string& v) { return IsToken(v, CLIENT_TOKEN_LENGTH); }, "40 characters"},
        {"TapTapServerUrl", &IsHttpsAddress, "an https address"},
    };
    for (const Rule& rule : rules)
    {
        if (!settings.Has(rule.key))
            return std::string("TapTapSDK: the setting ") + rule.key + " is missing; TapTap is not started";
        if (!rule.ok(settings.GetString(rule.key)))
            return std::string("TapTapSDK: the setting ") + rule.key + " must be " + rule.form +
                   "; TapTap is not started";
    }
    return {};
}

// Resumes on a later frame once the call is done, as the SDK's continuations do.
template <class T> engine::Routine Await(SdkCallPtr<T> call)
{
    do
        co_await engine::NextFrame{};
    while (!call->done);
}

// A decimal guest identity from the secure generator, in [-2^31, 2^31 - 1); empty when the
// generator fails.
std::string NewGuestIdentity()
{
    constexpr std::int32_t EXCLUDED = std::numeric_limits<std::int32_t>::max();
    std::int32_t value = EXCLUDED;
    while (value == EXCLUDED)
    {
        std::uint8_t bytes[4];
        if (!engine::Crypto::RandomBytes(bytes))
            return {};
        std::uint32_t raw = 0;
        std::memcpy(&raw, bytes, sizeof raw);
        value = static_cast<std::int32_t>(raw);
    }
    return std::to_string(value);
}
} // namespace

bool TapTapSDK::LoadSettings()
{
    const Settings& settings = Settings::Instance();
    std::string problem = SettingsProblem(settings);
    if (!problem.empty())
    {
        GameLogger::LogError(problem);
        return false;
    }
    gameIdentifier = settings.GetString("TapTapClientId");
    clientToken = settings.GetString("TapTapClientToken");
    serverURL = settings.GetString("TapTapServerUrl");
    return true;
}

void TapTapSDK::Start()
{
    if (!LoadSettings())
        return;
    m_sdkStarted = true;
    if (engine::PlayerPrefs::HasKey(ANTI_ID_KEY))
    {
        userIdentifier = engine::PlayerPrefs::GetString(ANTI_ID_KEY);
        BeginAnti();
        SetActive(loginObj, false);
    }
    else
        SetActive(loginObj, true);
    TapTapSdk().TapBootstrapInit(TapConfig{gameIdentifier, clientToken, serverURL, TapRegionType::CN});
    SetActive(sdkBtn, true);
    StartCoroutine(OnLoginClicked());
}

void TapTapSDK::OnDestroy()
{
    StopAnti();
}

void TapTapSDK::onClickLocal()
{
    if (!m_sdkStarted)
        return;
    std::string identity = NewGuestIdentity();
    if (identity.empty())
    {
        GameLogger::LogError("TapTapSDK: no guest identity: the secure random source failed");
        return;
    }
    userIdentifier = identity;
    engine::PlayerPrefs::SetString(ANTI_ID_KEY, userIdentifier);
    SetActive(loginObj, false);
    BeginAnti();
}

void TapTapSDK::onClickTapTap()
{
    if (m_sdkStarted)
        StartCoroutine(OnLoginClicked());
}

void TapTapSDK::onClicksdk() {}

engine::Routine TapTapSDK::OnLoginClicked()
{
    ITapTapSdk& sdk = TapTapSdk();
    try
    {
        auto token = sdk.GetAccessToken();
        co_await Await(token);
        if (token->error)
            std::rethrow_exception(token->error);
        GameLogger::Log("已登录");
        auto profile = sdk.GetProfile();
        co_await Await(profile);
        if (profile->error)
            std::rethrow_exception(profile->error);
        userIdentifier = profile->value.openid;
        useTapLogin = true;
        BeginAnti();
        SetActive(loginObj, false);
        co_return;
    }
    catch (const std::exception& e)
    {
        GameLogger::Log(e.what());
    }
    GameLogger::Log("当前未登录");

    auto login = sdk.LoginWithTapTap();
    co_await Await(login);
    if (!login->error)
    {
        userIdentifier = login->value.ObjectId;
        GameLogger::Log("login Success:" + login->value.ToString());
        useTapLogin = true;
        SetActive(loginObj, false);
        BeginAnti();
        co_return;
    }
    // The failure ends the login task as its unhandled error, after its own line; the login
    // controls stay for the guest button or another try.
    try
    {
        std::rethrow_exception(login->error);
    }
    catch (const TapError& e)
    {
        GameLogger::LogError("Login Error:" + std::to_string(e.code) + " message:" + e.message);
        throw;
    }
    catch (const std::exception& e)
    {
        GameLogger::LogError(std::string("Login Error:") + e.what());
        throw;
    }
}

void TapTapSDK::BeginAnti()
{
    StartCoroutine(InitAnti());
}

engine::Routine TapTapSDK::InitAnti()
{
    engine::Ref<TapTapSDK> self(this);
    TapTapSdk().AntiAddictionInit(AntiAddictionConfig{gameIdentifier, false, useTapLogin},
                                  [self](int code, const std::string& errorMessage)
                                  {
                                      if (self)
                                          self->OnAntiAddiction(code, errorMessage);
                                  });
    co_await engine::WaitForSeconds{0.0f};
    StartAnti();
}

void TapTapSDK::StartAnti()
{
    TapTapSdk().AntiAddictionStartup(userIdentifier, useTapLogin);
    TapTapSdk().AntiAddictionEnterGame();
}

void TapTapSDK::StopAnti()
{
    if (m_sdkStarted)
        TapTapSdk().AntiAddictionLeaveGame();
}

void TapTapSDK::OnAntiAddiction(int code, const std::string& errorMessage)
{
    if (code == ANTI_CODE_PLAY)
    {
        TapTapSdk().AntiAddictionEnterGame();
        SetActive(sdkBtn, false);
        SetActive(loginObj, false);
        GameLogger::Log("玩家登录后判断当前玩家可以进行游戏");
    }
    GameLogger::Log("code: " + std::to_string(code) + " error Message: " + errorMessage);
}

void RegisterTapTapComponents()
{
    // The three ids come from the settings, never from scene files.
    engine::ComponentRegistry::Register<TapTapSDK>(
        "TapTapSDK", {
                         engine::Field("useTimeLimit", &TapTapSDK::useTimeLimit),
                         engine::Field("usePaymentLimit", &TapTapSDK::usePaymentLimit),
                         engine::Field("showSwitchAccount", &TapTapSDK::showSwitchAccount),
                         engine::Field("sdkBtn", &TapTapSDK::sdkBtn),
                         engine::Field("loginObj", &TapTapSDK::loginObj),
                     });
    engine::ListenerMethods::Register<TapTapSDK>("onClickLocal", &TapTapSDK::onClickLocal);
    engine::ListenerMethods::Register<TapTapSDK>("onClickTapTap", &TapTapSDK::onClickTapTap);
    engine::ListenerMethods::Register<TapTapSDK>("onClicksdk", &TapTapSDK::onClicksdk);
}
} // namespace hk
