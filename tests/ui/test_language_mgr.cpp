#include "engine/services/PlayerPrefs.h"
#include "support/TestSupport.h"
#include "ui/EventDispatcher.h"
#include "ui/EventNameDef.h"
#include "ui/LanguageMgr.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::PlayerPrefs;

class LanguageMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlayerPrefs::Open(m_dir.path() / "prefs.db");
        PlayerPrefs::DeleteAll();
        mgr.language = LanguageType::ZH_CN;
        EventDispatcher::instance().Regist(EventNameDef::LANGUAGE_TYPE_CHANGED, m_counter);
    }
    void TearDown() override
    {
        EventDispatcher::instance().UnRegist(EventNameDef::LANGUAGE_TYPE_CHANGED, m_counter);
        PlayerPrefs::DeleteAll();
        PlayerPrefs::Close();
        mgr.language = LanguageType::ZH_CN;
    }

    // A restart: the store is read back from its file and the language forgotten.
    void Restart()
    {
        PlayerPrefs::Close();
        PlayerPrefs::Open(m_dir.path() / "prefs.db");
        // Without this reset the old value would still be in memory, and Init could appear to
        // restore a language it had not read.
        mgr.language = LanguageType::ZH_CN;
    }

    test::TempDir m_dir;
    LanguageMgr& mgr = LanguageMgr::instance();
    int changes = 0;
    // Held as a member so that TearDown passes UnRegist the same function object that SetUp
    // registered. The English check means that a test using this fixture may announce no other
    // language.
    MyEventHandler m_counter{[this](const EventArgs& args)
                             {
                                 EXPECT_TRUE(args.empty());
                                 EXPECT_EQ(mgr.language, LanguageType::English) << "announced after the change";
                                 ++changes;
                             }};
};

TEST_F(LanguageMgrTest, AChangeIsStoredAnnouncedAndRestoredAfterARestart)
{
    mgr.Init();
    EXPECT_EQ(mgr.language, LanguageType::ZH_CN); // nothing stored yet

    mgr.ChangeLanguageType(2);
    EXPECT_EQ(mgr.languageIndex(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(PlayerPrefs::GetString("LANGUAGE_TYPE"), "2");

    Restart();
    mgr.Init();
    EXPECT_EQ(mgr.language, LanguageType::English);
}

TEST_F(LanguageMgrTest, WritingTheLanguageNeitherStoresNorAnnounces)
{
    // A plain assignment bypasses the store and the event; ChangeLanguageType is the call that
    // does all three.
    mgr.language = LanguageType::ZH_TW;
    EXPECT_EQ(mgr.languageIndex(), 1);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(PlayerPrefs::HasKey("LANGUAGE_TYPE"));
}

TEST_F(LanguageMgrTest, TheStoredTextIsReadAsADecimalInteger)
{
    // Blanks around the number and a plus sign are accepted. 9 is kept without a warning although
    // no language has that index. Text that is no integer, or one too large for 32 bits, warns and
    // gives 0.
    struct
    {
        const char* stored;
        std::int32_t expected;
        bool warned;
    } cases[] = {{"1", 1, false},      {" 2 ", 2, false}, {"+1", 1, false}, {"9", 9, false},
                 {"English", 0, true}, {"", 0, true},     {"1.0", 0, true}, {"99999999999", 0, true}};
    for (const auto& c : cases)
    {
        test::LogCapture log;
        PlayerPrefs::SetString("LANGUAGE_TYPE", c.stored);
        // Starts from index 1, so an expected 0 proves that Init set the language and did not just
        // leave it.
        mgr.language = LanguageType::ZH_TW;
        mgr.Init();
        EXPECT_EQ(mgr.languageIndex(), c.expected) << c.stored;
        EXPECT_EQ(log.Contains("LanguageMgr: the stored LANGUAGE_TYPE"), c.warned) << c.stored;
    }
}
} // namespace
} // namespace hk
