/*
 * Holds back the start and login objects until a consent entry exists in the player preferences.
 * Start decides: with the entry present it hides this screen and activates both objects, otherwise
 * the screen stays up until onclickAgree writes the entry and makes the same switch. Refusing asks
 * the application to quit and stores nothing, so the next start waits again.
 */
#include "app/Privacy.h"

#include "app/GameLogger.h"
#include "app/Settings.h"
#include "engine/core/Application.h"
#include "engine/services/PlayerPrefs.h"

namespace hk
{
namespace
{
bool s_autoAgree = false;
std::string s_waitingNotice;
bool s_noticeShown = false;

void Activate(const engine::Ref<engine::GameObject>& obj)
{
    // An empty reference is skipped, so a scene may leave either object unassigned.
    if (obj)
        obj->SetActive(true);
}
} // namespace

void Privacy::SetAutoAgree(bool on)
{
    s_autoAgree = on;
}

void Privacy::SetWaitingNotice(std::string notice)
{
    s_waitingNotice = std::move(notice);
    // A new notice may be logged again, even if an earlier one already was.
    s_noticeShown = false;
}

void Privacy::Start()
{
    if (engine::PlayerPrefs::HasKey(CONSENT_KEY))
    {
        gameObject()->SetActive(false);
        Activate(StartObj);
        Activate(TapTapObj);
        return;
    }
    // Takes the button's own path, so consent is stored here too.
    if (s_autoAgree)
        onclickAgree();
    else if (!s_waitingNotice.empty() && !s_noticeShown)
    {
        s_noticeShown = true;
        engine::Debug::Log(s_waitingNotice);
    }
}

void Privacy::onClickUserMsg()
{
    OpenDocument("UserAgreementUrl");
}

void Privacy::onClickPrivacy()
{
    OpenDocument("PrivacyPolicyUrl");
}

void Privacy::onclickAgree()
{
    engine::PlayerPrefs::SetString(CONSENT_KEY, CONSENT_KEY);
    Activate(StartObj);
    Activate(TapTapObj);
    gameObject()->SetActive(false);
}

void Privacy::onclickDisAgree()
{
    engine::Application::RequestQuit();
}

void Privacy::OpenDocument(const char* settingKey)
{
    // The settings loader has already checked that a present address is an http(s) page.
    std::string url = Settings::Instance().GetString(settingKey);
    if (url.empty())
    {
        GameLogger::LogError(std::string("Privacy: the setting ") + settingKey + " is missing");
        return;
    }
    engine::Application::OpenURL(url);
}
} // namespace hk
