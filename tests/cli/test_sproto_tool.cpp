/*
 * Runs the sproto subcommands of hearthkit as child processes and compares their output with known
 * encodings. The main test reads a JSON file of vectors: for one vector it writes the schema to a
 * temporary file, passes the data through packing, compiling, encoding and decoding, and checks
 * the results against the hex in the vector. OkLine and ExpectError hold the output contract that
 * the tests share, one line on one stream. Smaller tests cover protocols, broken text and error
 * messages with inputs written out by hand.
 */
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace hk
{
namespace
{
using nlohmann::json;

test::ProcessResult Sproto(std::vector<std::string> args)
{
    args.insert(args.begin(), {HK_CLI_PATH, "sproto"});
    return test::RunProcess(args);
}

std::string Upper(std::string hex)
{
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return hex;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which then fails the comparison with the expected bytes.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Hex(const std::string& bytes)
{
    static const char* DIGITS = "0123456789abcdef";
    std::string hex;
    // Unsigned, because a byte from 0x80 up could be negative as a plain char and index before
    // DIGITS. Byte 0xC3 gives 12 and 3, so "c3".
    for (unsigned char c : bytes)
    {
        hex += DIGITS[c >> 4];
        hex += DIGITS[c & 15];
    }
    return hex;
}

// A successful run prints one line on standard output and nothing on standard error.
std::string OkLine(const test::ProcessResult& r)
{
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Needed beside the next check: with empty output, find gives npos and size() - 1 wraps round
    // to the same value, so that check alone would pass.
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    return r.out.substr(0, r.out.find('\n'));
}

// A failed run gives status 1, no output and exactly one error line holding `text`.
void ExpectError(const test::ProcessResult& r, const std::string& text)
{
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
}

class SprotoToolTest : public testing::Test
{
protected:
    std::string WriteSchema(const std::string& name, const std::string& text)
    {
        const auto path = m_dir.path() / name;
        // The unnamed stream is closed at the end of this statement, so the text is written out
        // before a child process opens the file.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    test::TempDir m_dir;
};

// Field tags more than 256 beyond the previous one are refused by the codec's type.
const std::set<std::string> REFUSED_SCHEMAS = {"skip_leading_tags", "all_fields_absent"};
const char* TOO_LARGE = "SpType:AddField f.Tag is Too Large";

TEST_F(SprotoToolTest, EveryVectorThroughTheTool)
{
    std::ifstream in(HK_SPROTO_VECTORS);
    ASSERT_TRUE(in) << HK_SPROTO_VECTORS;
    const json vectors = json::parse(in);
    ASSERT_TRUE(vectors.is_array());
    for (const json& v : vectors)
    {
        const std::string name = v["name"];
        SCOPED_TRACE(name);
        const std::string schema = WriteSchema(name + ".sproto", v["schema"]);
        const std::string encoded = v["encoded_hex"];
        const std::string packed = v["packed_hex"];

        std::string unpacked = encoded;
        // Packing works on groups of 8 bytes, 16 hex digits, so unpacking gives back the message
        // filled up with zeros: 10 digits become (10 + 15) / 16 * 16 = 16, while 16 stay 16.
        unpacked.resize((encoded.size() + 15) / 16 * 16, '0');
        EXPECT_EQ(OkLine(Sproto({"pack", encoded})), Upper(packed));
        EXPECT_EQ(OkLine(Sproto({"unpack", packed})), Upper(unpacked));

        const bool isRecord = v["kind"] == "record";
        // A vector that is not a record must have body_type, even if null, because operator[] on a
        // const json does not add a missing key.
        const json& bodyType = isRecord ? v["type"] : v["body_type"];
        const std::string bin = (m_dir.path() / (name + ".bin")).string();
        if (REFUSED_SCHEMAS.count(name))
        {
            // Converting null to a string throws, so a refused vector must name a type.
            const std::string type = bodyType;
            for (const auto& args : std::vector<std::vector<std::string>>{{"encode", schema, type, v["value"].dump()},
                                                                          {"decode", schema, type, encoded},
                                                                          {"dump", schema},
                                                                          {"compile", schema, bin}})
            {
                const auto r = Sproto(args);
                ExpectError(r, schema + ": " + TOO_LARGE + "\n");
                EXPECT_TRUE(r.err.ends_with(std::string(": ") + TOO_LARGE + "\n")) << r.err;
            }
            EXPECT_FALSE(std::filesystem::exists(bin));
            continue;
        }

        const auto compiled = Sproto({"compile", schema, bin});
        EXPECT_EQ(compiled.status, 0) << compiled.err;
        EXPECT_EQ(Hex(ReadAll(bin)), v["schema_bin_hex"].get<std::string>());
        const auto dump = Sproto({"dump", schema});
        EXPECT_EQ(dump.status, 0) << dump.err;

        // Without a body type there is nothing to encode or decode by name, so such a vector ends
        // after the packing and schema checks.
        if (bodyType.is_null())
            continue;
        const std::string type = bodyType;
        EXPECT_NE(dump.out.find("." + type + " {\n"), std::string::npos) << dump.out;
        const std::string body = isRecord ? encoded : v["body_hex"].get<std::string>();
        // A vector has `decoded` where decoding is expected to give something other than `value`;
        // without it the round trip must give back `value`.
        const json& decoded = v.contains("decoded") ? v["decoded"] : v["value"];
        EXPECT_EQ(OkLine(Sproto({"encode", schema, type, v["value"].dump()})), Upper(body));
        EXPECT_EQ(json::parse(OkLine(Sproto({"decode", schema, type, body}))), decoded);
        // packed_hex is the packed form of encoded_hex, and just for records is that the body
        // itself, so --packed is tried for those.
        if (isRecord)
        {
            EXPECT_EQ(OkLine(Sproto({"encode", "--packed", schema, type, v["value"].dump()})), Upper(packed));
            EXPECT_EQ(json::parse(OkLine(Sproto({"decode", "--packed", schema, type, packed}))), decoded);
        }
    }
}

TEST_F(SprotoToolTest, ProtocolRecordsByRequestAndResponse)
{
    const std::string schema = WriteSchema("p.sproto", ".Pos {\n x 0 : integer\n}\n"
                                                       "move 2 {\n request Pos\n response nil\n}\n"
                                                       "get 3 {\n response Pos\n}\n");
    // 0100 is the field count 1, low byte first, and 0400 holds the value inline as (1 + 1) * 2 =
    // 4.
    EXPECT_EQ(OkLine(Sproto({"encode", schema, "move.request", R"({"x": 1})"})), "01000400");
    EXPECT_EQ(OkLine(Sproto({"decode", schema, "get.response", "0100 0400"})), R"({"x":1})");
    // A response declared nil and a request left out are both refused, but dump keeps them apart:
    // it prints `response nil` for move and nothing for the missing request of get.
    ExpectError(Sproto({"encode", schema, "move.response", "{}"}), "protocol move has no response");
    ExpectError(Sproto({"encode", schema, "get.request", "{}"}), "protocol get has no request");
    const auto dump = Sproto({"dump", schema});
    EXPECT_EQ(dump.out, ".Pos {\n    x 0 : integer\n}\n"
                        "move 2 { request Pos response nil }\n"
                        "get 3 { response Pos }\n");
}

TEST_F(SprotoToolTest, StringsThatAreNotUtf8DecodeAsHex)
{
    // In the hex below, 0100 is one field, 0000 says that its data follows, and 02000000 is the
    // length 2.
    const std::string schema = WriteSchema("s.sproto", ".S {\n s 0 : string\n}\n");
    // One string of two bytes: C3 28 is a broken two-byte sequence.
    EXPECT_EQ(OkLine(Sproto({"decode", schema, "S", "0100000002000000C328"})), R"({"s":{"$hex":"c328"}})");
    EXPECT_EQ(OkLine(Sproto({"encode", schema, "S", R"({"s": {"$hex": "c328"}})"})), "0100000002000000C328");
}

struct ErrorCase
{
    std::vector<std::string> args; // SCHEMA stands for the Person schema's file
    std::string text;
};

TEST_F(SprotoToolTest, ErrorsGiveOneLineAndStatusOne)
{
    const std::string person = WriteSchema("person.sproto", ".Person {\n name 0 : string\n age 1 : integer\n"
                                                            " phones 2 : *Person.Phone\n"
                                                            " .Phone {\n number 0 : string\n }\n}\n");
    const std::string broken = WriteSchema("broken.sproto", ".Person {\n name 0 string\n");
    const std::string missing = (m_dir.path() / "missing.sproto").string();
    // Some inputs fail on their size: 18446744073709551615 is 2^64 - 1, above the largest signed
    // 64-bit value; 0300 promises three fields and has none; FF announces a raw run that does not
    // follow. The built-in name integer is no record type, so it counts as unknown.
    const std::vector<ErrorCase> cases = {
        {{"dump", broken}, "SpProtoParser"},
        {{"encode", broken, "Person", "{}"}, "SpProtoParser"},
        {{"dump", missing}, "cannot read " + missing},
        {{"encode", person, "Nobody", "{}"}, "unknown type Nobody"},
        {{"decode", person, "integer", "0000"}, "unknown type integer"},
        {{"encode", person, "Person", "{\"name\": "}, "the value is not JSON"},
        {{"encode", person, "Person", "[1]"}, "expected an object of type Person, got array"},
        {{"encode", person, "Person", R"({"nick": "x"})"}, "type Person has no field nick"},
        {{"encode", person, "Person", R"({"name": 3})"}, "Person.name: expected a string"},
        {{"encode", person, "Person", R"({"age": 1.5})"}, "Person.age: expected an integer, got number"},
        {{"encode", person, "Person", R"({"age": 18446744073709551615})"}, "out of the 64-bit integer range"},
        {{"encode", person, "Person", R"({"phones": {}})"}, "Person.phones: expected an array"},
        {{"encode", person, "Person", R"({"phones": [{"number": true}]})"}, "Person.phones[0].number: expected"},
        {{"decode", person, "Person", "0G"}, "not hexadecimal"},
        {{"decode", person, "Person", "030"}, "odd number of digits"},
        {{"decode", person, "Person", "0300"}, "SpCodec:Decode Error"},
        {{"decode", "--packed", person, "Person", "FF"}, "SpPacker:Unpack Error"},
        {{"unpack", "FF"}, "SpPacker:Unpack Error"},
        {{"pack", "XYZ"}, "not hexadecimal"},
        {{"compile", person, (m_dir.path() / "no" / "such" / "out.bin").string()}, "cannot write"},
    };
    for (const ErrorCase& c : cases)
    {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        ExpectError(Sproto(c.args), c.text);
    }
    // The nested type by its full name.
    EXPECT_EQ(OkLine(Sproto({"encode", person, "Person.Phone", R"({"number": "1"})"})), "010000000100000031");
}
} // namespace
} // namespace hk
