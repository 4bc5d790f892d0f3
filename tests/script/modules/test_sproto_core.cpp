// sproto.core's API as scripts use it: handles, protocols, defaults, the value rules of
// encode and decode, map arrays, and the errors of bad arguments and bad data.

#include "SprotoLuaTest.h"

namespace hk::test
{
namespace
{
// PlainPhones and PlainPairs repeat tag 4 of Person.phones and Data.kv as plain arrays, so bytes
// written through one type can be decoded through the other. That is how the tests look at the
// wire form of a map and build elements without a key. The protocols cover the three response
// forms: a type, an explicit nil and none.
const char* SCHEMA = R"(
.package { type 0 : integer  session 1 : integer }
.Person {
    name 0 : string
    age 1 : integer
    marital 2 : boolean
    children 3 : *Person
    .Phone { number 0 : string  kind 1 : integer }
    phones 4 : *Phone(number)
}
.Data {
    numbers 0 : *integer
    fpn 1 : integer(2)
    d 2 : double
    bin 3 : binary
    kv 4 : *Pair()
}
.Pair { key 0 : string  value 1 : integer }
.Node { child 0 : Node  n 1 : integer }
.PlainPhones { phones 4 : *Person.Phone }
.PlainPairs { kv 4 : *Pair }
move 2 { request Data  response nil }
heartbeat 3 {}
login 1000 { request { token 0 : string } response { ok 0 : boolean } }
)";

// Adds the Lua globals sp, T, hex and roundtrip, which the scripts of all tests below use.
class SprotoCore : public SprotoLuaTest
{
protected:
    SprotoCore()
    {
        // The schema goes in as a global, so the script can parse it without quoting it inside
        // another literal.
        lua_pushstring(L(), SCHEMA);
        lua_setglobal(L(), "SCHEMA");
        // T asserts that the type exists, so a misspelt name fails under that name and not as a
        // nil handle inside encode. The extra parentheses in hex and roundtrip cut the results to
        // the first one, dropping gsub's count and the number of bytes decode used.
        Run(R"(
            sp = core.newproto(core.parse(SCHEMA))
            T = function(name) return assert(core.querytype(sp, name), name) end
            hex = function(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end
            roundtrip = function(name, v) return (core.decode(T(name), core.encode(T(name), v))) end
        )");
    }
};

TEST_F(SprotoCore, ProtocolsLookUpByNameAndTag)
{
    // Handles for one type compare equal however they were obtained. The select('#', ...) checks
    // tell returning nothing from returning nil: an unknown protocol gives no values at all, and
    // so does decoding with the NULL handle.
    Run(R"(
        local tag, req, resp = core.protocol(sp, 'login')
        assert(tag == 1000 and req == T('login.request') and resp == T('login.response'))
        local name, req2 = core.protocol(sp, 1000)
        assert(name == 'login' and req2 == req)
        -- response nil: a NULL handle, which is truthy; no response line: nil
        local _, mreq, mresp = core.protocol(sp, 'move')
        assert(mreq == T('Data') and type(mresp) == 'userdata' and mresp)
        local _, hreq, hresp = core.protocol(sp, 3)
        assert(hreq == nil and hresp == nil)
        assert(select('#', core.protocol(sp, 'nosuch')) == 0)
        assert(select('#', core.protocol(sp, 7)) == 0)
        assert(core.encode(mresp, nil) == '' and core.encode(nil) == '')
        assert(select('#', core.decode(mresp, 'xx')) == 0)
        assert(core.querytype(sp, 'Nope') == nil and core.querytype(sp, 'integer') == nil)
    )");
    // The NULL handle accepts nil as its value but not a table, even an empty one.
    EXPECT_NE(ErrorOf("local _, _, resp = core.protocol(sp, 'move') core.encode(resp, {})")
                  .find("bad argument #2 to 'encode'"),
              std::string::npos);
}

// Metamethods run inside encode and decode; one that deletes the schema in use is refused.
TEST_F(SprotoCore, DeletingASchemaWhileItEncodesOrDecodesIsAScriptError)
{
    // The table is empty, so the encoder's first field lookup falls through to __index, which
    // tries the deletion while encode is still running.
    EXPECT_NE(ErrorOf(R"(
        local t = setmetatable({}, {__index = function() core.deleteproto(sp) end})
        core.encode(T('Person'), t))")
                  .find("deleteproto: the sproto schema is in use by an encode or decode"),
              std::string::npos);
    // The target has none of the decoded fields, so storing the first one triggers __newindex in
    // the middle of the decode.
    EXPECT_NE(ErrorOf(R"(
        local bytes = core.encode(T('Person'), {name = 'a', age = 3})
        local target = setmetatable({}, {__newindex = function() core.deleteproto(sp) end})
        core.decode(T('Person'), bytes, target))")
                  .find("deleteproto: the sproto schema is in use by an encode or decode"),
              std::string::npos);
    // The round trip shows that the refused deletions left the schema usable. The deletion after
    // it succeeds only if the two calls that ended in errors no longer count as using the schema.
    Run("assert(roundtrip('Person', {age = 4}).age == 4) core.deleteproto(sp)");
    // The Lua value sp outlives the schema, so later use of it has to be caught by a check of the
    // handle.
    EXPECT_NE(ErrorOf("core.querytype(sp, 'Person')").find("not a live sproto schema"), std::string::npos);
}

TEST_F(SprotoCore, DumpprotoPrintsTypesAndProtocols)
{
    ::testing::internal::CaptureStdout();
    // The dump goes to standard output, so capturing must start before this call and end before
    // the text is examined.
    Run("core.dumpproto(sp)");
    const std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find(".Person {\n    name 0 : string\n"), std::string::npos) << text;
    // Phone is declared inside Person and referred to there by its short name; the dump prints the
    // full name.
    EXPECT_NE(text.find("    phones 4 : *Person.Phone(number)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("move 2 { request Data response nil }\n"), std::string::npos) << text;
}

TEST_F(SprotoCore, ValueRulesOfEncode)
{
    // The two decimal cases are exact ties, since 1.125 and 0.125 have exact binary forms: with
    // two places -1.125 becomes -112.5 and then -113, read back as -1.13. Plain integers are cut
    // towards zero instead, so -1.7 gives -1. In the width check, hex digits 17 and 18 are the
    // ninth byte, after two bytes of field count, two of field and four of length; it holds the
    // element width, 8 because 2^32 does not fit in 32 bits.
    Run(R"(
        local p = roundtrip('Person', {name = 'a', age = '12', extra = 'ignored'})
        assert(p.age == 12 and p.name == 'a' and p.extra == nil)
        assert(roundtrip('Person', {age = 1.7}).age == 1)
        assert(roundtrip('Person', {age = -1.7}).age == -1)
        -- decimals round half away from zero; decimals and doubles take tonumber's view
        assert(roundtrip('Data', {fpn = -1.125}).fpn == -1.13)
        assert(roundtrip('Data', {fpn = 0.125}).fpn == 0.13)
        assert(roundtrip('Data', {fpn = '2.5'}).fpn == 2.5)
        assert(roundtrip('Data', {d = '1.5'}).d == 1.5 and roundtrip('Data', {d = 'abc'}).d == 0)
        -- arrays stop at the first hole and may be read through __index
        local n = roundtrip('Data', {numbers = {1, 2, nil, 4}}).numbers
        assert(#n == 2 and n[2] == 2)
        local proxy = setmetatable({}, {__index = function(_, i) if i <= 3 then return i * 10 end end})
        n = roundtrip('Data', {numbers = proxy}).numbers
        assert(#n == 3 and n[3] == 30)
        -- one width for all: a single 64-bit value widens every element
        assert(hex(core.encode(T('Data'), {numbers = {1, 2^32}})):sub(17, 18) == '08')
        local empty = roundtrip('Data', {numbers = {}}).numbers
        assert(type(empty) == 'table' and next(empty) == nil)
        assert(roundtrip('Data', {bin = '\0\255'}).bin == '\0\255')
    )");
}

TEST_F(SprotoCore, MapArraysKeyTheirElements)
{
    // The keys x and y are lost on encoding: decoding takes the key from the number field of each
    // phone. For kv, declared with empty parentheses, key and value become the table's entry
    // directly. The userdata's __pairs yields nothing, yet two numbers arrive, which shows that
    // elements are read through __index until it returns nil at 3.
    Run(R"(
        local p = roundtrip('Person', {phones = {x = {number = '123', kind = 1}, y = {number = '456'}}})
        assert(p.phones['123'].kind == 1 and p.phones['456'].number == '456')
        local kv = roundtrip('Data', {kv = {a = 1, b = 2}}).kv
        assert(kv.a == 1 and kv.b == 2)
        -- a __pairs metamethod walks a map; a userdata with __pairs passes for an array
        local walked = setmetatable({}, {__pairs = function() return next, {a = 5}, nil end})
        assert(roundtrip('Data', {kv = walked}).kv.a == 5)
        local u = newproxy(true)
        getmetatable(u).__pairs = function() return next, {}, nil end
        getmetatable(u).__index = function(_, i) if i <= 2 then return i * 7 end end
        local n = roundtrip('Data', {numbers = u}).numbers
        assert(#n == 2 and n[2] == 14)
        -- on the wire both are plain arrays of the element type
        local plain = core.decode(T('PlainPairs'), core.encode(T('Data'), {kv = {a = 1}}))
        assert(plain.kv[1].key == 'a' and plain.kv[1].value == 1)
    )");
    // A plain array lets a phone be written without its number; decoding the same bytes as Person
    // then has nothing to key the element by.
    EXPECT_NE(ErrorOf("core.decode(T('Person'), core.encode(T('PlainPhones'), {phones = {{kind = 1}}}))")
                  .find("Can't find main index"),
              std::string::npos);
    // A pair must bring both halves: first the key is left out, then the value, and each has its
    // own error.
    EXPECT_NE(ErrorOf("core.decode(T('Data'), core.encode(T('PlainPairs'), {kv = {{value = 1}}}))")
                  .find("Can't find key field"),
              std::string::npos);
    EXPECT_NE(ErrorOf("core.decode(T('Data'), core.encode(T('PlainPairs'), {kv = {{key = 'k'}}}))")
                  .find("Can't find value field"),
              std::string::npos);
}

TEST_F(SprotoCore, DecodeReportsBytesUsedAndFillsATarget)
{
    // The bytes after the message are ignored, and used counts only the message, so a caller can
    // find where the next data begins. The target is filled in place and keeps its other fields.
    // In the defaults an array is a table whose __array holds the element type's name, or 0 for
    // integers, and a nested record carries its name in __type; Node contains itself, so a full
    // expansion would have no end.
    Run(R"(
        local bytes = core.encode(T('Person'), {name = 'Alice', age = 13})
        local target = {keep = true}
        local out, used = core.decode(T('Person'), bytes .. '\0\0\0trailing', target)
        assert(out == target and target.keep and target.name == 'Alice' and used == #bytes)
        local d = core.default(T('Person'))
        assert(d.name == '' and d.age == 0 and d.marital == false)
        assert(d.children.__array == 'Person' and d.phones.__array == 'Person.Phone')
        local dd = core.default(T('Data'))
        assert(dd.numbers.__array == 0 and dd.fpn == 0 and dd.d == 0 and dd.bin == '')
        assert(core.default(T('Node')).child.__type == 'Node')
    )");
}

TEST_F(SprotoCore, HandlesAreCheckedAndSharedThroughSlots)
{
    // Leaves behind a, a type handle whose schema has been deleted, and other, the deleted schema
    // itself. They are globals because each case below runs as a chunk of its own.
    Run(R"(
        core.saveproto(sp, 3)
        assert(core.loadproto(3) == sp)
        other = core.newproto(core.parse('.A { x 0 : integer }'))
        a = core.querytype(other, 'A')
        core.deleteproto(other)
    )");
    // A snippet of Lua and a part of the error it must raise.
    struct Case
    {
        const char* code;
        const char* error;
    };
    // The slot cases separate two errors: 16 and -1 lie outside the range, while 9 is valid but
    // empty. A schema handle and the NULL response handle are both userdata, yet neither may pass
    // as a data pointer. The last case gives two fields the same tag 0.
    const Case cases[] = {
        {"core.encode(a, {x = 1})", "not a live sproto type"},
        {"core.deleteproto(other)", "not a live sproto schema"},
        {"core.deleteproto('x')", "bad argument #1 to 'deleteproto'"},
        {"core.querytype(a, 'A')", "not a live sproto schema"},
        {"core.saveproto(sp, 16)", "out of range"},
        {"core.loadproto(9)", "no sproto schema is saved in slot 9"},
        {"core.loadproto(-1)", "out of range"},
        {"core.encode(T('Person'), 'x')", "bad argument #2 to 'encode'"},
        {"core.decode(T('Person'), newproxy(true))", "string or SpStream expected, got userdata"},
        {"core.decode(T('Person'), sp, 10)", "not a data pointer"},
        {"local _, _, null = core.protocol(sp, 'move') core.unpack(null, 4)", "not a data pointer"},
        {"core.parse('.A { x 0 : nosuch }', 'a.sproto')", "[a.sproto] SpProtoParser: "},
        {"core.parse('.A { x 0 : integer  y 0 : integer }')", "SpProtoParser: "},
    };
    for (const Case& c : cases)
        EXPECT_NE(ErrorOf(c.code).find(c.error), std::string::npos) << c.code;
    // Bytes that are no valid schema make newproto return nil instead of raising an error; the
    // reason goes to the log, which is checked next.
    EXPECT_EQ(Eval<bool>("return core.newproto('\\1\\0\\0') == nil"), true);
    EXPECT_TRUE(log.Contains("sproto.core.newproto"));
}

TEST_F(SprotoCore, BadValuesAndBadDataRaiseClearErrors)
{
    // The root counts as a level, so 64 rounds make 65 records and 63 make the 64 that still
    // encode. In tooDeep each round wraps the bytes so far: one field, tag 0 with its value in the
    // data part, a four-byte little-endian length, then the content. It begins with an empty
    // record of two bytes and grows by 8 per round to 514, well within the three bytes u32 fills.
    // The age 100000 is too large to be stored inline, so it ends the data part of good.
    Run(R"(
        -- 65 nested records: one level more than either direction allows
        deep = {}
        local t = deep
        for i = 1, 64 do t.child = {} t = t.child end
        ok = {}
        t = ok
        for i = 1, 63 do t.child = {} t = t.child end
        core.encode(T('Node'), ok)
        -- the same depth built by hand, to decode
        local function u32(n) return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, 0) end
        tooDeep = '\0\0'
        for i = 1, 64 do tooDeep = '\1\0\0\0' .. u32(#tooDeep) .. tooDeep end
        good = core.encode(T('Person'), {name = 'Alice', age = 100000})
    )");
    struct Case
    {
        const char* code;
        const char* error;
    };
    // In the decode cases '\1' is half of the two-byte field count, good loses the last byte of
    // its age, the next length claims 4294967295 bytes that are not there, and the last gives the
    // string field name an inline number. In packed data a byte 0 stands for eight zeros, so
    // 125001 of them would unpack to 1000008 bytes. Byte 255 needs a count and at least eight raw
    // bytes after it, and byte 3 announces two bytes where only one follows.
    const Case cases[] = {
        {"core.encode(T('Person'), {age = 'x'})", "Person.age is not an integer (Is a string)"},
        {"core.encode(T('Person'), {age = {}})", "Person.age is not an integer (Is a table)"},
        {"core.encode(T('Person'), {age = 1e300})", "Person.age is not an integer (Is a number)"},
        {"core.encode(T('Person'), {name = 1})", "Person.name is not a string (Is a number)"},
        {"core.encode(T('Person'), {marital = 1})", "Person.marital is not a boolean (Is a number)"},
        {"core.encode(T('Person'), {children = 5})", "Person.children is not a table (Is a number)"},
        {"core.encode(T('Person'), {children = {{}, 'x'}})", "Person.children[2] is not a table (Is a string)"},
        {"core.encode(T('Data'), {numbers = {1, 'y'}})", "Data.numbers[2] is not an integer (Is a string)"},
        {"core.encode(T('Node'), deep)", "The table is too deep"},
        {"core.decode(T('Node'), tooDeep)", "decode error"},
        {"core.decode(T('Person'), '\\1')", "decode error"},
        {"core.decode(T('Person'), good:sub(1, -2))", "decode error"},
        {"core.decode(T('Person'), '\\1\\0\\0\\0\\255\\255\\255\\255')", "decode error"},
        {"core.decode(T('Person'), '\\1\\0\\2\\0')", "decode error"},
        {"core.encode(T('Person'), {name = string.rep('x', 1000000)})", "object is too large"},
        {"core.pack(string.rep('x', 1000001))", "MAX_SIZE"},
        {"core.unpack(string.rep('\\0', 125001))", "MAX_SIZE"},
        {"core.unpack('\\255')", "Invalid unpack stream"},
        {"core.unpack('\\255\\0abc')", "Invalid unpack stream"},
        {"core.unpack('\\3a')", "Invalid unpack stream"},
    };
    // On a mismatch the snippet runs a second time to print its error, so a case must not change
    // state that it depends on.
    for (const Case& c : cases)
        EXPECT_NE(ErrorOf(c.code).find(c.error), std::string::npos) << c.code << " gave " << ErrorOf(c.code);
    // The limit is inclusive: 125000 zero bytes unpack to exactly 1000000, one group fewer than
    // the refused case above.
    EXPECT_EQ(Eval<int>("return #core.unpack(string.rep('\\0', 125000))"), 1000000);
}
} // namespace
} // namespace hk::test
