// `hearthkit api`: the reference comes from the registrations, and the checked-in copy is theirs.

#include "CliTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace hk
{
namespace
{
TEST(ApiReference, TheCheckedInReferenceIsWhatTheRegistrationsGive)
{
    test::ProcessResult r = test::RunHearthkit({"api"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string checkedIn = test::ReadFile(HK_SOURCE_DIR "/docs/lua-api.md");
    // Not EXPECT_EQ: a thousand-line diff says less than the command that mends it.
    EXPECT_TRUE(r.out == checkedIn) << "docs/lua-api.md is stale: the script registrations changed. Regenerate it "
                                       "with `make api-docs` and commit the result.";
}

const nlohmann::json* ClassNamed(const nlohmann::json& doc, const std::string& name)
{
    for (const nlohmann::json& module : doc["modules"])
        for (const nlohmann::json& c : module["classes"])
            if (c["name"] == name)
                return &c;
    return nullptr;
}

const nlohmann::json* Member(const nlohmann::json& list, const std::string& name)
{
    for (const nlohmann::json& m : list)
        if (m["name"] == name)
            return &m;
    return nullptr;
}

TEST(ApiReference, TheJsonFormListsModulesClassesAndAccessAsRegistered)
{
    test::ProcessResult r = test::RunHearthkit({"api", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);

    const nlohmann::json* appConst = ClassNamed(doc, "Hearthkit.AppConst");
    ASSERT_TRUE(appConst);
    ASSERT_TRUE(Member((*appConst)["staticVariables"], "UserId") && Member((*appConst)["staticVariables"], "AppName"));
    EXPECT_TRUE((*Member((*appConst)["staticVariables"], "UserId"))["writable"]);
    EXPECT_FALSE((*Member((*appConst)["staticVariables"], "AppName"))["writable"]);
    EXPECT_TRUE((*appConst)["constants"].contains("DebugMode"));

    const nlohmann::json* util = ClassNamed(doc, "Hearthkit.Util");
    ASSERT_TRUE(util && Member((*util)["functions"], "Random"));
    const nlohmann::json& random = (*Member((*util)["functions"], "Random"))["forms"];
    ASSERT_EQ(random.size(), 2u);
    EXPECT_EQ(random[0], "(integer, integer) -> integer") << "the integer form is tried first";

    const nlohmann::json* buffer = ClassNamed(doc, "Hearthkit.ByteBuffer");
    ASSERT_TRUE(buffer);
    // New() and New(data) are one form whose argument may be left out.
    EXPECT_EQ((*buffer)["constructors"], nlohmann::json::array({"(string|nil) -> Hearthkit.ByteBuffer"}));
    const nlohmann::json* clientNet = ClassNamed(doc, "ClientNet");
    ASSERT_TRUE(clientNet);
    EXPECT_TRUE((*clientNet)["sceneComponent"]);
    EXPECT_TRUE((*clientNet)["constructors"].empty());
}

TEST(ApiReference, AnUnknownFormatIsAUsageError)
{
    test::ProcessResult r = test::RunHearthkit({"api", "--format", "html"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--format"), std::string::npos) << r.err;
}
} // namespace
} // namespace hk
