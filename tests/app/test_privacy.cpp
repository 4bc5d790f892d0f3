/*
 * Checks the consent screen: which objects it activates, what it stores and when it quits. Each
 * test sets up preferences or switches first, then loads a small scene, runs a frame where the
 * behaviour depends on one, and reads the active flags through the fixture. The preferences live
 * in a temporary database, while the runtime, settings, quit flag and auto-agree switch are global
 * and are put back around each test.
 */
#include "app/AppRegistration.h"
#include "app/Privacy.h"
#include "app/Settings.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"
#include "engine/services/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
// Both follow-up objects start inactive and are tied to the screen by name through its fields. The
// button's onClick entry names the component and the method as text, so renaming onclickAgree must
// be matched here.
const char* SCENE = R"({"objects": [
    {"name": "PrivacyPanel", "components": [
        {"type": "Privacy", "fields": {"StartObj": "GameManager", "TapTapObj": "TapTapLogin"}}],
     "children": [{"name": "AgreeButton", "components": [{"type": "Image"}, {"type": "Button", "fields": {
         "targetGraphic": "PrivacyPanel/AgreeButton",
         "onClick": [{"target": {"path": "PrivacyPanel", "component": "Privacy"}, "method": "onclickAgree"}]}}]}]},
    {"name": "GameManager", "active": false},
    {"name": "TapTapLogin", "active": false}
]})";

class PrivacyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        engine::Runtime::Reset();
        engine::Application::ResetQuit();
        engine::Application::SetServices(nullptr);
        engine::PlayerPrefs::Open(m_dir.path() / "prefs.sqlite");
        // The scene text names its components by type, so they must be registered before a scene
        // is loaded.
        RegisterAppComponents();
        Settings::Instance().LoadText(R"({"UserAgreementUrl": "https://example.org/agreement.html",
                                          "PrivacyPolicyUrl": "https://example.org/privacy.html"})",
                                      "settings.json");
    }
    void TearDown() override
    {
        // The switch is static: left on, it would make the next test's screen agree by itself.
        Privacy::SetAutoAgree(false);
        engine::Runtime::Reset();
        engine::PlayerPrefs::Close();
        engine::Application::ResetQuit();
        Settings::Instance().Clear();
    }

    Privacy* LoadScene()
    {
        engine::SceneLoader::LoadSceneText(SCENE, "scene.json");
        // The panel is looked up right after loading, while it is still active. Active depends on
        // the pointer kept here, so LoadScene has to come first.
        m_privacy = engine::GameObject::Find("PrivacyPanel")->GetComponent<Privacy>();
        return m_privacy;
    }
    // Inactive objects cannot be found by name: reach them through the screen's fields.
    bool Active(std::string_view name)
    {
        if (name == "PrivacyPanel")
            return m_privacy->gameObject()->activeSelf();
        // Every name other than PrivacyPanel and GameManager is read as the TapTapObj field.
        return (name == "GameManager" ? m_privacy->StartObj : m_privacy->TapTapObj)->activeSelf();
    }

    Privacy* m_privacy = nullptr;

    test::TempDir m_dir;
};

TEST_F(PrivacyTest, FirstStartWaitsForAgreementThenStartsAndRemembersIt)
{
    Privacy* privacy = LoadScene();
    // The second frame shows that the screen goes on waiting and does not start the game by
    // itself.
    engine::Runtime::Tick(1.0f / 60);
    engine::Runtime::Tick(1.0f / 60);
    EXPECT_TRUE(Active("PrivacyPanel"));
    EXPECT_FALSE(Active("GameManager"));
    EXPECT_FALSE(Active("TapTapLogin"));

    // No tick follows, so the change of active objects and the stored value must both come from
    // within this call.
    privacy->onclickAgree();
    EXPECT_FALSE(Active("PrivacyPanel"));
    EXPECT_TRUE(Active("GameManager"));
    EXPECT_TRUE(Active("TapTapLogin"));
    EXPECT_EQ(engine::PlayerPrefs::GetString("Privacy"), "Privacy");
}

TEST_F(PrivacyTest, TheAgreeButtonIsBoundToTheScreenInTheScene)
{
    LoadScene();
    engine::Runtime::Tick(1.0f / 60);
    auto* button = engine::GameObject::Find("PrivacyPanel/AgreeButton")->GetComponent<engine::Button>();
    // Stops the test here if the button is missing, before the pointer is used.
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->Press());
    EXPECT_TRUE(Active("GameManager"));
    EXPECT_FALSE(Active("PrivacyPanel"));
}

TEST_F(PrivacyTest, StoredConsentHidesTheScreenAndStartsInTheFirstFrame)
{
    // Only the presence of the key matters, so the text differs from the one that agreeing stores.
    // It has to be set before the scene's first frame, in which it is looked up.
    engine::PlayerPrefs::SetString("Privacy", "any value counts");
    LoadScene();
    engine::Runtime::Tick(1.0f / 60);
    EXPECT_FALSE(Active("PrivacyPanel"));
    EXPECT_TRUE(Active("GameManager"));
    EXPECT_TRUE(Active("TapTapLogin"));
}

TEST_F(PrivacyTest, AutoAgreePressesAgreeWhenTheScreenShows)
{
    // Set before loading because the screen acts on it in its first frame. The stored key shows
    // that consent is recorded just as after a press.
    Privacy::SetAutoAgree(true);
    LoadScene();
    engine::Runtime::Tick(1.0f / 60);
    EXPECT_TRUE(Active("GameManager"));
    EXPECT_TRUE(engine::PlayerPrefs::HasKey("Privacy"));
}

TEST_F(PrivacyTest, DisagreeQuitsWithoutRecordingConsent)
{
    // The quit request is made in the call itself, with no frame needed.
    LoadScene()->onclickDisAgree();
    EXPECT_TRUE(engine::Application::quitRequested());
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("Privacy"));
    EXPECT_FALSE(Active("GameManager"));
}

TEST_F(PrivacyTest, DocumentButtonsOpenTheConfiguredAddresses)
{
    Privacy* privacy = LoadScene();
    privacy->onClickUserMsg();
    privacy->onClickPrivacy();
    EXPECT_EQ(engine::Application::services().OpenedUrls(),
              (std::vector<std::string>{"https://example.org/agreement.html", "https://example.org/privacy.html"}));

    // A load replaces the earlier values as a whole, so PrivacyPolicyUrl is now absent. The click
    // then logs the missing key and the list of opened addresses stays at two.
    Settings::Instance().LoadText(R"({"UserAgreementUrl": "https://example.org/agreement.html"})", "settings.json");
    test::LogCapture log;
    privacy->onClickPrivacy();
    EXPECT_EQ(engine::Application::services().OpenedUrls().size(), 2u);
    EXPECT_TRUE(log.Contains("the setting PrivacyPolicyUrl is missing"));
}
} // namespace
} // namespace hk
