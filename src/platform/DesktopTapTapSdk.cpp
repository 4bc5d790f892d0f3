#include "platform/DesktopTapTapSdk.h"

#include "app/Settings.h"
#include "engine/core/Log.h"

#include <charconv>

namespace hk
{
namespace
{
const char* Bool(bool v)
{
    return v ? "true" : "false";
}

std::shared_ptr<ITapTapSdk>& Installed()
{
    static std::shared_ptr<ITapTapSdk> sdk;
    return sdk;
}

template <class T> SdkCallPtr<T> Completed(T value)
{
    auto call = std::make_shared<SdkCall<T>>();
    call->Complete(std::move(value));
    return call;
}

template <class T, class E> SdkCallPtr<T> Failed(E error)
{
    auto call = std::make_shared<SdkCall<T>>();
    call->Fail(std::make_exception_ptr(std::move(error)));
    return call;
}
} // namespace

ITapTapSdk& TapTapSdk()
{
    std::shared_ptr<ITapTapSdk>& sdk = Installed();
    if (!sdk)
        sdk = std::make_shared<DesktopTapTapSdk>(DesktopTapTapScript::FromSettings(Settings::Instance()));
    return *sdk;
}

void SetTapTapSdk(std::shared_ptr<ITapTapSdk> sdk)
{
    Installed() = std::move(sdk);
}

bool ParseDesktopLogin(std::string_view text, DesktopTapTapScript& script)
{
    auto rest = [&text](std::string_view prefix) { return text.substr(prefix.size()); };
    if (text == "wait")
    {
        script.login = DesktopTapTapScript::Login::Wait;
        return true;
    }
    if (text.starts_with("success:") && text.size() > 8)
    {
        script.login = DesktopTapTapScript::Login::Success;
        script.loginObjectId = std::string(rest("success:"));
        return true;
    }
    if (text.starts_with("fail:"))
    {
        script.login = DesktopTapTapScript::Login::OtherError;
        script.loginError = std::string(rest("fail:"));
        return true;
    }
    if (text.starts_with("error:"))
    {
        std::string_view body = rest("error:");
        std::size_t colon = body.find(':');
        if (colon == std::string_view::npos)
            return false;
        int code = 0;
        auto [end, ec] = std::from_chars(body.data(), body.data() + colon, code);
        if (ec != std::errc() || end != body.data() + colon)
            return false;
        script.login = DesktopTapTapScript::Login::TapTapError;
        script.loginErrorCode = code;
        script.loginError = std::string(body.substr(colon + 1));
        return true;
    }
    return false;
}

DesktopTapTapScript DesktopTapTapScript::FromSettings(const Settings& settings)
{
    DesktopTapTapScript script;
    if (settings.Has("TapTapDesktopOpenId"))
        script.signedInOpenId = settings.GetString("TapTapDesktopOpenId");
    if (settings.Has("TapTapDesktopLogin") && !ParseDesktopLogin(settings.GetString("TapTapDesktopLogin"), script))
        engine::Debug::LogError("TapTap (desktop): the setting TapTapDesktopLogin must be wait, success:OBJECTID, "
                                "error:CODE:MESSAGE or fail:TEXT; the login waits");
    if (settings.Has("TapTapDesktopAntiCode"))
        script.antiCode = settings.GetInt("TapTapDesktopAntiCode");
    script.antiMessage = settings.GetString("TapTapDesktopAntiMessage");
    return script;
}

DesktopTapTapSdk::DesktopTapTapSdk(DesktopTapTapScript script) : m_script(std::move(script)) {}

void DesktopTapTapSdk::Note(std::string line)
{
    engine::Debug::Log("TapTap (desktop): " + line);
    m_calls.push_back(std::move(line));
}

void DesktopTapTapSdk::TapBootstrapInit(const TapConfig& config)
{
    m_bootstrap = config;
    Note("TapBootstrap.Init(ClientID=" + config.ClientID + ", ServerURL=" + config.ServerURL +
         ", RegionType=" + (config.RegionType == TapRegionType::CN ? "CN" : "IO") + ")");
}

SdkCallPtr<std::string> DesktopTapTapSdk::GetAccessToken()
{
    Note("TapLogin.GetAccessToken()");
    if (!m_script.signedInOpenId)
        return Failed<std::string>(std::runtime_error("no access token: not signed in to TapTap"));
    return Completed<std::string>("desktop-access-token");
}

SdkCallPtr<TapProfile> DesktopTapTapSdk::GetProfile()
{
    Note("TapLogin.GetProfile()");
    if (!m_script.signedInOpenId)
        return Failed<TapProfile>(std::runtime_error("no profile: not signed in to TapTap"));
    return Completed(TapProfile{*m_script.signedInOpenId, "desktop player"});
}

SdkCallPtr<TDSUser> DesktopTapTapSdk::LoginWithTapTap()
{
    Note("TDSUser.LoginWithTapTap()");
    switch (m_script.login)
    {
    case DesktopTapTapScript::Login::Success:
        return Completed(TDSUser{m_script.loginObjectId});
    case DesktopTapTapScript::Login::TapTapError:
        return Failed<TDSUser>(TapError(m_script.loginErrorCode, m_script.loginError));
    case DesktopTapTapScript::Login::OtherError:
        return Failed<TDSUser>(std::runtime_error(m_script.loginError));
    case DesktopTapTapScript::Login::Wait:
        break;
    }
    m_waitingLogin = std::make_shared<SdkCall<TDSUser>>();
    return m_waitingLogin;
}

bool DesktopTapTapSdk::CompleteLogin(const std::string& objectId)
{
    if (!m_waitingLogin || m_waitingLogin->done)
        return false;
    m_waitingLogin->Complete(TDSUser{objectId});
    return true;
}

bool DesktopTapTapSdk::FailLogin(std::exception_ptr error)
{
    if (!m_waitingLogin || m_waitingLogin->done)
        return false;
    m_waitingLogin->Fail(std::move(error));
    return true;
}

void DesktopTapTapSdk::AntiAddictionInit(const AntiAddictionConfig& config, AntiAddictionCallback callback)
{
    m_antiCallback = std::move(callback);
    Note("AntiAddictionUIKit.Init(gameId=" + config.gameId + ", showSwitchAccount=" + Bool(config.showSwitchAccount) +
         ", useTapLogin=" + Bool(config.useTapLogin) + ")");
}

void DesktopTapTapSdk::AntiAddictionStartup(const std::string& userIdentifier, bool useTapLogin)
{
    Note("AntiAddictionUIKit.Startup(" + userIdentifier + ", " + Bool(useTapLogin) + ")");
    if (m_script.antiCode)
        DeliverAntiCallback(*m_script.antiCode, m_script.antiMessage);
}

void DesktopTapTapSdk::AntiAddictionEnterGame()
{
    Note("AntiAddictionUIKit.EnterGame()");
}

void DesktopTapTapSdk::AntiAddictionLeaveGame()
{
    Note("AntiAddictionUIKit.LeaveGame()");
}

void DesktopTapTapSdk::DeliverAntiCallback(int code, const std::string& message)
{
    if (m_antiCallback)
        m_antiCallback(code, message);
}
} // namespace hk
