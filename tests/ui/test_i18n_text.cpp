#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "res/ConfigArchive.h"
#include "ui/EventDispatcher.h"
#include "ui/EventNameDef.h"
#include "ui/I18N.h"
#include "ui/I18NText.h"
#include "ui/LanguageMgr.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::GameObject;
using engine::Object;
using engine::Text;

class I18NTextTest : public test::ConfigArchiveTest
{
protected:
    void SetUp() override
    {
        ConfigArchiveTest::SetUp();
        LanguageMgr::instance().language = LanguageType::ZH_CN;
        PutConfig(
            {{"i18nAppStrings.xml",
              R"(<root><item key="1" value_zh="开始" english="Start"/><item key="2" value_zh="退出" english="Quit"/></root>)"}});
        I18N::instance().Reload();
    }
    void TearDown() override
    {
        ConfigArchiveTest::TearDown(); // destroys the scene, and with it the texts' registrations
        LanguageMgr::instance().language = LanguageType::ZH_CN;
    }

    // A label with a localised string, enabled once the id is set (as a template sets it).
    static Text* Label(const std::string& name, std::int32_t id, const std::string& initial = "initial")
    {
        GameObject* go = GameObject::Create(name);
        // Components added to an active object would be enabled at once, before the id is
        // assigned, and the label would miss its first text.
        go->SetActive(false);
        Text* text = go->AddComponent<Text>();
        text->text = initial;
        go->AddComponent<I18NText>()->i18NId = id;
        go->SetActive(true);
        return text;
    }

    // The dispatcher is shared, so the exact counts in the tests also depend on earlier tests
    // having left no registration behind.
    static std::size_t Registrations()
    {
        return EventDispatcher::instance().HandlerCount(EventNameDef::LANGUAGE_TYPE_CHANGED);
    }

    // Changes the language without touching the preferences store.
    static void Announce(LanguageType language)
    {
        // The language has to change before the dispatch, because the handlers look up their
        // string in the language current at that moment.
        LanguageMgr::instance().language = language;
        EventDispatcher::instance().DispatchEvent(EventNameDef::LANGUAGE_TYPE_CHANGED);
    }
};

TEST_F(I18NTextTest, ALanguageChangeReachesEveryTextThatWasEnabled)
{
    Text* start = Label("start", 1);
    Text* quit = Label("quit", 2);
    // With id -1 the label's own text is kept, yet the component registers like the others and is
    // one of the three counted at the end.
    Text* plain = Label("plain", -1, "set by a script");
    EXPECT_EQ(start->text, "开始");
    EXPECT_EQ(quit->text, "退出");
    EXPECT_EQ(plain->text, "set by a script");

    // A disabled text keeps following the language on its hidden label.
    quit->GetComponent<I18NText>()->SetEnabled(false);
    // One never enabled does not.
    GameObject* hidden = GameObject::Create("hidden");
    hidden->SetActive(false);
    Text* never = hidden->AddComponent<Text>();
    // This object is not activated again, so the component neither fills the label nor registers.
    hidden->AddComponent<I18NText>()->i18NId = 1;

    Announce(LanguageType::English);
    EXPECT_EQ(start->text, "Start");
    EXPECT_EQ(quit->text, "Quit");
    EXPECT_EQ(plain->text, "set by a script");
    EXPECT_EQ(never->text, "");
    EXPECT_EQ(Registrations(), 3u);
}

TEST_F(I18NTextTest, OneRegistrationPerTextUntilItIsDestroyed)
{
    Text* start = Label("start", 1);
    I18NText* i18n = start->GetComponent<I18NText>();
    // Toggling first the component and then its object enables it three times in all; a
    // registration per enabling would count 3.
    i18n->SetEnabled(false);
    i18n->SetEnabled(true);
    start->gameObject()->SetActive(false);
    start->gameObject()->SetActive(true);
    EXPECT_EQ(Registrations(), 1u);

    // A copy registers for itself and keeps the id.
    GameObject* copy = Object::Instantiate(*start->gameObject());
    EXPECT_EQ(copy->GetComponent<I18NText>()->i18NId, 1);
    EXPECT_EQ(Registrations(), 2u);

    // Destroyed at once and not at the end of the frame, so the count can be checked on the next
    // line.
    Object::DestroyImmediate(start->gameObject());
    EXPECT_EQ(Registrations(), 1u);
    Announce(LanguageType::English);
    EXPECT_EQ(copy->GetComponent<Text>()->text, "Start");
}

TEST_F(I18NTextTest, ATextWithoutALabelDoesNothing)
{
    GameObject* go = GameObject::Create("bare");
    go->SetActive(false);
    go->AddComponent<I18NText>()->i18NId = 1;
    go->SetActive(true);
    Announce(LanguageType::English);
    EXPECT_EQ(go->GetComponent<Text>(), nullptr);
    // The missing label does not prevent the registration; the handler runs on Announce and finds
    // nothing to write to.
    EXPECT_EQ(Registrations(), 1u);
}
} // namespace
} // namespace hk
