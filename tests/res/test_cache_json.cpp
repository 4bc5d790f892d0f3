/*
 * Checks the small store on top of PlayerPrefs and the JSON helpers. The store keeps either plain
 * strings or, under one key, a JSON list of objects, and the tests read PlayerPrefs directly to
 * see the exact text written. The helper tests feed in good, partial and broken JSON and compare
 * both the fallback value and the number of errors logged.
 */
#include "engine/services/PlayerPrefs.h"
#include "res/Cache.h"
#include "res/JsonUtil.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace hk
{
namespace
{
using engine::PlayerPrefs;

class CacheTest : public ::testing::Test
{
protected:
    // PlayerPrefs is shared between tests, so values left under a key like "k" would change what
    // the next one reads.
    void SetUp() override { PlayerPrefs::DeleteAll(); }
    void TearDown() override { PlayerPrefs::DeleteAll(); }

    test::LogCapture log;
};

TEST_F(CacheTest, PlainValuesFallBackToTheDefault)
{
    EXPECT_EQ(Cache::Get("name", "nobody"), "nobody");
    Cache::Set("name", "ann");
    EXPECT_EQ(Cache::Get("name", "nobody"), "ann");
    EXPECT_EQ(PlayerPrefs::GetString("name"), "ann");
}

// The third call finds "a" in the first element and replaces its value there, so the list keeps
// its order and does not grow.
TEST_F(CacheTest, JsonSetUpdatesTheFirstElementWithTheKeyOrAppends)
{
    Cache::JsonSet("k", "a", "1");
    Cache::JsonSet("k", "b", "2");
    Cache::JsonSet("k", "a", "3");
    EXPECT_EQ(PlayerPrefs::GetString("k"), R"([{"a":"3"},{"b":"2"}])");
    EXPECT_EQ(Cache::JsonGet("k", "a", "d"), "3");
    EXPECT_EQ(Cache::JsonGet("k", "b", "d"), "2");
    EXPECT_EQ(Cache::JsonGet("k", "c", "d"), "d");
    Cache::JsonClear("k");
    // Clearing stores an empty list and does not remove the key.
    EXPECT_EQ(PlayerPrefs::GetString("k"), "[]");
    EXPECT_EQ(Cache::JsonGet("k", "a", "d"), "d");
}

TEST_F(CacheTest, JsonGetOfANeverWrittenKeyLeavesTheStoreAlone)
{
    EXPECT_EQ(Cache::JsonGet("fresh", "a", "d"), "d");
    // Reading an absent key writes nothing, whereas reading unusable text, as in the next test,
    // replaces it with an empty list.
    EXPECT_FALSE(PlayerPrefs::HasKey("fresh"));
}

TEST_F(CacheTest, TextThatIsNoListIsReset)
{
    struct Case
    {
        const char* stored;
        bool reported;
    };
    // Text that does not start with a bracket is reset silently, even the third case, which is
    // valid JSON after its leading space. The last one starts like a list but fails to parse, and
    // only that is logged as an error.
    for (const Case c :
         {Case{"plain text", false}, Case{"", false}, Case{" [{\"a\":\"1\"}]", false}, Case{"[{\"a\":", true}})
    {
        log.Clear();
        PlayerPrefs::SetString("k", c.stored);
        EXPECT_EQ(Cache::JsonGet("k", "a", "d"), "d") << c.stored;
        EXPECT_EQ(PlayerPrefs::GetString("k"), "[]") << c.stored;
        EXPECT_EQ(log.Count(engine::LogType::Error), c.reported ? 1u : 0u) << c.stored;

        // Stored again because the read above has already replaced the text with an empty list.
        PlayerPrefs::SetString("k", c.stored);
        Cache::JsonSet("k", "a", "v");
        EXPECT_EQ(PlayerPrefs::GetString("k"), R"([{"a":"v"}])") << c.stored;
    }
}

TEST_F(CacheTest, ElementsThatAreNoObjectsAreKept)
{
    PlayerPrefs::SetString("k", R"([1,"x",{"a":5},{"a":"second"}])");
    // The search passes over 1 and "x", stops at the first object with the key and returns its
    // number as text.
    EXPECT_EQ(Cache::JsonGet("k", "a", "d"), "5");
    Cache::JsonSet("k", "b", "y");
    EXPECT_EQ(PlayerPrefs::GetString("k"), R"([1,"x",{"a":5},{"a":"second"},{"b":"y"}])");
    // Only the first "a" changes, and its number becomes a string. The later duplicate stays as it
    // was.
    Cache::JsonSet("k", "a", "z");
    EXPECT_EQ(PlayerPrefs::GetString("k"), R"([1,"x",{"a":"z"},{"a":"second"},{"b":"y"}])");
}

TEST(JsonUtilTest, IsDataContainkeysListsTheMissingKeys)
{
    const std::vector<std::string> abc{"a", "b", "c"};
    struct Case
    {
        const char* data;
        std::vector<std::string> keys;
        bool all;
        const char* missing;
    };
    // An array has no keys, so all of them are missing. An empty list of keys gives false with no
    // missing names.
    const Case cases[] = {
        {R"({"a":1,"b":2,"c":3})", abc, true, ""},
        {R"({"b":2})", abc, false, "a, c"},
        {R"({"a":1,"b":2})", abc, false, "c"},
        // A missing key is followed by the separator unless it is the last key asked for.
        {R"({"b":2,"c":3})", abc, false, "a, "},
        {R"([1,2])", abc, false, "a, b, c"},
        {R"({"a":1})", {}, false, ""},
    };
    for (const Case& c : cases)
    {
        // Starts with old text to show that the result is overwritten, even when no key is
        // missing.
        std::string ret = "stale";
        const auto data = nlohmann::json::parse(c.data);
        EXPECT_EQ(JsonUtil::IsDataContainkeys(data, ret, c.keys), c.all) << c.data;
        EXPECT_EQ(ret, c.missing) << c.data;
        EXPECT_EQ(JsonUtil::IsDataContainkeys(data, c.keys), c.all) << c.data;
    }
}

TEST(JsonUtilTest, TryGetValueGivesTheTextForm)
{
    const auto data = nlohmann::json::parse(R"({"s":"text","n":12,"f":1.5,"b":true,"o":{"x":1}})");
    // A string comes back without its quotes, while the other kinds come back as their JSON text.
    EXPECT_EQ(JsonUtil::TryGetValue(data, "s", "d"), "text");
    EXPECT_EQ(JsonUtil::TryGetValue(data, "n", "d"), "12");
    EXPECT_EQ(JsonUtil::TryGetValue(data, "f", "d"), "1.5");
    EXPECT_EQ(JsonUtil::TryGetValue(data, "b", "d"), "true");
    EXPECT_EQ(JsonUtil::TryGetValue(data, "o", "d"), R"({"x":1})");
    EXPECT_EQ(JsonUtil::TryGetValue(data, "absent", "d"), "d");
    // A value that is not an object counts as lacking the key.
    EXPECT_EQ(JsonUtil::TryGetValue(nlohmann::json::array(), "s", "d"), "d");
}

TEST(JsonUtilTest, VectorsComeFromNumbersOrTheirText)
{
    test::LogCapture log;
    const auto data = nlohmann::json::parse(R"({"x":1,"y":"2.5","w":9})");
    // The text "2.5" is read as a number, the absent z becomes 0 and the unknown w is ignored.
    engine::Vector3 v = JsonUtil::ConvertJsonToVector3(&data);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.5f);
    EXPECT_EQ(v.z, 0.0f);
    v = JsonUtil::ConvertJsonToVector3(R"({"z":-3})");
    EXPECT_EQ(v.z, -3.0f);
    // No data and empty text both give a zero vector and are not errors.
    EXPECT_EQ(JsonUtil::ConvertJsonToVector3(nullptr).x, 0.0f);
    EXPECT_EQ(JsonUtil::ConvertJsonToVector3("").y, 0.0f);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);

    EXPECT_EQ(JsonUtil::ConvertJsonToVector3("{broken").x, 0.0f);
    EXPECT_EQ(JsonUtil::ConvertJsonToVector3(R"({"x":"abc","y":2})").y, 2.0f);
    // One error comes from the text that does not parse and one from "abc". The bad x does not
    // stop y from being read.
    EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
}

TEST(JsonUtilTest, VectorsBecomeSingleQuotedTextWithShortestNumbers)
{
    EXPECT_EQ(JsonUtil::ConvertVector2ToJsonStr({1, 2}), "{'x':1,'y':2}");
    // The float 0.1f must appear as 0.1, not as the longer digits of its double value. The single
    // quotes mean that a strict JSON parser does not accept this text.
    EXPECT_EQ(JsonUtil::ConvertVector3ToJsonStr({0.5f, -2, 0.1f}), "{'x':0.5,'y':-2,'z':0.1}");
}

TEST(JsonUtilTest, ConvetJsonToListTakesOnlyAnArrayOfTheType)
{
    test::LogCapture log;
    EXPECT_EQ(JsonUtil::ConvetJsonToList<int>("[1,2,3]"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(JsonUtil::ConvetJsonToList<std::string>(R"(["a","b"])"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(JsonUtil::ConvetJsonToList<int>("").empty());
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
    // An object, a list with one wrong element and plain text each give an empty list and a single
    // error. The valid 1 in the mixed list is dropped too, so no partial result comes back.
    for (const char* bad : {R"({"a":1})", R"([1,"a"])", "nope"})
    {
        log.Clear();
        EXPECT_TRUE(JsonUtil::ConvetJsonToList<int>(bad).empty()) << bad;
        EXPECT_EQ(log.Count(engine::LogType::Error), 1u) << bad;
    }
}
} // namespace
} // namespace hk
