// The binary schema: a compiled schema loads back to the same types and protocols, and a
// malformed one (written here as JSON in the bundle's own meta-schema) is refused with its
// reason.

#include "SprotoTestUtil.h"
#include "net/sproto/SpBundle.h"
#include "net/sproto/SpStream.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using nlohmann::json;

// Within a field, type is a position in the group's type array and key is the tag of a field in
// the record found there. Where buildin is present, type counts decimal digits instead, which is
// how the case with buildin 0 and type 10 comes to fail.
const char* META = R"(
.type {
    .field { name 0 : string  buildin 1 : integer  type 2 : integer  tag 3 : integer
             array 4 : boolean  key 5 : integer  map 6 : boolean }
    name 0 : string
    fields 1 : *field
}
.protocol { name 0 : string  tag 1 : integer  request 2 : integer  response 3 : integer  confirm 4 : boolean }
.group { type 0 : *type  protocol 1 : *protocol }
)";

// Takes the JSON through FromJson and the codec, so a malformed group still reaches SpBundle::Load
// as bytes that decode, and what gets refused is its content.
std::vector<std::uint8_t> Bundle(const json& group)
{
    // Static, so the meta-schema is parsed on the first call and shared by the later ones; the
    // type pointer below belongs to it.
    static const std::unique_ptr<SpTypeManager> meta = SpTypeManager::Import(META);
    SpType* type = meta->GetType("group");
    std::unique_ptr<SpStream> stream = meta->Codec().Encode(type, test::FromJson(*type, group));
    const auto bytes = stream->Remaining();
    return {bytes.begin(), bytes.end()};
}

TEST(SpBundle, ACompiledSchemaLoadsBackToTheSameSchema)
{
    // The schema mixes decimals, plain arrays, a keyed array, a map with empty brackets, a type
    // that refers to itself, and protocols with named, inline, nil and absent bodies.
    const char* text = R"(
        .P { x 0 : integer(2)  s 1 : *string  b 3 : binary  d 4 : double }
        .M { k 0 : string  v 1 : integer }
        .Q { ps 0 : *P(x)  ms 1 : *M()  q 2 : Q }
        ping 1 { request P  response nil }
        call 2 { request { a 0 : boolean } response { r 0 : *integer } }
        quiet 3 {}
    )";
    std::unique_ptr<SpTypeManager> parsed = SpTypeManager::Import(text);
    ASSERT_NE(parsed, nullptr);
    const std::vector<std::uint8_t> bundle = SpBundle::Compile(*parsed);
    std::string error;
    std::unique_ptr<SpTypeManager> loaded = SpBundle::Load(bundle, error);
    ASSERT_NE(loaded, nullptr) << error;
    // Compiling the loaded schema again must give the same bytes, so loading has to keep whatever
    // order and numbering Compile writes. The dumps then compare the two schemas as text.
    EXPECT_EQ(SpBundle::Compile(*loaded), bundle);
    EXPECT_EQ(SpBundle::Dump(*loaded), SpBundle::Dump(*parsed));
    const SpProtocol* ping = loaded->GetProtocolByTag(1);
    ASSERT_NE(ping, nullptr);
    // A response of nil in the schema text comes back as the Confirm flag.
    EXPECT_TRUE(ping->Confirm);
    EXPECT_EQ(ping->Request, loaded->GetType("P"));
    // An inline body is registered under the protocol's name plus its role, here call.response.
    // Comparing pointers shows that the protocol refers to the manager's own type object and not
    // to a copy.
    EXPECT_EQ(loaded->GetProtocolByName("call")->Response, loaded->GetType("call.response"));
}

TEST(SpBundle, MalformedBundlesAreRefusedWithTheirReason)
{
    const json field = {{"name", "x"}, {"buildin", 0}, {"tag", 0}};
    const json a = {{"name", "A"}, {"fields", {field}}};
    struct Case
    {
        const char* what;
        json group;
        const char* error;
    };
    // Type references count from 0, so with A as the single type, type 3 points nowhere. In the
    // record-as-key case, tag 0 of A does exist but is itself of type A; that gets past the lookup
    // by tag and fails when B is resolved.
    const Case cases[] = {
        {"a type without a name", {{"type", {{{"fields", {field}}}}}}, "a type without a name"},
        {"a repeated type", {{"type", {a, a}}}, "a type name is repeated"},
        {"a field of no type",
         {{"type", {{{"name", "A"}, {"fields", {{{"name", "x"}, {"type", 3}, {"tag", 0}}}}}}}},
         "field x refers to no type"},
        {"a field without a tag",
         {{"type", {{{"name", "A"}, {"fields", {{{"name", "x"}, {"buildin", 0}}}}}}}},
         "field x has no tag"},
        {"an unknown built-in",
         {{"type", {{{"name", "A"}, {"fields", {{{"name", "x"}, {"buildin", 7}, {"tag", 0}}}}}}}},
         "unknown built-in type 7"},
        {"too many digits",
         {{"type", {{{"name", "A"}, {"fields", {{{"name", "x"}, {"buildin", 0}, {"type", 10}, {"tag", 0}}}}}}}},
         "field x has 10 decimal digits"},
        {"a repeated tag",
         {{"type", {{{"name", "A"}, {"fields", {field, {{"name", "y"}, {"buildin", 0}, {"tag", 0}}}}}}}},
         "type A repeats field y"},
        {"a tag far beyond the others",
         {{"type", {{{"name", "A"}, {"fields", {{{"name", "x"}, {"buildin", 0}, {"tag", 1000}}}}}}}},
         "SpType:AddField f.Tag is Too Large"},
        {"a key on a plain field",
         {{"type", {a, {{"name", "B"}, {"fields", {{{"name", "m"}, {"type", 0}, {"tag", 0}, {"key", 0}}}}}}}},
         "field m has a map key but is no array of records"},
        {"a key no field has",
         {{"type",
           {a, {{"name", "B"}, {"fields", {{{"name", "m"}, {"type", 0}, {"tag", 0}, {"array", true}, {"key", 5}}}}}}}},
         "field m has no key field of tag 5"},
        {"a key that is a record",
         {{"type",
           {{{"name", "A"}, {"fields", {{{"name", "r"}, {"type", 0}, {"tag", 0}}}}},
            {{"name", "B"}, {"fields", {{{"name", "m"}, {"type", 0}, {"tag", 0}, {"array", true}, {"key", 0}}}}}}}},
         "type B does not resolve"},
        {"a protocol of no type",
         {{"type", {a}}, {"protocol", {{{"name", "p"}, {"tag", 1}, {"request", 4}}}}},
         "protocol p refers to no type"},
        {"a repeated protocol tag",
         {{"type", {a}}, {"protocol", {{{"name", "p"}, {"tag", 1}}, {{"name", "q"}, {"tag", 1}}}}},
         "protocol q is repeated"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_EQ(SpBundle::Load(Bundle(c.group), error), nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    std::string error;
    test::LogCapture log;
    // The first two bytes announce two slots, which need four bytes, and one is left. The codec
    // logs its own decode error here, hence the log capture.
    const std::vector<std::uint8_t> truncated = {0x02, 0x00, 0x00};
    EXPECT_EQ(SpBundle::Load(truncated, error), nullptr);
    EXPECT_EQ(error, "the binary schema does not decode");
}

TEST(SpBundle, CompilingRefusesWhatTheFormatCannotHold)
{
    // The protocol is registered directly, without schema text, and Compile refuses its tag of
    // 40000. It reports this by throwing, whereas Load returns null and fills its error string.
    SpTypeManager manager;
    manager.OnNewProtocol(std::make_unique<SpProtocol>("big", 40000));
    EXPECT_THROW(SpBundle::Compile(manager), std::invalid_argument);
}
} // namespace
} // namespace hk
