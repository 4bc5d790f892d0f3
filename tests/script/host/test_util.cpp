// The utility library's conversions, ids, checksums, look-ups and XML tables.

#include "ScriptHostFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/services/ManualTimeService.h"
#include "res/XMLUtil.h"
#include "script/Util.h"

#include <cmath>

namespace hk::test
{
namespace
{
using lua::LuaValue;

// Checks the Util helpers against fixed inputs and expected values. Conversions, ids, random
// numbers and time need no script host and run as plain tests; those on files, scene objects,
// platform paths and XML tables use the fixture for its temporary folder, engine reset and Lua
// state. Invalid conversions raise exceptions, while failed object look-ups, missing script files
// and missing XML tables give null or empty results.
class UtilTest : public ScriptHostTest
{
};

TEST(UtilConversion, IntAndLongRoundHalfToEvenAndParseText)
{
    struct Case
    {
        LuaValue in;
        std::int64_t expected;
    };
    // Numbers halfway between two integers go to the even one, so 2.5 gives 2 and 3.5 gives 4.
    // Text may carry spaces and a sign, true counts as 1 and nil as 0.
    const Case cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {2.4999, 2},
        {7.0, 7},
        {"42", 42},
        {" -7 ", -7},
        {"+5", 5},
        {true, 1},
        {LuaValue(), 0},
        {2147483647.0, 2147483647},
        {-2147483648.0, -2147483648LL},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Util::Int(c.in), c.expected);
        EXPECT_EQ(Util::Long(c.in), c.expected);
    }
    // This is 2 to the power 40 plus a half, a tie beyond the int range; it goes down to the even
    // neighbour.
    EXPECT_EQ(Util::Long(1099511627776.5), 1099511627776LL);
    // Passed as text because a double cannot hold this limit exactly; it would become
    // 9223372036854775808.
    EXPECT_EQ(Util::Long(LuaValue("9223372036854775807")), INT64_MAX);

    // The first value is 2147483648.5, which rounds to one past the largest int. The text "2.5"
    // fails although the number 2.5 is accepted, because text must be a whole number.
    const LuaValue intFaults[] = {2147483647.5 + 1, -2147483649.0, "2147483648", "2.5", "12a", "", std::nan("")};
    for (const LuaValue& bad : intFaults)
        EXPECT_THROW(Util::Int(bad), std::exception);
    EXPECT_THROW(Util::Long(LuaValue("9223372036854775808")), std::overflow_error);
    EXPECT_THROW(Util::Long(9223372036854775808.0), std::overflow_error);
}

TEST(UtilConversion, FloatRoundsTheStoredSinglePrecisionValue)
{
    struct Case
    {
        LuaValue in;
        float expected;
    };
    const Case cases[] = {
        {0.125, 0.12f},                       // an exact tie: to even
        {0.375, 0.38f},                       // an exact tie: to even
        {1.005, 1.0f},                        // stored as 1.00499999523..., below the tie
        {2.675, 2.67f},                       // stored as 2.67499995231...
        {1.236, 1.24f},     {-1.555, -1.55f}, // stored as -1.55499994754..., not a tie
        {"3.14159", 3.14f}, {LuaValue(), 0.0f},
    };
    // Compared exactly, without a tolerance: the result has to be the very float nearest to the
    // two-decimal value.
    for (const Case& c : cases)
        EXPECT_EQ(Util::Float(c.in), c.expected);
    EXPECT_THROW(Util::Float(LuaValue("pi")), std::invalid_argument);
}

TEST(UtilIds, UidKeepsWhatFollowsTheLastUnderscore)
{
    EXPECT_EQ(Util::Uid("role_12_345"), "345");
    // Without an underscore the whole text is the id, and a trailing underscore leaves an empty
    // one.
    EXPECT_EQ(Util::Uid("12345"), "12345");
    EXPECT_EQ(Util::Uid("role_"), "");
    EXPECT_EQ(Util::Uid(""), "");
}

TEST(UtilRandom, IntegerFormExcludesTheMaximumAndFloatFormIncludesBoth)
{
    bool seen[3] = {};
    // With 500 draws, an even distribution practically cannot miss one of the three values.
    for (int i = 0; i < 500; ++i)
    {
        const int r = Util::Random(1, 4);
        ASSERT_GE(r, 1);
        ASSERT_LT(r, 4);
        seen[r - 1] = true;
        // With the bounds reversed, the first argument is still included and the second still
        // excluded, so the results are 2, 3 and 4.
        const int swapped = Util::Random(4, 1);
        ASSERT_GT(swapped, 1);
        ASSERT_LE(swapped, 4);
        const float f = Util::Random(0.5f, 0.75f);
        ASSERT_GE(f, 0.5f);
        ASSERT_LE(f, 0.75f);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    // Equal bounds leave no value below the maximum, so the bound itself is returned.
    EXPECT_EQ(Util::Random(5, 5), 5);
    EXPECT_EQ(Util::Random(2.0f, 2.0f), 2.0f);
    // Both ends of the float form are drawn: the first and the last step give them exactly.
    for (const auto& [min, max] : {std::pair{0.1f, 0.3f}, {-2.5f, 7.25f}, {0.75f, 0.5f}, {-1e30f, 1e30f}})
    {
        // Step 0 gives the smaller bound whatever the argument order, so the pair 0.75 and 0.5
        // starts at 0.5. Exact equality means that rounding may not shift either end.
        EXPECT_EQ(Util::RandomAt(min, max, 0), std::min(min, max));
        EXPECT_EQ(Util::RandomAt(min, max, Util::FLOAT_STEPS), std::max(min, max));
        const float mid = Util::RandomAt(min, max, Util::FLOAT_STEPS / 2);
        EXPECT_TRUE(mid > std::min(min, max) && mid < std::max(min, max)) << mid;
    }
}

TEST(UtilTime, GetTimeIsMillisecondsSinceTheEpochOnTheTimeService)
{
    auto clock = std::make_shared<engine::ManualTimeService>();
    engine::TimeService::Install(clock);
    // The extra 900 microseconds must be cut off, not rounded up to 124 milliseconds.
    clock->SetNow(engine::TimeService::Clock::time_point(std::chrono::milliseconds(1700000000123)) +
                  std::chrono::microseconds(900));
    EXPECT_EQ(Util::GetTime(), 1700000000123);
    // The installed service is shared, so the manual clock is taken out before other tests run.
    engine::TimeService::Install(nullptr);
}

TEST_F(UtilTest, Md5OfTextsAndFiles)
{
    EXPECT_EQ(Util::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Util::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    WriteFile(dir.path() / "f.bin", "abc");
    EXPECT_EQ(Util::md5file((dir.path() / "f.bin").string()), "900150983cd24fb0d6963f7d28e17f72");
    try
    {
        Util::md5file((dir.path() / "absent.bin").string());
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        // Searching backwards from position 0 can match only there, which makes this a test for
        // the prefix.
        EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:", 0), 0u) << e.what();
        // A longer message means that a reason follows the prefix.
        EXPECT_GT(std::string(e.what()).size(), std::string("md5file() fail, error:").size());
    }
}

TEST_F(UtilTest, ChildAndPeerFollowRelativePaths)
{
    auto* root = engine::GameObject::Create("root");
    auto* a = engine::GameObject::Create("a", root->transform());
    auto* b = engine::GameObject::Create("b", a->transform());
    auto* sibling = engine::GameObject::Create("sibling", root->transform());
    EXPECT_EQ(Util::Child(root, "a/b"), b);
    EXPECT_EQ(Util::Child(root->transform(), "a"), a);
    EXPECT_EQ(Util::Child(root, "nope"), nullptr);
    EXPECT_EQ(Util::Child(static_cast<engine::GameObject*>(nullptr), "a"), nullptr);
    // The path is resolved from the parent of a, which is root.
    EXPECT_EQ(Util::Peer(a, "sibling"), sibling);
    // An object can find itself this way, since b is a child of its own parent.
    EXPECT_EQ(Util::Peer(b->transform(), "b"), b);
    EXPECT_EQ(Util::Peer(root, "a"), nullptr); // a root has no parent
}

TEST_F(UtilTest, ClearChildDestroysEveryChildAtTheEndOfTheFrame)
{
    auto* root = engine::GameObject::Create("root");
    for (const char* name : {"x", "y", "z"})
        engine::GameObject::Create(name, root->transform());
    Util::ClearChild(root->transform());
    // A null transform is accepted and ignored.
    Util::ClearChild(nullptr);
    // The children go only when the frame ends, so they are counted after a tick.
    engine::Runtime::Tick(0.01f);
    EXPECT_EQ(root->transform()->childCount(), 0u);
    EXPECT_FALSE(root->IsDestroyed());
}

TEST_F(UtilTest, PathsFollowThePlatform)
{
    using engine::RuntimePlatform;
    const std::string data = dir.str(), streaming = dir.str() + "/StreamingAssets", writable = dir.str() + "/data";
    struct Case
    {
        RuntimePlatform platform;
        std::string dataPath;
        std::string contentPath;
    };
    // On the two mobile platforms the data path lies in the writable folder and the content path
    // inside the package; on the others both are the streaming folder.
    const Case cases[] = {
        {RuntimePlatform::Android, writable + "/hearthkit/", "jar:file://" + data + "!/assets/"},
        {RuntimePlatform::IPhonePlayer, writable + "/hearthkit/", data + "/Raw/"},
        {RuntimePlatform::WindowsPlayer, streaming + "/", streaming + "/"},
        {RuntimePlatform::Editor, streaming + "/", streaming + "/"},
        {RuntimePlatform::LinuxPlayer, streaming + "/", streaming + "/"},
    };
    for (const Case& c : cases)
    {
        // The platform is global state; the fixture's constructor sets it back to Editor for the
        // next test.
        engine::Application::SetPlatform(c.platform);
        EXPECT_EQ(Util::DataPath(), c.dataPath);
        EXPECT_EQ(Util::AppContentPath(), c.contentPath);
    }
}

TEST_F(UtilTest, ReadXMLDocMakesTextKeyedRowsOfTextValues)
{
    // The item without attributes yields no row, and the one nested in a group is found as well,
    // so two rows are expected.
    auto doc = XMLUtil::getXMLFromString(R"(<root>
        <item id="1" name="first"/>
        <item/>
        <group><item id="3" name="third" extra=""/></group>
    </root>)");
    lua::LuaTable t = Util::ReadXMLDoc(*doc);
    ASSERT_FALSE(t.IsEmpty());
    // Lists each key with its type, because string:1 and number:1 would be different keys in Lua.
    // Sorting is needed as pairs has no fixed order.
    State().DoString(
        "Check = function(t) local keys = {} for k, v in pairs(t) do keys[#keys + 1] = type(k) .. ':' .. k end "
        "table.sort(keys) return table.concat(keys, ',') end");
    EXPECT_EQ(Host().GetLuaFunc("Check").Call<std::string>(t), "string:1,string:3");
    lua::LuaTable first = t.Get<lua::LuaTable>("1");
    EXPECT_EQ(first.Get<std::string>("id"), "1");
    EXPECT_EQ(first.Get<std::string>("name"), "first");
    lua::LuaTable third = t.Get<lua::LuaTable>("3");
    EXPECT_EQ(third.Get<std::string>("extra"), "");
    // The id keeps its text type even though it looks like a number.
    EXPECT_EQ(third.Get<LuaValue>("id").type(), LUA_TSTRING);
}

TEST_F(UtilTest, ReadXMLDocReportsAClosedState)
{
    auto doc = XMLUtil::getXMLFromString("<root><item a='1'/></root>");
    // Leaves no state in which a table could be created, so the call has to log and return an
    // empty table handle.
    Host().Close();
    EXPECT_TRUE(Util::ReadXMLDoc(*doc).IsEmpty());
    EXPECT_TRUE(log.Contains("Util ReadXMLDoc create lua table failed...."));
}

TEST_F(UtilTest, ReadXMLConfigFileReportsAMissingTable)
{
    EXPECT_TRUE(Util::ReadXMLConfigFile("noSuchTable").IsEmpty());
    EXPECT_TRUE(log.Contains("ReadXMLConfigFile doc is nil ... noSuchTable"));
}

TEST_F(UtilTest, ReadFileFromPathReadsTheLuaSourceFolder)
{
    Script("proto/game.sproto", ".package { type 0 : integer }");
    EXPECT_EQ(Util::ReadFileFromPath("proto/game.sproto"), ".package { type 0 : integer }");
    // A missing file reads as empty text and raises nothing, so callers cannot tell it from an
    // empty file.
    EXPECT_EQ(Util::ReadFileFromPath("proto/none.sproto"), "");
    EXPECT_TRUE(Util::CheckEnvironment());
}
} // namespace
} // namespace hk::test
