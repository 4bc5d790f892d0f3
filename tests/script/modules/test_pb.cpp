// pb and protobuf.c against protoc: the schema is compiled by protoc at test time, protoc's
// --encode bytes must equal ours byte for byte, ours must decode back through protoc's
// --decode to the same text, and protoc's bytes must decode to the table. Then the defaults,
// and the errors of bad schemas, values and bytes.

#include "SprotoLuaTest.h"
#include "script/modules/PbModules.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

namespace hk::test
{
namespace
{
// The proto2 half of the schema. Field y declares no default, so its implicit zero can be checked
// next to the declared defaults of x, tag and color, and the two repeated fields cover the packed
// and the unpacked wire form of the same type.
const char* COMMON_PROTO = R"(
syntax = "proto2";
package common;
enum Color { RED = 0; GREEN = 1; BLUE = 2; }
message Point {
    optional int32 x = 1 [default = 7];
    optional sint32 y = 2;
    optional string tag = 3 [default = "none"];
    repeated int32 unpacked = 4;
    repeated int32 packed = 5 [packed = true];
    optional Color color = 6 [default = BLUE];
}
)";

// The proto3 half. It imports common.proto, so it can only be loaded together with that file. Unit
// contains itself through child, which the nesting tests use, and big has number 2000 so that its
// tag needs a two-byte varint: 2000 << 3 is 16000, more than the 127 that one byte holds.
const char* GAME_PROTO = R"(
syntax = "proto3";
package game;
import "common.proto";
message Scalars {
    int32 i32 = 1; int64 i64 = 2; uint32 u32 = 3; uint64 u64 = 4; sint32 s32 = 5; sint64 s64 = 6;
    fixed32 f32 = 7; fixed64 f64 = 8; sfixed32 sf32 = 9; sfixed64 sf64 = 10;
    float fl = 11; double db = 12; bool b = 13; string s = 14; bytes by = 15;
}
enum Kind { NONE = 0; HERO = 1; BOSS = 2; }
message Unit {
    Kind kind = 1;
    repeated int32 hp = 2;
    repeated string names = 3;
    common.Point pos = 4;
    repeated common.Point path = 5;
    map<string, int32> stats = 6;
    map<int32, common.Point> marks = 7;
    oneof target { int32 unit_id = 8; string place = 9; }
    optional int32 level = 10;
    Unit child = 11;
    repeated Kind kinds = 12;
    int64 big = 2000;
}
)";

// A deep comparison of raw tables, for the scripts below.
const char* SAME_SOURCE = R"(
function same(a, b, path)
    path = path or "value"
    if type(a) ~= type(b) then return false, path .. ": " .. tostring(a) .. " vs " .. tostring(b) end
    if type(a) ~= "table" then
        if a == b then return true end
        return false, path .. ": " .. tostring(a) .. " vs " .. tostring(b)
    end
    for k, v in pairs(a) do
        local ok, why = same(v, rawget(b, k), path .. "." .. tostring(k))
        if not ok then return false, why end
    end
    for k in pairs(b) do
        if rawget(a, k) == nil then return false, path .. "." .. tostring(k) .. " is extra" end
    end
    return true
end
)";

// One message in the notations that must agree. The tests paste table and decoded into Lua source,
// so both have to be valid Lua expressions.
struct Vector
{
    // The full type name without a leading dot, because the same string goes to protoc and to pb.
    const char* type;
    // protoc's text format of the message.
    const char* text;
    // The same message as a Lua table constructor.
    const char* table;
    // How pb.decode gives it back, when that differs (enums given as numbers decode as names).
    const char* decoded = nullptr;
};

// The text and the table spell the same bytes differently: protoc's escapes are octal and Lua's
// decimal, so \303\251 and \195\169 are the same two bytes. The 64-bit values stay exactly
// representable in a Lua number. The constructors list map entries in another order than the text,
// so equal bytes also show that the encoder's output does not follow the order in the constructor.
// The field level is a proto3 optional and is therefore written even when it is 0.
const Vector VECTORS[] = {
    {"game.Scalars",
     R"(i32: -5 i64: -9007199254740991 u32: 4294967295 u64: 9007199254740991 s32: -3 s64: -123456789012
        f32: 4294967295 f64: 123456789 sf32: -2147483648 sf64: -1 fl: 1.5 db: -2.25 b: true
        s: "h\303\251llo" by: "\000\377")",
     R"({i32 = -5, i64 = -9007199254740991, u32 = 4294967295, u64 = 9007199254740991, s32 = -3,
        s64 = -123456789012, f32 = 4294967295, f64 = 123456789, sf32 = -2147483648, sf64 = -1, fl = 1.5,
        db = -2.25, b = true, s = "h\195\169llo", by = "\0\255"})"},
    // proto3 zeros are not written.
    {"game.Scalars", "", R"({i32 = 0, s = "", b = false, fl = 0, by = ""})", "{}"},
    {"game.Unit",
     R"(kind: HERO hp: 10 hp: -20 hp: 300 names: "a" names: "" pos { x: 0 y: -1 color: GREEN }
        path { x: 1 } path { tag: "t" unpacked: 1 unpacked: 2 packed: 3 packed: 4 }
        stats { key: "a" value: 1 } stats { key: "b" value: 2 }
        marks { key: 1 value { x: 5 } } marks { key: 3 value { y: 6 } }
        unit_id: 42 level: 0 child { kind: BOSS child { names: "deep" } } kinds: HERO kinds: BOSS big: 77)",
     R"({kind = "HERO", hp = {10, -20, 300}, names = {"a", ""}, pos = {x = 0, y = -1, color = "GREEN"},
        path = {{x = 1}, {tag = "t", unpacked = {1, 2}, packed = {3, 4}}}, stats = {b = 2, a = 1},
        marks = {[3] = {y = 6}, [1] = {x = 5}}, unit_id = 42, level = 0,
        child = {kind = 2, child = {names = {"deep"}}}, kinds = {1, "BOSS"}, big = 77})",
     R"({kind = "HERO", hp = {10, -20, 300}, names = {"a", ""}, pos = {x = 0, y = -1, color = "GREEN"},
        path = {{x = 1}, {tag = "t", unpacked = {1, 2}, packed = {3, 4}}}, stats = {b = 2, a = 1},
        marks = {[3] = {y = 6}, [1] = {x = 5}}, unit_id = 42, level = 0,
        child = {kind = "BOSS", child = {names = {"deep"}}}, kinds = {"HERO", "BOSS"}, big = 77})"},
    {"game.Unit", R"(place: "gate")", R"({place = "gate"})"},
    // proto2 fields have presence: a zero set is written.
    {"common.Point", R"(x: 0 tag: "" color: RED)", R"({x = 0, tag = "", color = "RED"})"},
};

// Gives each test its own directory with the two .proto files, the compiled descriptor set and a
// Lua state in which both modules are open and the schema is loaded.
class Pb : public LuaTest
{
protected:
    // The steps depend on each other: the .proto files must exist before protoc runs, and SCHEMA
    // must be set before pb.load reads it. Only pb loads the schema, yet the tests also call pbc,
    // so they rely on both modules sharing the loaded types. Failures use EXPECT because gtest's
    // ASSERT macros return from the function and cannot be used in a constructor.
    Pb()
    {
        WriteFile(m_dir.path() / "common.proto", COMMON_PROTO);
        WriteFile(m_dir.path() / "game.proto", GAME_PROTO);
        // With --include_imports the set also holds common.proto. Without it pb.load would refuse
        // game.proto, as SchemasThatDoNotBuildAddNothing shows.
        const ProcessResult r = Protoc({"--descriptor_set_out=" + Path("game.pb"), "--include_imports", "game.proto"});
        EXPECT_EQ(r.status, 0) << r.err;
        lua.OpenCModule("pb", &luaopen_pb);
        lua.OpenCModule("protobuf.c", &luaopen_protobuf_c);
        // The modules are taken from Lua's table of loaded modules and made globals; protobuf.c
        // becomes pbc because a name with a dot is no Lua identifier. That table stays on the
        // stack while each lua_setglobal pops the module pushed before it, so one pop at the end
        // restores the balance.
        lua_getfield(L(), LUA_REGISTRYINDEX, "_LOADED");
        lua_getfield(L(), -1, "pb");
        lua_setglobal(L(), "pb");
        lua_getfield(L(), -1, "protobuf.c");
        lua_setglobal(L(), "pbc");
        lua_pop(L(), 1);
        // The bytes stay in a global so that a test can load the schema again after pb.clear().
        SetBytes("SCHEMA", ReadFile(m_dir.path() / "game.pb"));
        Run(SAME_SOURCE);
        // The assert turns a false or nil result into a Lua error, so a schema that was not loaded
        // shows up here and not as unknown types later.
        Run("assert(pb.load(SCHEMA))");
    }

    std::string Path(const std::string& name) const { return (m_dir.path() / name).string(); }

    // Runs protoc inside m_dir, so file names can be relative and -I. finds the import. Arguments
    // are wrapped in single quotes and must not contain one themselves; redirect is appended
    // unquoted so that the shell acts on it.
    ProcessResult Protoc(std::vector<std::string> args, const std::string& redirect = "")
    {
        std::string command = "cd '" + m_dir.str() + "' && protoc -I.";
        for (const std::string& a : args)
            command += " '" + a + "'";
        return RunProcess({"/bin/sh", "-c", command + redirect});
    }

    // protoc --encode of `text`.
    std::string ProtocEncode(const char* type, const std::string& text)
    {
        // The text and the result pass through fixed file names that the next call overwrites, so
        // the bytes are read back before returning. A failed run is recorded, and the test goes on
        // with whatever out.bin holds.
        WriteFile(m_dir.path() / "in.txt", text);
        const ProcessResult r = Protoc({"--encode=" + std::string(type), "game.proto"}, " < in.txt > out.bin");
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadFile(m_dir.path() / "out.bin");
    }
    // protoc --decode of `bytes`, as protoc prints it.
    std::string ProtocDecode(const char* type, const std::string& bytes)
    {
        WriteFile(m_dir.path() / "in.bin", bytes);
        const ProcessResult r = Protoc({"--decode=" + std::string(type), "game.proto"}, " < in.bin");
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    // Passes the length explicitly, so zero bytes inside the data survive, which a C string would
    // cut off.
    void SetBytes(const char* global, const std::string& bytes)
    {
        lua_pushlstring(L(), bytes.data(), bytes.size());
        lua_setglobal(L(), global);
    }
    // The code must contain its own return statement, unlike the snippets given to ErrorOf.
    std::string GetBytes(const std::string& code) { return Eval<std::string>(code); }

    // Declared here but used by the constructor's body, which is fine because members are built
    // before that body runs.
    TempDir m_dir;
};

TEST_F(Pb, EncodesAndDecodesAsProtocDoesInBothDirections)
{
    // For each vector protoc's bytes are the reference: both modules must produce them, and pb
    // must decode them back to the expected table.
    for (const Vector& v : VECTORS)
    {
        // Names the vector in each failure below, since all of them share the same assertions.
        SCOPED_TRACE(std::string(v.type) + " " + v.table);
        const std::string theirs = ProtocEncode(v.type, v.text);
        for (const char* module : {"pb", "pbc"})
        {
            const std::string ours =
                GetBytes(std::string("return ") + module + ".encode('" + v.type + "', " + v.table + ")");
            // Compared as hex so that a mismatch prints readably. The text comparison that follows
            // shows whether differing bytes still mean the same message to protoc.
            EXPECT_EQ(HexOf(ours), HexOf(theirs)) << module;
            EXPECT_EQ(ProtocDecode(v.type, ours), ProtocDecode(v.type, theirs)) << module;
        }
        SetBytes("THEIRS", theirs);
        // The script returns what same returns: true alone on a match, or false and the path of
        // the first difference. Because same reads with rawget, a field that pb.decode supplies
        // only as a default counts as absent and cannot hide a loss.
        const std::string check =
            std::string("return same(pb.decode('") + v.type + "', THEIRS), " + (v.decoded ? v.decoded : v.table) + ")";
        std::vector<lua::LuaValue> result = lua.DoString(check, "=test");
        // The second result exists only on a mismatch, hence the size check before it is read.
        EXPECT_TRUE(result.at(0).IsTrue()) << (result.size() > 1 ? result[1].String() : "");
    }
}

TEST_F(Pb, SixtyFourBitValuesDecodeOnlyWhenANumberHoldsThemExactly)
{
    // Both values are large but exact as doubles: -2^63 is a power of two, and
    // 18446744073709549568 is 2^64 - 2048, the largest double below 2^64.
    SetBytes("EXACT", ProtocEncode("game.Scalars", "i64: -9223372036854775808 u64: 18446744073709549568"));
    EXPECT_TRUE(Eval<bool>("local t = pb.decode('game.Scalars', EXACT) "
                           "return t.i64 == -2^63 and t.u64 == 18446744073709549568"));
    // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold. Decoding must
    // fail here, because rounding would silently give 9007199254740992.
    SetBytes("INEXACT", ProtocEncode("game.Scalars", "u64: 9007199254740993"));
    EXPECT_NE(ErrorOf("pb.decode('game.Scalars', INEXACT)")
                  .find("game.Scalars.u64: the 64-bit value 9007199254740993 does not fit a Lua number"),
              std::string::npos);
}

TEST_F(Pb, DefaultsComeFromTheTypeWherePbDecodesButNotFromProtobufC)
{
    // next(t) == nil shows that the table itself is empty, so the defaults are reached through
    // lookup and not stored as fields.
    EXPECT_TRUE(
        Eval<bool>("local t = pb.decode('common.Point', '') "
                   "return t.x == 7 and t.tag == 'none' and t.color == 'BLUE' and t.y == 0 and next(t) == nil"));
    EXPECT_TRUE(Eval<bool>("local t = pbc.decode('common.Point', '') return t.x == nil and next(t) == nil"));
    // Changing the table returned by pb.defaults must not leak into a later call or into decoded
    // messages, so x is set to 1 and then expected to be 7 in both.
    EXPECT_TRUE(Eval<bool>("local d = pb.defaults('common.Point') d.x = 1 "
                           "return pb.defaults('common.Point').x == 7 and pb.decode('common.Point', '').x == 7"));
    // Re-encoding a decoded message writes what was on the wire, not its defaults.
    EXPECT_EQ(GetBytes("return pb.encode('common.Point', pb.decode('common.Point', ''))"), "");
}

TEST_F(Pb, EnumsAndTypesAreFoundByNameAndNumber)
{
    // Lookup works from name to number and back, with or without the leading dot. An unknown
    // member gives nil, while an unknown enum type, checked at the end of this test, is an error.
    EXPECT_TRUE(Eval<bool>("return pb.enum('game.Kind', 'BOSS') == 2 and pb.enum('.game.Kind', 1) == 'HERO' "
                           "and pb.enum('game.Kind', 9) == nil and pb.enum('game.Kind', 'NOPE') == nil"));
    // pb.type returns the full name, the simple name and the kind; select(3, ...) picks the kind.
    // An unknown type gives nil and no error.
    EXPECT_TRUE(Eval<bool>("local full, simple, kind = pb.type('.common.Point') "
                           "return full == 'common.Point' and simple == 'Point' and kind == 'message' "
                           "and select(3, pb.type('game.Kind')) == 'enum' and pb.type('game.Nope') == nil"));
    EXPECT_NE(ErrorOf("pb.enum('game.Nope', 1)").find("unknown enum type 'game.Nope'"), std::string::npos);
}

TEST_F(Pb, BadValuesAreErrorsNamingTheTypeAndField)
{
    // The decode inputs are single tags, computed as field number << 3 | wire type. Byte 8 is
    // field 1 as a varint with no value after it. Byte 26 is field 3 with a length, here 5, though
    // only two bytes follow. Byte 15 is field 1 with wire type 7, and byte 0 is field number 0.
    // The range cases sit on the edge: 2^31 is one above the int32 maximum, and 2^63 one above
    // that of int64.
    const struct
    {
        // Lua source, so a byte escape has its backslash doubled to get through the C++ literal.
        const char* code;
        // A part of the expected error, matched anywhere in the text, so position prefixes from
        // Lua do not matter.
        const char* message;
    } cases[] = {
        {"pb.encode('game.Nope', {})", "pb.encode: unknown message type 'game.Nope'"},
        {"pb.encode('game.Scalars', 5)", "game.Scalars: table expected, got number"},
        {"pb.encode('game.Scalars', {i32 = 'x'})", "game.Scalars.i32: number expected, got string"},
        {"pb.encode('game.Scalars', {i32 = 1.5})", "game.Scalars.i32: 1.5 is not an integer"},
        {"pb.encode('game.Scalars', {i32 = 2^31})", "game.Scalars.i32: 2147483648 is out of range for int32"},
        {"pb.encode('game.Scalars', {u64 = -1})", "game.Scalars.u64: -1 is out of range for uint64"},
        {"pb.encode('game.Scalars', {i64 = 2^63})", "game.Scalars.i64: 9.2233720368547758e+18 is out of range"},
        {"pb.encode('game.Scalars', {b = 1})", "game.Scalars.b: boolean expected, got number"},
        {"pb.encode('game.Scalars', {s = 1})", "game.Scalars.s: string expected, got number"},
        {"pb.encode('game.Scalars', {nosuch = 1})", "game.Scalars: no field named 'nosuch'"},
        {"pb.encode('game.Scalars', {[1] = 1})", "game.Scalars: a number key names no field"},
        {"pb.encode('game.Unit', {unit_id = 1, place = 'x'})", "'unit_id' and 'place' are members of one oneof"},
        {"pb.encode('game.Unit', {kind = 'WIZARD'})", "game.Unit.kind: 'WIZARD' is no value of game.Kind"},
        {"pb.encode('game.Unit', {pos = 5})", "game.Unit.pos: table expected, got number"},
        {"pb.encode('game.Unit', {pos = {x = 'a'}})", "common.Point.x: number expected, got string"},
        {"pb.encode('game.Unit', {hp = {1, 'x'}})", "game.Unit.hp: number expected, got string"},
        {"pb.encode('game.Unit', {stats = {[1] = 1}})", "game.Unit.StatsEntry.key: string expected, got number"},
        {"local t = {} t.child = t pb.encode('game.Unit', t)", "game.Unit: nested more than 100 levels deep"},
        {"pb.decode('game.Unit', '\\8')", "game.Unit.kind: malformed bytes at offset 1: the bytes end inside a varint"},
        {"pb.decode('game.Unit', '\\26\\5ab')", "game.Unit.names: malformed bytes at offset 2: a length of 5 runs"},
        {"pb.decode('game.Unit', '\\15')", "wire type 7 is not valid here"},
        {"pb.decode('game.Unit', '\\0')", "field number 0 is out of range"},
        {"pb.decode('game.Nope', '')", "pb.decode: unknown message type 'game.Nope'"},
        {"pb.decode('game.Unit', {})", "bad argument #2"},
        {"pb.load('not a descriptor set')", "not a serialized FileDescriptorSet"},
        {"pbc.encode('game.Scalars', {i32 = {}})", "protobuf.c.encode: game.Scalars.i32: number expected, got table"},
    };
    for (const auto& c : cases)
    {
        const std::string error = ErrorOf(c.code);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.code << "\n" << error;
    }
}

TEST_F(Pb, MessagesNestedTooDeepInBytesAreRefused)
{
    // child { child { ... } } 101 levels: field 11, length-delimited.
    std::string bytes;
    // Builds the message from the innermost level outwards: each round wraps the bytes so far as
    // the child of a new Unit. The tag is 11 << 3 | 2 = 0x5a, so the first round gives 5a 00 and
    // the second 5a 02 5a 00.
    for (int i = 0; i < 101; ++i)
    {
        const std::string inner = bytes;
        bytes = "\x5a";
        std::size_t n = inner.size();
        // Writes the length as a varint, lowest seven bits first, with the high bit set on each
        // byte that has a successor. From round 65 on one byte is no longer enough: the inner 128
        // bytes give the length 80 01.
        while (n >= 0x80)
        {
            // The cast keeps the low eight bits; the higher ones follow after the shift.
            bytes.push_back(static_cast<char>(n | 0x80));
            n >>= 7;
        }
        bytes.push_back(static_cast<char>(n));
        bytes += inner;
    }
    SetBytes("DEEP", bytes);
    EXPECT_NE(ErrorOf("pb.decode('game.Unit', DEEP)").find("nested more than 100 levels deep"), std::string::npos);
}

TEST_F(Pb, SchemasThatDoNotBuildAddNothing)
{
    // A set holding game.proto without the file it imports.
    const ProcessResult r = Protoc({"--descriptor_set_out=" + Path("alone.pb"), "game.proto"});
    // protoc succeeds here because it finds the import on disk; only the set it writes lacks
    // common.proto.
    ASSERT_EQ(r.status, 0) << r.err;
    SetBytes("ALONE", ReadFile(m_dir.path() / "alone.pb"));
    // Drops what the constructor loaded, so that an earlier common.proto cannot satisfy the import
    // and an earlier game.Unit cannot spoil the nil check below.
    Run("pb.clear()");
    EXPECT_NE(ErrorOf("pb.load(ALONE)").find("game.proto: an imported file is missing"), std::string::npos);
    // The failed load must leave no types behind, not even those of the file that was present.
    EXPECT_TRUE(Eval<bool>("return pb.type('game.Unit') == nil"));
    // Loading the same files twice is harmless.
    EXPECT_TRUE(Eval<bool>("return pb.load(SCHEMA) and pbc.register(SCHEMA) and pb.type('game.Unit') ~= nil"));
}
} // namespace
} // namespace hk::test
