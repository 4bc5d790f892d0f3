/*
 * Checks the reading of the update list and the rules for the packs in it. ParseUpdateList turns
 * JSON text into entries with their packs, or gives no list and puts the reason into the error
 * text. PackProblem is a second step on a pack already in memory and returns an empty text when
 * nothing stands against installing it. The refusal tests run through tables of inputs, each
 * paired with a fragment that the message must contain.
 */
#include "update/UpdateList.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
// The 32 digits hold both lower and upper case, so the tests can tell text kept as written from
// text folded to lower case.
const char* MD5 = "0123456789abcdef0123456789ABCDEF";

TEST(UpdateList, ReadsEntriesAndPacksByExactKeys)
{
    std::string error;
    const auto list = ParseUpdateList(R"([
        {"appVersion": "1.0.0.1", "appUrl": "https://example.org/app",
         "updateList": [{"resVersion": "1.0.0.2", "md5": "0123456789abcdef0123456789ABCDEF", "size": 12,
                         "url": "https://example.org/p"}]},
        {"appVersion": "1.0.0.0"},
        {"appVersion": "0.9.0.0", "appUrl": null, "updateList": null}
    ])",
                                      error);
    ASSERT_TRUE(list) << error;
    // Fatal check, because the indexing below would be undefined on a shorter list.
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].appUrl, "https://example.org/app");
    ASSERT_EQ((*list)[0].updateList.size(), 1u);
    const PackInfo& pack = (*list)[0].updateList[0];
    EXPECT_EQ(pack.resVersion, "1.0.0.2");
    // The parser keeps the upper case digits; folding is left to ToLowerAscii.
    EXPECT_EQ(pack.md5, MD5);
    EXPECT_EQ(pack.size, 12);
    EXPECT_EQ(pack.url, "https://example.org/p");
    EXPECT_TRUE((*list)[1].updateList.empty()); // a missing list counts as empty
    EXPECT_TRUE((*list)[1].appUrl.empty());
    // An explicit null is read like a missing key, for the list as for the address.
    EXPECT_TRUE((*list)[2].updateList.empty());
    // An empty array is a valid list without entries, which differs from the failure result that
    // holds no list.
    EXPECT_TRUE(ParseUpdateList("[]", error)->empty());
}

TEST(UpdateList, RefusesDocumentsThatAreNoUpdateListWithTheReason)
{
    // The valid remainder of a pack, appended to the cases below so that only the field under test
    // is wrong.
    const std::string pack = R"("md5": "0123456789abcdef0123456789abcdef", "url": "https://x/p")";
    // The two large sizes lie just outside the 32-bit range: 2147483648 is one above the maximum
    // and -2147483649 one below the minimum. Positions in the messages count from 0, so "entry 0
    // pack 0" is the first pack of the first entry.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[{", "not JSON"},
        {"", "not JSON"},
        {R"({"appVersion": "1.0"})", "not a JSON array"},
        {"[1]", "entry 0: not an object"},
        {R"([{"appUrl": "https://x"}])", "\"appVersion\" is missing"},
        {R"([{"appVersion": 1}])", "\"appVersion\" has the wrong type"},
        {R"([{"appVersion": "1.0.beta"}])", "is not a version"},
        {R"([{"appVersion": "1..0"}])", "is not a version"},
        {R"([{"appVersion": "1.0", "appUrl": 5}])", "\"appUrl\" has the wrong type"},
        {R"([{"appVersion": "1.0", "updateList": {}}])", "\"updateList\" has the wrong type"},
        {R"([{"appVersion": "1.0", "updateList": ["x"]}])", "entry 0 pack 0: not an object"},
        {R"([{"appVersion": "1.0", "updateList": [{"resVersion": "1.1", "size": 1, "url": "https://x/p"}]}])",
         "\"md5\" is missing"},
        {R"([{"appVersion": "1.0", "updateList": [{"resVersion": "1.1", "size": "1", )" + pack + "}]}]",
         "\"size\" has the wrong type"},
        {R"([{"appVersion": "1.0", "updateList": [{"resVersion": "1.1", "size": 1.5, )" + pack + "}]}]",
         "\"size\" has the wrong type"},
        {R"([{"appVersion": "1.0", "updateList": [{"resVersion": "1.1", "size": 2147483648, )" + pack + "}]}]",
         "\"size\" is not a 32-bit integer"},
        {R"([{"appVersion": "1.0", "updateList": [{"resVersion": "1.1", "size": -2147483649, )" + pack + "}]}]",
         "\"size\" is not a 32-bit integer"},
        {R"([{"appVersion": "1.0", "updateList": [{"resVersion": 2, "size": 1, )" + pack + "}]}]",
         "\"resVersion\" has the wrong type"},
    };
    for (const auto& [json, reason] : cases)
    {
        // A fresh text for each case, so a reason left by an earlier one can't satisfy the search.
        std::string error;
        EXPECT_FALSE(ParseUpdateList(json, error)) << json;
        EXPECT_NE(error.find(reason), std::string::npos) << json << " gave: " << error;
    }
}

TEST(UpdateList, PackProblemNamesWhatMakesAPackUninstallable)
{
    struct Case
    {
        PackInfo pack;
        const char* problem; // empty: installable
    };
    const Case cases[] = {
        {{"1.1", MD5, 10, "https://cdn.example.org/p.zip"}, ""},
        {{"1.1", MD5, 0, "http://127.0.0.1:8080/p.zip"}, ""},
        {{"1.1", MD5, 10, "http://localhost/p.zip"}, ""},
        {{"1.1", "0123456789abcdef0123456789abcde", 10, "https://x/p"}, "md5 is not 32 hexadecimal digits"},
        {{"1.1", "0123456789abcdef0123456789abcdeg", 10, "https://x/p"}, "md5 is not 32 hexadecimal digits"},
        {{"1.1", "../../../../etc/passwd0123456789a", 10, "https://x/p"}, "md5 is not 32 hexadecimal digits"},
        {{"1.1", MD5, -1, "https://x/p"}, "size is negative"},
        {{"1.1", MD5, 10, "http://192.0.2.1/p.zip"}, "url is neither https nor http to a loopback address"},
        {{"1.1", MD5, 10, "http://127.0.0.1@192.0.2.1/p"}, "url is neither"},
        {{"1.1", MD5, 10, "file:///etc/passwd"}, "url is neither"},
        {{"1.1", MD5, 10, ""}, "url is neither"},
    };
    for (const auto& c : cases)
    {
        const std::string problem = PackProblem(c.pack);
        // An installable pack needs an exact comparison: searching for an empty text succeeds in
        // any message and would hide a problem.
        if (std::string(c.problem).empty())
            EXPECT_EQ(problem, "") << c.pack.url;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.pack.md5 << " " << c.pack.url << ": " << problem;
    }
}

TEST(UpdateList, VersionAndMd5Texts)
{
    for (const char* good : {"1", "1.0.0.0", "10.200.3"})
        EXPECT_TRUE(IsVersionText(good)) << good;
    // Every part between dots needs at least one digit, so empty parts at the start, middle or end
    // are refused, as are signs and trailing blanks.
    for (const char* bad : {"", ".", "1.", ".1", "1..2", "1.a", "1.0 ", "-1.0"})
        EXPECT_FALSE(IsVersionText(bad)) << bad;
    EXPECT_TRUE(IsMd5Text(MD5));
    EXPECT_EQ(ToLowerAscii(MD5), "0123456789abcdef0123456789abcdef");
}
} // namespace
} // namespace hk
