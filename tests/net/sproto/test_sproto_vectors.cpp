// The published vectors: every case encodes, packs, unpacks and decodes byte for byte, and the
// parsed schema agrees with the reference parser's binary form of it.

#include "SprotoTestUtil.h"
#include "net/sproto/SpBundle.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpStreamCache.h"
#include "net/sproto/SpTypeManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>

namespace hk
{
namespace
{
using nlohmann::json;
using test::FromHex;
using test::StreamHex;

// Cases whose types jump more than 256 tags beyond their field array, which this codec refuses.
const std::map<std::string, std::string> REJECTED = {
    {"skip_leading_tags", "SpType:AddField f.Tag is Too Large"},
    {"all_fields_absent", "SpType:AddField f.Tag is Too Large"},
};

// Packing works on groups of 8 bytes, so unpacked data comes back filled up with zeros to a
// multiple of 8. Sixteen hex digits make one group: a 10-byte record has 20 digits and grows to
// 32, while empty or already whole input stays as it is.
std::string PaddedTo8(std::string hex)
{
    while (hex.size() % 16 != 0)
        hex += "00";
    return hex;
}

// The caller owns the result and must check it for null before use; the packed input lives only as
// long as this call.
std::unique_ptr<SpStream> UnpackHex(const std::string& packedHex)
{
    SpStream wire(FromHex(packedHex));
    return SpPacker::Unpack(wire);
}

// The stream must stand at the start of the data to pack. CheckRpc sets its position back first,
// while CheckRecord passes the stream just as Encode returned it.
void CheckPacking(SpStream& encoded, const json& v)
{
    SpStream packed;
    SpPacker::Pack(encoded, packed);
    EXPECT_EQ(StreamHex(packed), v["packed_hex"]);
}

// Runs a record both ways: value to encoded to packed, then the vector's own packed bytes to
// unpacked to decoded. Starting the second half from the vector keeps a packing error from hiding
// an unpacking error.
void CheckRecord(SpTypeManager& manager, const json& v)
{
    SpType* type = manager.GetType(v["type"].get<std::string>());
    // A fatal assertion leaves only this helper, so the loop in the test goes on with the next
    // vector.
    ASSERT_NE(type, nullptr);
    const SpObject value = test::FromJson(*type, v["value"]);
    std::unique_ptr<SpStream> encoded = manager.Codec().Encode(type, value);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(StreamHex(*encoded), v["encoded_hex"]);
    CheckPacking(*encoded, v);

    std::unique_ptr<SpStream> unpacked = UnpackHex(v["packed_hex"]);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(StreamHex(*unpacked), PaddedTo8(v["encoded_hex"]));
    std::optional<SpObject> decoded = manager.Codec().Decode(type, *unpacked);
    ASSERT_TRUE(decoded);
    // Decoding has to stop at the end of the record, not of the padding: a 10-byte record unpacked
    // to 16 bytes must leave the position at 10, which is 20 hex digits.
    EXPECT_EQ(static_cast<std::size_t>(unpacked->Position()) * 2, v["encoded_hex"].get<std::string>().size());
    // Where the decoded form differs from the value put in, the vector gives it separately.
    const json& expected = v.contains("decoded") ? v["decoded"] : v["value"];
    EXPECT_EQ(test::ToJson(*decoded), expected) << test::Dump(test::ToJson(*decoded));

    // Whichever form was decoded, encoding it again must give the same bytes.
    std::unique_ptr<SpStream> again = manager.Codec().Encode(type, *decoded);
    ASSERT_TRUE(again);
    EXPECT_EQ(StreamHex(*again), v["encoded_hex"]);
    // Handed over only after the last read, since the move leaves unpacked null.
    SpStreamCache::Collect(std::move(unpacked));
}

// Plays the sender, writing header and body into one stream, and then the receiver, reading both
// back from the vector's packed bytes.
void CheckRpc(SpTypeManager& manager, const json& v)
{
    const bool request = v["kind"] == "rpc_request";
    SpType* header = manager.GetType("package");
    SpProtocol* protocol = manager.GetProtocolByName(v["type"].get<std::string>());
    ASSERT_NE(header, nullptr);
    ASSERT_NE(protocol, nullptr);
    // Lookup by tag and by name must end at the same object, not just at equal ones.
    ASSERT_EQ(manager.GetProtocolByTag(protocol->Tag), protocol);

    // Only a request header names the protocol tag, and a null session is left out altogether. The
    // receiving half checks for exactly these absences.
    SpObject head(ArgType::Table);
    if (request)
        head.Insert("type", protocol->Tag);
    if (!v["session"].is_null())
        head.Insert("session", v["session"].get<std::int64_t>());
    SpStream package;
    ASSERT_TRUE(manager.Codec().Encode(header, head, package));
    // Compared before the body is appended, while the stream holds the header alone.
    EXPECT_EQ(StreamHex(package), v["header_hex"]);

    // Null when the protocol declares no type for this direction; the package then consists of the
    // header only.
    const SpType* body = request ? protocol->Request : protocol->Response;
    if (v["body_type"].is_null())
        EXPECT_EQ(body, nullptr);
    else
    {
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->Name, v["body_type"]);
        ASSERT_TRUE(manager.Codec().Encode(body, test::FromJson(*body, v["value"]), package));
    }
    EXPECT_EQ(StreamHex(package), v["encoded_hex"]);
    package.SetPosition(package.Offset());
    // Header and body are packed together as one run of bytes, so an 8-byte group may span the
    // two.
    CheckPacking(package, v);

    // The receiving side: header first, then the body from where the header ended.
    std::unique_ptr<SpStream> unpacked = UnpackHex(v["packed_hex"]);
    ASSERT_TRUE(unpacked);
    std::optional<SpObject> gotHeader = manager.Codec().Decode(header, *unpacked);
    ASSERT_TRUE(gotHeader);
    EXPECT_EQ((*gotHeader)["type"] != nullptr, request);
    // An absent session reads as the default 0, the value expected for a null one.
    EXPECT_EQ(SpObject::AsLong(&*gotHeader, "session", 0, false),
              v["session"].is_null() ? 0 : v["session"].get<std::int64_t>());
    if (body)
    {
        std::optional<SpObject> gotBody = manager.Codec().Decode(body, *unpacked);
        ASSERT_TRUE(gotBody);
        EXPECT_EQ(test::ToJson(*gotBody), v["value"]);
    }
    SpStreamCache::Collect(std::move(unpacked));
}

// Compares by address, not by name. The result -1 for a type that is not in the list equals the
// default the callers use for an absent bundle entry, so "no type" matches on both sides.
int IndexOf(const std::vector<SpType*>& types, const SpType* type)
{
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == type)
            return static_cast<int>(i);
    return -1;
}
// Compares the parsed schema with the reference parser's bundle, read with our own decoder.
void CheckAgainstBundle(const std::string& schema, const std::string& bundleHex)
{
    // Two schemas are at work: meta describes the bundle format and is used to read the bytes,
    // manager holds the parsed schema under test.
    auto meta = SpTypeManager::Import(SpBundle::SCHEMA);
    ASSERT_TRUE(meta);
    auto manager = SpTypeManager::Import(schema);
    ASSERT_TRUE(manager);
    const std::vector<std::uint8_t> bytes = FromHex(bundleHex);
    std::optional<SpObject> group = meta->Codec().Decode(meta->GetType("group"), bytes);
    ASSERT_TRUE(group);

    const std::vector<SpType*> types = manager->Types();
    // This refers into group, which therefore has to stay alive through both loops.
    const SpArray& bundleTypes = SpObject::AsArray(&*group, "type", false);
    // Fatal because the loop indexes both lists with the same i. The order has to agree too, as
    // the bundle refers to types by position.
    ASSERT_EQ(bundleTypes.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i)
    {
        const SpObject& bt = bundleTypes[i];
        EXPECT_EQ(SpObject::AsString(&bt, "name", "", false), types[i]->Name);
        const SpArray& bundleFields = SpObject::AsArray(&bt, "fields", false);
        const std::vector<SpField*>& fields = types[i]->OrderedFields();
        ASSERT_EQ(bundleFields.size(), fields.size()) << types[i]->Name;
        for (std::size_t k = 0; k < fields.size(); ++k)
        {
            const SpField& f = *fields[k];
            const SpObject& bf = bundleFields[k];
            SCOPED_TRACE(types[i]->Name + "." + f.Name);
            ASSERT_NE(f.Type, nullptr);
            EXPECT_EQ(SpObject::AsString(&bf, "name", "", false), f.Name);
            EXPECT_EQ(SpObject::AsInt(&bf, "tag", -1, false), f.Tag);
            EXPECT_EQ(SpObject::AsBoolean(&bf, "array", false, false), f.IsArray);
            EXPECT_EQ(SpObject::AsInt(&bf, "buildin", -1, false), BuildInSchemaCode(f.Type->Kind()));
            // The bundle's "type" entry depends on the field: the position of a user type, the
            // decimal digits of a decimal, 1 for binary, and absent, read as -1, for other
            // built-in types. In the annotated example integer(2) gives 2, and the plain string
            // gives -1.
            int typeSlot = -1;
            if (!f.Type->IsBuildIn())
                typeSlot = IndexOf(types, f.Type);
            else if (f.Decimal >= 0)
                typeSlot = f.Decimal;
            else if (f.Type->Kind() == SpTypeKind::Binary)
                typeSlot = 1;
            EXPECT_EQ(SpObject::AsInt(&bf, "type", -1, false), typeSlot);
            EXPECT_EQ(SpObject::AsInt(&bf, "key", -1, false), f.KeyTag);
            EXPECT_EQ(SpObject::AsBoolean(&bf, "map", false, false), f.IsMap);
        }
    }

    const std::vector<SpProtocol*> protocols = manager->Protocols();
    const SpArray& bundleProtocols = SpObject::AsArray(&*group, "protocol", false);
    ASSERT_EQ(bundleProtocols.size(), protocols.size());
    for (std::size_t i = 0; i < protocols.size(); ++i)
    {
        const SpObject& bp = bundleProtocols[i];
        EXPECT_EQ(SpObject::AsString(&bp, "name", "", false), protocols[i]->Name);
        EXPECT_EQ(SpObject::AsInt(&bp, "tag", -1, false), protocols[i]->Tag);
        EXPECT_EQ(SpObject::AsInt(&bp, "request", -1, false), IndexOf(types, protocols[i]->Request));
        // In the annotated example "response nil" leaves this entry out, so both sides give -1,
        // and the confirm flag checked next is what records it.
        EXPECT_EQ(SpObject::AsInt(&bp, "response", -1, false), IndexOf(types, protocols[i]->Response));
        EXPECT_EQ(SpObject::AsBoolean(&bp, "confirm", false, false), protocols[i]->Confirm);
    }
}
} // namespace

TEST(SprotoVectors, EveryVectorComesOutExactly)
{
    const json vectors = test::LoadVectors();
    // With no vectors the loop would check nothing and still pass.
    ASSERT_FALSE(vectors.empty());
    std::size_t rejected = 0;
    for (const json& v : vectors)
    {
        const std::string name = v["name"];
        SCOPED_TRACE("vector " + name);
        if (auto it = REJECTED.find(name); it != REJECTED.end())
        {
            // A capture per vector, so that the message must come from this import and not from an
            // earlier one.
            test::LogCapture log;
            EXPECT_EQ(SpTypeManager::Import(v["schema"].get<std::string>()), nullptr);
            EXPECT_TRUE(log.Contains(it->second));
            ++rejected;
            continue;
        }
        auto manager = SpTypeManager::Import(v["schema"].get<std::string>());
        ASSERT_TRUE(manager);
        if (v["kind"] == "record")
            CheckRecord(*manager, v);
        else
            CheckRpc(*manager, v);
    }
    // Fails if a listed case vanishes from the vectors or is renamed.
    EXPECT_EQ(rejected, REJECTED.size());
}

TEST(SprotoVectors, ParsedSchemasMatchTheReferenceBinaryForm)
{
    for (const json& v : test::LoadVectors())
    {
        // These schemas do not import, so there is nothing to compare.
        if (REJECTED.count(v["name"]))
            continue;
        SCOPED_TRACE("vector " + v["name"].get<std::string>());
        CheckAgainstBundle(v["schema"], v["schema_bin_hex"]);
    }
    // The standard's annotated example: a decimal, a string array and "response nil".
    SCOPED_TRACE("annotated example");
    CheckAgainstBundle(
        ".P { x 0 : integer(2)  s 1 : *string }  ping 1 { request P  response nil }",
        "020000000000 3b000000 37000000 020000000000 0100000050 28000000 0f000000 04000000020006000200 0100000078 "
        "11000000 050000000600010004000400 0100000073 18000000 14000000 050000000400020001000400 0400000070696e67");
}
} // namespace hk
