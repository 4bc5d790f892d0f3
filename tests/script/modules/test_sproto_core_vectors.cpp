// Every published vector through sproto.core: our parser's bundle equals the reference
// parser's, the reference bundle loads, and records and RPC packages encode, pack, unpack and
// decode byte for byte. The codec refuses types whose tags jump more than 256 past their
// field array, so two vectors give that error instead.

#include "SprotoLuaTest.h"

#include <fstream>
#include <map>
#include <sstream>

namespace hk::test
{
namespace
{
using nlohmann::json;

// Keyed by the vector's name. The text is looked for as a substring, both in the error from parse
// and in the captured log, so extra text around it does no harm.
const std::map<std::string, std::string> REJECTED = {
    {"skip_leading_tags", "SpType:AddField f.Tag is Too Large"},
    {"all_fields_absent", "SpType:AddField f.Tag is Too Large"},
};

// The whole file is read into memory and then parsed. If it can't be opened the text is empty, and
// json::parse throws on empty input, so missing vectors fail the test instead of passing it with
// no rounds.
json Vectors()
{
    std::ifstream in(HK_SPROTO_VECTORS);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
}

// Fills hex with zero bytes up to a whole number of 8-byte groups, 16 digits each, the unit that
// packing works on. Ten bytes are 20 digits and grow by six rounds to 32, and an empty string
// stays empty. The digit count must be even, since steps of two never reach a multiple of 16 from
// an odd one.
std::string Padded(std::string hex)
{
    while (hex.size() % 16 != 0)
        hex += "00";
    return hex;
}

// The helpers share one Lua stack: push a core function, push its arguments, then call PCall,
// which gives an empty string on success. The check methods note absolute stack positions as they
// go and cut the stack back to where it was when they end.
class SprotoCoreVectors : public SprotoLuaTest
{
protected:
    void PushBytes(const std::string& hex)
    {
        const std::vector<std::uint8_t> bytes = HexBytes(hex);
        lua_pushlstring(L(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // core[fn](bytes) as hex.
    std::string Transform(const char* fn, const std::string& bytes)
    {
        PushCore(fn);
        lua_pushlstring(L(), bytes.data(), bytes.size());
        const std::string error = PCall(1, 1);
        // An ASSERT can't be used in a function that returns a value, so the failure is recorded
        // here and the result is read and popped only after a successful call.
        EXPECT_EQ(error, "") << fn;
        const std::string out = error.empty() ? ToBytes(-1) : std::string();
        if (error.empty())
            lua_pop(L(), 1);
        return out;
    }

    // encode(st, value) as bytes, st being the value at that index.
    std::string Encode(int st, const json& value)
    {
        PushCore("encode");
        // The function is already on the stack by now, so st has to be an absolute index; a
        // relative one would point at another slot.
        lua_pushvalue(L(), st);
        PushJson(L(), value);
        const std::string error = PCall(2, 1);
        EXPECT_EQ(error, "");
        const std::string out = error.empty() ? ToBytes(-1) : std::string();
        if (error.empty())
            lua_pop(L(), 1);
        return out;
    }

    // Leaves the type's handle on top of the stack, where the caller picks up its index with
    // lua_gettop.
    void QueryType(int sp, const std::string& name)
    {
        PushCore("querytype");
        lua_pushvalue(L(), sp);
        lua_pushstring(L(), name.c_str());
        ASSERT_EQ(PCall(2, 1), "");
        ASSERT_EQ(lua_type(L(), -1), LUA_TLIGHTUSERDATA) << name;
    }

    void CheckRecord(int sp, const json& v)
    {
        QueryType(sp, v["type"].get<std::string>());
        const int st = lua_gettop(L());
        const std::string encoded = Encode(st, v["value"]);
        EXPECT_EQ(HexOf(encoded), v["encoded_hex"]);
        EXPECT_EQ(HexOf(Transform("pack", encoded)), v["packed_hex"]);

        // The packed wire form unpacks with its padding, which decoding ignores.
        const std::vector<std::uint8_t> packed = HexBytes(v["packed_hex"].get<std::string>());
        const std::string unpacked = Transform("unpack", std::string(packed.begin(), packed.end()));
        EXPECT_EQ(HexOf(unpacked), Padded(v["encoded_hex"].get<std::string>()));
        PushCore("decode");
        lua_pushvalue(L(), st);
        // The padded bytes go in whole, to show that decoding stops at the end of the record by
        // itself.
        lua_pushlstring(L(), unpacked.data(), unpacked.size());
        ASSERT_EQ(PCall(2, 2), "");
        // The second result is the number of bytes used, without the padding. A record of 20 hex
        // digits must give 10, though 16 bytes were passed in.
        EXPECT_EQ(lua_tonumber(L(), -1), static_cast<double>(v["encoded_hex"].get<std::string>().size() / 2));
        // The decoded value lies under the byte count. A vector may carry its own decoded form;
        // otherwise decoding must bring back the value that was encoded.
        EXPECT_TRUE(LuaMatches(L(), -2, v.contains("decoded") ? v["decoded"] : v["value"]));
        lua_settop(L(), st - 1);
    }

    void CheckRpc(int sp, const json& v)
    {
        const bool request = v["kind"] == "rpc_request";
        PushCore("protocol");
        lua_pushvalue(L(), sp);
        lua_pushstring(L(), v["type"].get<std::string>().c_str());
        ASSERT_EQ(PCall(2, 3), "");
        // The three results are the tag, the request type and the response type. With the stack
        // top at 5 they lie at 3, 4 and 5, so a request's body type is at 4 and a response's at 5.
        const int tag = lua_gettop(L()) - 2;
        const int body = request ? tag + 1 : tag + 2;
        QueryType(sp, "package");
        const int package = lua_gettop(L());

        // header: type only in requests, session when there is one.
        json fields = json::object();
        if (request)
            fields["type"] = lua_tonumber(L(), tag);
        if (v.contains("session"))
            fields["session"] = v["session"];
        const std::string header = Encode(package, fields);
        EXPECT_EQ(HexOf(header), v["header_hex"]);
        const std::string record = Encode(body, v["value"]);
        EXPECT_EQ(HexOf(record), v["body_hex"]);
        // Header and body are joined before packing, so no padding comes between them and the body
        // starts right where the header ends.
        EXPECT_EQ(HexOf(Transform("pack", header + record)), v["packed_hex"]);

        // Dispatch: the header, then the body from the bytes the header left.
        const std::vector<std::uint8_t> packed = HexBytes(v["packed_hex"].get<std::string>());
        const std::string unpacked = Transform("unpack", std::string(packed.begin(), packed.end()));
        PushCore("decode");
        lua_pushvalue(L(), package);
        lua_pushlstring(L(), unpacked.data(), unpacked.size());
        ASSERT_EQ(PCall(2, 2), "");
        const auto used = static_cast<std::size_t>(lua_tonumber(L(), -1));
        EXPECT_EQ(used, header.size());
        lua_getfield(L(), -2, "type");
        // The type field is what tells the two kinds apart: present in a request, nil in a
        // response.
        EXPECT_EQ(lua_isnil(L(), -1) != 0, !request);
        // Drops the field, the byte count and the header table. The package type is on top again,
        // which the count of results below depends on.
        lua_pop(L(), 3);
        PushCore("decode");
        lua_pushvalue(L(), body);
        lua_pushlstring(L(), unpacked.data() + used, unpacked.size() - used);
        // All results are kept, so that none at all can be told from a nil. With no results the
        // top stays at package; otherwise the first one is at package + 1.
        ASSERT_EQ(PCall(2, LUA_MULTRET), "");
        if (v["value"].is_null())
            EXPECT_EQ(lua_gettop(L()), package) << "a body-less protocol decodes to nothing";
        else
            EXPECT_TRUE(LuaMatches(L(), package + 1, v["value"]));
        lua_settop(L(), tag - 1);
    }
};

TEST_F(SprotoCoreVectors, EveryVectorRoundTripsThroughTheLuaModule)
{
    for (const json& v : Vectors())
    {
        const std::string name = v["name"];
        SCOPED_TRACE(name);
        const int top = lua_gettop(L());
        PushCore("parse");
        lua_pushstring(L(), v["schema"].get<std::string>().c_str());
        // Kept rather than asserted at once, because the vectors in REJECTED are expected to fail
        // here.
        const std::string parseError = PCall(1, 1);
        PushCore("newproto");
        PushBytes(v["schema_bin_hex"]);
        ASSERT_EQ(PCall(1, 1), "");
        if (auto rejected = REJECTED.find(name); rejected != REJECTED.end())
        {
            EXPECT_NE(parseError.find(rejected->second), std::string::npos) << parseError;
            EXPECT_TRUE(lua_isnil(L(), -1)) << "the reference bundle loads";
            EXPECT_TRUE(log.Contains(rejected->second));
            lua_settop(L(), top);
            continue;
        }
        ASSERT_EQ(parseError, "");
        // The bundle from our parser lies under the handle that newproto made from the reference
        // bundle.
        EXPECT_EQ(HexOf(ToBytes(-2)), v["schema_bin_hex"]);
        ASSERT_EQ(lua_type(L(), -1), LUA_TLIGHTUSERDATA);
        const int sp = lua_gettop(L());
        if (v["kind"] == "record")
            CheckRecord(sp, v);
        else
            CheckRpc(sp, v);
        // Lua doesn't collect what a light userdata points to, so the bundle is released by hand,
        // after the checks that use its types.
        PushCore("deleteproto");
        lua_pushvalue(L(), sp);
        EXPECT_EQ(PCall(1, 0), "");
        lua_settop(L(), top);
    }
}
} // namespace
} // namespace hk::test
