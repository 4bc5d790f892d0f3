/*
 * Loads string tables from a configuration archive into the shared I18N instance and checks lookup
 * by id, formatting, concatenation and splitting in several languages. Load swaps the archive,
 * clears the log and calls Reload; Speak then sets the language that later lookups use, without
 * another read. Both the table and the language are process-wide, so the fixture puts the language
 * back around each test, and a test loads the table it needs before reading it.
 */
#include "res/ConfigArchive.h"
#include "ui/I18N.h"
#include "ui/LanguageMgr.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace hk
{
namespace
{
using engine::LogType;

// The rows cover the reader's edge cases: an item nested in a group, a key with blanks around it,
// a missing key, texts missing for some languages and a format that cannot be parsed. Row 14701 is
// the fallback text of getSeparateResString.
const char* const STRINGS = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- localised strings -->
<root>
  <item key="1" value_zh="开始" value_zh_tw="開始" english="Start"/>
  <group>
    <item key=" 2 " value_zh="共{0}个" value_zh_tw="共{0}個" english="{0} in all, {1:N2} KB"></item>
  </group>
  <item key="3" english="English only"/>
  <item value_zh="no key"/>
  <item key="4" value_zh="1:甲;2: 乙 ; x:丙;;3:丁:戊" english="1:A;2:B"/>
  <item key="14701" value_zh="找不到 {0}" english="missing {0}"/>
  <item key="5" value_zh="{broken" english="{{braces}}"/>
</root>)";

class I18NTest : public test::ConfigArchiveTest
{
protected:
    void SetUp() override
    {
        ConfigArchiveTest::SetUp();
        LanguageMgr::instance().language = LanguageType::ZH_CN;
    }
    void TearDown() override
    {
        LanguageMgr::instance().language = LanguageType::ZH_CN;
        ConfigArchiveTest::TearDown();
    }

    // A new configuration archive in place of the one opened before.
    void Replace(const std::map<std::string, std::string>& tables)
    {
        // The archive opened before has to be dropped first, so that the next read sees the new
        // tables.
        AssetBundleMgr::instance().Reset();
        PutConfig(tables);
    }

    // The table read afresh from an archive holding `text`.
    I18N& Load(const std::string& text)
    {
        Replace({{"i18nAppStrings.xml", text}});
        // Cleared after the archive is set up and before the read, so error counts in the tests
        // start with the messages of Reload.
        log.Clear();
        I18N::instance().Reload();
        return I18N::instance();
    }

    // The cast lets tests set values that have no enumerator, such as 7 or -1.
    static void Speak(std::int32_t language) { LanguageMgr::instance().language = static_cast<LanguageType>(language); }
};

TEST_F(I18NTest, TheCurrentLanguageSelectsTheText)
{
    I18N& i18n = Load(STRINGS);
    EXPECT_EQ(log.Count(LogType::Error), 0u);
    // Languages 7 and -1 read the value_zh text, as 0 does. A text missing in the chosen language
    // gives an empty string and does not fall back to another language, as the third column shows
    // for id 3.
    struct
    {
        std::int32_t language;
        const char* one;
        const char* three;
    } cases[] = {{0, "开始", ""}, {1, "開始", ""}, {2, "Start", "English only"}, {7, "开始", ""}, {-1, "开始", ""}};
    for (const auto& c : cases)
    {
        Speak(c.language);
        EXPECT_EQ(i18n.GetString(1), c.one) << c.language;
        EXPECT_EQ(I18N::GetStr(1), c.one) << c.language;
        EXPECT_EQ(i18n.GetString(3), c.three) << c.language;
    }
    // A row without a key is the string -1; unknown ids are the empty text, without a message.
    Speak(0);
    EXPECT_EQ(i18n.GetString(-1), "no key");
    EXPECT_EQ(i18n.GetString(999), "");
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(I18NTest, StringsAsCompositeFormats)
{
    I18N& i18n = Load(STRINGS);
    // The Chinese text uses just the first argument; the second one is surplus there and causes no
    // error.
    const std::vector<FormatArg> args{30, 1.5f};
    EXPECT_EQ(i18n.getResString(2, args), "共30个");
    EXPECT_EQ(I18N::GetStr(2, args), "共30个");
    Speak(2);
    EXPECT_EQ(I18N::GetStr(2, args), "30 in all, 1.50 KB");
    // A text without placeholders is returned unchanged whatever the arguments.
    EXPECT_EQ(i18n.getResString(1, args), "Start");
    EXPECT_EQ(i18n.getResString(5, {}), "{braces}");
    EXPECT_EQ(log.Count(LogType::Error), 0u);

    // Too few arguments, or a broken format: logged, and the text comes back as it stands.
    EXPECT_EQ(i18n.getResString(2, std::vector<FormatArg>{30}), "{0} in all, {1:N2} KB");
    Speak(0);
    EXPECT_EQ(i18n.getResString(5, {}), "{broken");
    // One error comes from the missing second argument and one from the unclosed brace.
    EXPECT_EQ(log.Count(LogType::Error), 2u);
    EXPECT_TRUE(log.Contains("I18N format error, key: 5"));
}

TEST_F(I18NTest, ConcatenationOfStringsAndValues)
{
    I18N& i18n = Load(STRINGS);
    Speak(2);
    // A true flag marks the value as a string id, a false one as text to insert. 1 gives "Start",
    // " - " stays, the text "3" is read as id 3 and gives "English only", 2.5 is printed, and
    // 14701 comes back unformatted.
    const std::vector<FormatArg> values{1, " - ", "3", 2.5, 14701};
    const bool indices[] = {true, false, true, false, true};
    EXPECT_EQ(i18n.getResString(indices, values), "Start - English only2.5missing {0}");
    EXPECT_EQ(log.Count(LogType::Error), 1u); // 14701 needs an argument it does not get

    // Four flags for five values: a length mismatch gives the empty text and does not throw.
    EXPECT_EQ(i18n.getResString(std::span(indices, 4), values), "");
    const bool one[] = {true};
    // A value flagged as an id has to be an integer or a text holding one; neither 1.5 nor "one"
    // qualifies.
    EXPECT_THROW(i18n.getResString(one, std::vector<FormatArg>{1.5}), std::invalid_argument);
    EXPECT_THROW(i18n.getResString(one, std::vector<FormatArg>{"one"}), std::invalid_argument);
}

TEST_F(I18NTest, SeparateStringsByEntryId)
{
    I18N& i18n = Load(STRINGS);
    // The string is split at ';' into entries and each entry at ':' into id and text, so "1:A;2:B"
    // with key2 2 gives "B". When no entry matches, defaultOutput chooses between the whole string
    // (false) and string 14701 formatted with key2 (true), hence "missing 3". An empty string
    // stays empty either way.
    struct
    {
        std::int32_t language;
        std::int32_t key;
        std::int32_t key2;
        bool defaultOutput;
        const char* expected;
    } cases[] = {
        {2, 4, 2, false, "B"},
        {2, 4, 1, false, "A"},
        {2, 4, 3, false, "1:A;2:B"},
        {2, 4, 3, true, "missing 3"},
        {0, 4, 2, false, "乙"},                         // pieces are trimmed
        {0, 4, 3, false, "1:甲;2: 乙 ; x:丙;;3:丁:戊"}, // three pieces: no entry
        {0, 4, 9, true, "找不到 9"},
        {0, 3, 1, true, ""}, // the string is empty in this language
        {0, 999, 1, true, ""},
    };
    for (const auto& c : cases)
    {
        Speak(c.language);
        EXPECT_EQ(i18n.getSeparateResString(c.key, c.key2, ';', ':', c.defaultOutput), c.expected)
            << c.key << "/" << c.key2;
    }
}

TEST_F(I18NTest, InitReadsOnceAndReloadReadsAgain)
{
    I18N& i18n = Load(STRINGS);
    Replace({{"i18nAppStrings.xml", R"(<root><item key="1" english="Begin"/></root>)"}});
    Speak(2);
    // The table is already read, so Init leaves it alone although the archive has changed.
    i18n.Init();
    EXPECT_EQ(i18n.GetString(1), "Start");
    i18n.Reload();
    EXPECT_EQ(i18n.GetString(1), "Begin");
    // Reload replaces the table instead of merging into it: id 3 existed in the old archive only.
    EXPECT_EQ(i18n.GetString(3), "");
}

TEST_F(I18NTest, BadTablesKeepWhatCouldBeRead)
{
    // A null message means that the log is not checked for that row. The ids in present must give
    // a text, and the others among 1 and 2 must be empty. A syntax error keeps the rows read
    // before it, while a bad key costs just its own row.
    struct
    {
        std::map<std::string, std::string> tables;
        const char* message;
        std::vector<std::int32_t> present;
    } cases[] = {
        {{{"other.xml", "<root/>"}}, "getXMLFromAssetBundle textAsset == null", {}},
        {{{"i18nAppStrings.xml", ""}}, nullptr, {}},
        {{{"i18nAppStrings.xml", R"(<root><item key="1" english="a"/><item key="2" english="b"/><oops></root>)"}},
         "Read i18nAppStrings error: ",
         {1, 2}},
        {{{"i18nAppStrings.xml", R"(<root><item key="1.5" english="a"/><item key="2" english="b"/></root>)"}},
         "i18nAppStrings: the attribute 'key' value '1.5' is not a valid xs:int",
         {2}},
        {{{"i18nAppStrings.xml", R"(<root><item key="1" english="first"/><item key="1" english="second"/></root>)"}},
         "i18nAppStrings has the same key twice, the first row is kept, key:1",
         {1}},
    };
    Speak(2);
    for (const auto& c : cases)
    {
        Replace(c.tables);
        log.Clear();
        I18N::instance().Reload();
        EXPECT_TRUE(I18N::instance().isInited());
        if (c.message)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        }
        for (std::int32_t id : {1, 2})
            EXPECT_EQ(!I18N::GetStr(id).empty(), std::find(c.present.begin(), c.present.end(), id) != c.present.end())
                << id;
    }
    // The table of the last case is still loaded; this tells the kept row from its duplicate,
    // which the test for non-empty text above cannot do.
    EXPECT_EQ(I18N::GetStr(1), "first");
}

TEST_F(I18NTest, NoConfigurationArchiveGivesAnEmptyReadTable)
{
    // No archive is put in place in this test, so Reload has nothing to open. The read still
    // counts as done and leaves no text for id 1.
    log.Clear();
    I18N::instance().Reload();
    EXPECT_TRUE(log.Contains("getXMLFromAssetBundle assetBundle == null"));
    EXPECT_TRUE(I18N::instance().isInited());
    EXPECT_EQ(I18N::GetStr(1), "");
}
} // namespace
} // namespace hk
