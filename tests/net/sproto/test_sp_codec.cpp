/*
 * Checks the codec against hand-written bytes, by round trips through JSON, and by the exact
 * errors it logs. Most tests share a fixture that imports one schema and turns objects into hex
 * and back. In that hex a record is a 16-bit slot count, the 16-bit slots, then data entries with
 * 32-bit lengths, all little-endian. An odd slot s skips (s + 1) / 2 tags, a slot of 0 takes the
 * next data entry, and another even slot holds the value s / 2 - 1. Failures must leave the stream
 * where it was, and size, depth and value limits are tried on both sides of their edge.
 */
#include "SprotoTestUtil.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpTypeManager.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace hk
{
namespace
{
using nlohmann::json;
using test::FromHex;
using test::ToHex;

// Several types exist for the sake of a pair: V2 extends V1 with later tags, and DecStored has the
// tags of Dec without the decimal digits. All leaves tag 17 unused, so its round trip also crosses
// a gap. The hex in the malformed cases depends on the tags of M, so renumbering its fields breaks
// them.
const char* ALL_KINDS = R"(
.Item { id 0 : integer  count 1 : integer }
.Pair { k 0 : string  v 1 : integer }
.Empty {}
.All {
    i 0 : integer
    b 1 : boolean
    s 2 : string
    bin 3 : binary
    d 4 : double
    dec 5 : integer(2)
    item 6 : Item
    ints 7 : *integer
    bools 8 : *boolean
    strs 9 : *string
    bins 10 : *bytes
    dbls 11 : *double
    decs 12 : *integer(3)
    items 13 : *Item
    byId 14 : *Item(id)
    pairs 15 : *Pair()
    empty 16 : Empty
    self 18 : All
}
.M {
    n 0 : integer
    s 1 : string
    a 2 : *integer
    d 3 : double
    r 4 : M
    l 5 : *string
    b 6 : boolean
    da 7 : *double
    bs 8 : *boolean
}
.V1 { a 0 : integer }
.V2 { a 0 : integer  b 1 : string  c 2 : integer }
.One { v 0 : integer }
.Sparse { a 0 : integer  e 5 : string  k 10 : boolean  z 200 : integer }
.Blob { data 0 : binary }
.Dec { v 0 : integer(1)  w 1 : integer(3)  z 2 : integer(0)  c 3 : integer(2) }
.DecStored { v 0 : integer  w 1 : integer  z 2 : integer  c 3 : integer }
.Names { position 0 : integer  positionX 1 : integer  position_y 2 : string  p 3 : integer  pos 4 : integer  positio 5 : integer }
)";

// The types handed out by Type() are raw pointers owned by mManager, which SetUp builds anew for
// each test.
class SpCodecTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mManager = SpTypeManager::Import(ALL_KINDS);
        ASSERT_NE(mManager, nullptr);
    }

    SpType* Type(const char* name) { return mManager->GetType(name); }
    SpCodec& Codec() { return mManager->Codec(); }

    // A failed encoding becomes the text "failed", which no hex output can equal, so a single
    // string comparison covers both outcomes.
    std::string EncodeHex(const char* type, const SpObject& obj)
    {
        std::unique_ptr<SpStream> stream = Codec().Encode(Type(type), obj);
        return stream ? test::StreamHex(*stream) : "failed";
    }

    // Decodes from a plain byte vector; tests that care about where decoding stops or rewinds
    // build an SpStream themselves.
    std::optional<SpObject> DecodeHex(const char* type, const std::string& hex)
    {
        const std::vector<std::uint8_t> bytes = FromHex(hex);
        return Codec().Decode(Type(type), bytes);
    }

    // A chain of records of type M nested through field r.
    static std::string NestedHex(int levels)
    {
        // The innermost record is two zero bytes, a count of no slots, and counts as level 1.
        std::vector<std::uint8_t> record = {0, 0};
        for (int i = 1; i < levels; ++i)
        {
            // Two slots: 7 skips (7 + 1) / 2 = 4 tags to reach r, and 0 sends its value to the
            // data entry. With the length that follows, each level adds 10 bytes, so two levels
            // make 12.
            std::vector<std::uint8_t> outer = {2, 0, 7, 0, 0, 0};
            const auto n = static_cast<std::uint32_t>(record.size());
            for (int k = 0; k < 4; ++k)
                outer.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
            outer.insert(outer.end(), record.begin(), record.end());
            record = std::move(outer);
        }
        return ToHex(record);
    }

    // The in-memory counterpart of NestedHex, with the same count of levels: one level is an empty
    // table, so both depth limits can be tested with the same numbers.
    static SpObject Nested(int levels)
    {
        SpObject obj(ArgType::Table);
        for (int i = 1; i < levels; ++i)
            obj = SpObject(ArgType::Table, {"r", obj});
        return obj;
    }

    std::unique_ptr<SpTypeManager> mManager;
};
} // namespace

TEST_F(SpCodecTest, EveryKindRoundTrips)
{
    // The values are picked for their edges: integers on both sides of 32 bits, empty strings and
    // records inside arrays, and keyed records out of key order (7 before 3), whose order must
    // survive. The empty entry of bins is written as "" because no bytes at all are valid UTF-8.
    const json value = {
        {"i", -70000},
        {"b", true},
        {"s", "h\u00e9llo"},
        {"bin", {{"$hex", "00ff10"}}},
        {"d", -0.1},
        {"dec", 12.34},
        {"item", {{"id", 1}, {"count", 40000}}},
        {"ints", {1, -2, 4294967296LL}},
        {"bools", {true, false, true}},
        {"strs", {"", "a", "bc"}},
        {"bins", {{{"$hex", "fe"}}, ""}},
        {"dbls", {1.5, -0.0, 1e300}},
        {"decs", {1.5, -2.25, 0.001}},
        {"items", {{{"id", 1}}, json::object(), {{"count", 2}}}},
        {"byId", {{{"id", 7}, {"count", 1}}, {{"id", 3}}}},
        {"pairs", {{{"k", "x"}, {"v", 1}}}},
        {"empty", json::object()},
        {"self", {{"i", 1}, {"self", {{"s", "deep"}}}}},
    };
    const SpObject obj = test::FromJson(*Type("All"), value);
    std::unique_ptr<SpStream> encoded = Codec().Encode(Type("All"), obj);
    ASSERT_TRUE(encoded);
    std::optional<SpObject> decoded = Codec().Decode(Type("All"), *encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(encoded->Position(), encoded->Tail());
    EXPECT_EQ(test::ToJson(*decoded), value) << test::Dump(test::ToJson(*decoded));
    // Negative zero equals zero in the JSON comparison above, so its sign needs a check of its
    // own.
    EXPECT_TRUE(std::signbit((*decoded)["dbls"]->AsArray()->at(1).AsDouble()));
    // JSON shows valid UTF-8 bytes and strings alike, so the kinds that the schema gave the
    // decoded values are checked on the objects.
    EXPECT_TRUE((*decoded)["bin"]->IsBytes());
    EXPECT_TRUE((*decoded)["s"]->IsString());
    EXPECT_TRUE((*decoded)["dec"]->IsDouble());
    EXPECT_TRUE((*decoded)["empty"]->IsTable());
    // The source was an object built from JSON and this one is a decoded record; both must encode
    // to the same bytes.
    EXPECT_EQ(EncodeHex("All", *decoded), test::StreamHex(*encoded));
}

TEST_F(SpCodecTest, IntegersGoInlineOrTakeFourOrEightBytes)
{
    // An inline slot holds (value + 1) * 2 in 16 bits. 32766 gives 65534, which is feff in
    // little-endian order; 32767 would give 65536 and so moves to a data entry. Negative values go
    // there as well, with four bytes while they fit in 32 bits and eight beyond that.
    const struct
    {
        std::int64_t value;
        const char* hex;
        ArgType decoded;
    } cases[] = {
        {0, "01000200", ArgType::Int},
        {32766, "0100feff", ArgType::Int},
        {32767, "0100 0000 04000000 ff7f0000", ArgType::Int},
        {-1, "0100 0000 04000000 ffffffff", ArgType::Int},
        {INT32_MAX, "0100 0000 04000000 ffffff7f", ArgType::Int},
        {INT32_MIN, "0100 0000 04000000 00000080", ArgType::Int},
        {2147483648LL, "0100 0000 08000000 0000008000000000", ArgType::Long},
        {-2147483649LL, "0100 0000 08000000 ffffff7fffffffff", ArgType::Long},
        {INT64_MAX, "0100 0000 08000000 ffffffffffffff7f", ArgType::Long},
        {INT64_MIN, "0100 0000 08000000 0000000000000080", ArgType::Long},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EncodeHex("One", SpObject(ArgType::Table, {"v", c.value})), test::Compact(c.hex));
        std::optional<SpObject> decoded = DecodeHex("One", c.hex);
        ASSERT_TRUE(decoded);
        // The width on the wire shows in the decoded kind: the four-byte cases come back as Int
        // and the eight-byte ones as Long. AsLong reads either.
        EXPECT_EQ((*decoded)["v"]->Type(), c.decoded);
        EXPECT_EQ((*decoded)["v"]->AsLong(), c.value);
    }
}

TEST_F(SpCodecTest, SkippedTagsTakeOneSlotPerGap)
{
    // The skip counts from the tag after the last one written. With z alone, 018f is 399 and skips
    // 200 tags from 0. After a at tag 0, 018d is 397 and skips 199 tags from 1; both land on 200.
    const std::pair<SpObject, std::string> cases[] = {
        {SpObject(ArgType::Table, {"z", 7}), "0200 8f01 1000"},
        {SpObject(ArgType::Table, {"e", "x", "k", true}), "0400 0900 0000 0700 0400 01000000 78"},
        {SpObject(ArgType::Table, {"a", 1, "z", 2}), "0300 0400 8d01 0600"},
        {SpObject(ArgType::Table), "0000"},
    };
    for (const auto& [obj, hex] : cases)
    {
        SCOPED_TRACE(hex);
        EXPECT_EQ(EncodeHex("Sparse", obj), test::Compact(hex));
        std::optional<SpObject> decoded = DecodeHex("Sparse", hex);
        ASSERT_TRUE(decoded);
        // A decoded record keeps null entries for absent fields; ToJson drops them, so the two
        // sides compare equal.
        EXPECT_EQ(test::ToJson(*decoded), test::ToJson(obj));
    }
}

TEST_F(SpCodecTest, DoublesIntoIntegersTruncateTowardZero)
{
    // 1.7 becomes 1, stored inline as (1 + 1) * 2 = 4. In the next line -1.7 becomes -1 and not
    // -2, and being negative it takes a data entry.
    EXPECT_EQ(EncodeHex("One", SpObject(ArgType::Table, {"v", 1.7})), "01000400");
    EXPECT_EQ(EncodeHex("One", SpObject(ArgType::Table, {"v", -1.7})), test::Compact("0100 0000 04000000 ffffffff"));
    test::LogCapture log;
    // NaN has no integer value, and 1e19 lies above the 64-bit maximum of about 9.22e18. Both must
    // be refused before any conversion, since casting such a double to an integer is undefined in
    // C++.
    EXPECT_EQ(EncodeHex("One", SpObject(ArgType::Table, {"v", std::nan("")})), "failed");
    EXPECT_EQ(EncodeHex("One", SpObject(ArgType::Table, {"v", 1e19})), "failed");
    EXPECT_TRUE(log.Contains("SpCodec:Encode Error: One.v: expects integer, got a double out of range"));
}

TEST_F(SpCodecTest, DecimalsRoundHalfAwayFromZero)
{
    // A field of type integer(n) stores the value times 10 to the power n, as an integer. For v,
    // -1.25 * 10 is -12.5, which rounds away from zero to -13 and reads back as -1.3. Integers are
    // scaled too, so 3 in c is stored as 300.
    const struct
    {
        const char* field;
        SpObject value;
        std::int64_t stored;
        double decoded;
    } cases[] = {
        {"v", -1.25, -13, -1.3},
        {"w", 1.0005, 1001, 1.001},
        {"z", 2.5, 3, 3.0},
        {"z", -0.5, -1, -1.0},
        {"c", 1.82, 182, 1.82},
        {"c", 3, 300, 3.0},
        {"c", std::int64_t{-7}, -700, -7.0},
        // The product is taken in double precision: 1.005 * 100 is 100.49999999999999.
        {"c", 1.005, 100, 1.0},
        {"w", 2.0005, 2001, 2.001},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.stored));
        std::unique_ptr<SpStream> encoded = Codec().Encode(Type("Dec"), SpObject(ArgType::Table, {c.field, c.value}));
        ASSERT_TRUE(encoded);
        // The same tags read as plain integers show the stored value.
        std::optional<SpObject> stored = Codec().Decode(Type("DecStored"), encoded->Remaining());
        ASSERT_TRUE(stored);
        EXPECT_EQ(SpObject::AsLong(&*stored, c.field, 0, false), c.stored);
        // The decoding above read the bytes from Remaining(), which left the stream's position
        // alone, so this one still starts at the record.
        std::optional<SpObject> decoded = Codec().Decode(Type("Dec"), *encoded);
        ASSERT_TRUE(decoded);
        ASSERT_NE((*decoded)[c.field], nullptr);
        // The field's declared type decides the kind: even a whole result such as 3.0, or one from
        // integer(0), comes back as a double.
        EXPECT_TRUE((*decoded)[c.field]->IsDouble());
        EXPECT_DOUBLE_EQ((*decoded)[c.field]->AsDouble(), c.decoded);
    }
}

TEST_F(SpCodecTest, IntegerArraysShareOneWidth)
{
    SpObject obj(ArgType::Table, {"a", SpObject(ArgType::Array, {-1, 2147483648LL})});
    // The first byte of the payload is the width of all its elements. 2147483648 needs eight
    // bytes, so -1 is widened with it, and the length is 1 + 2 * 8 = 17, or 11 in hex.
    EXPECT_EQ(EncodeHex("M", obj), test::Compact("0200 0300 0000 11000000 08 ffffffffffffffff 0000008000000000"));
    std::optional<SpObject> decoded = DecodeHex("M", "0200 0300 0000 09000000 04 feffffff 05000000");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(test::ToJson(*decoded), (json{{"a", {-2, 5}}}));
    // A lone size byte is an empty array, as is an empty payload.
    EXPECT_EQ(test::ToJson(*DecodeHex("M", "0200 0300 0000 01000000 04")), (json{{"a", json::array()}}));
    EXPECT_EQ(test::ToJson(*DecodeHex("M", "0200 0300 0000 00000000")), (json{{"a", json::array()}}));
}

TEST_F(SpCodecTest, DecodedRecordsShareTheirTypesKeyArray)
{
    const std::string hex = EncodeHex("V2", SpObject(ArgType::Table, {"a", 1}));
    std::optional<SpObject> first = DecodeHex("V2", hex);
    std::optional<SpObject> second = DecodeHex("V2", hex);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->AsSpDict(), nullptr);
    EXPECT_EQ(first->AsSpDict()->keys, second->AsSpDict()->keys);
    EXPECT_EQ(first->AsSpDict()->keys, Type("V2")->FiledsNames());
    // The dictionary has an entry for each of the three fields of V2, although a alone was in the
    // data. Count is therefore the number of fields in the type, and an absent one is found by its
    // null.
    EXPECT_EQ(first->Count(), 3);
    EXPECT_EQ((*first)["b"], nullptr);
    EXPECT_EQ(test::ToJson(*first), (json{{"a", 1}}));
}

TEST_F(SpCodecTest, FixedKeyTablesOfOtherShapesAreReadByName)
{
    // Here a sits at index 2 and c at index 0, the reverse of what V1 would suggest. If the codec
    // read this table by position, it would take the text in c for the integer a and fail.
    SpObject dict = SpObject::CreateWithKeys(SpDict::SharedKeys({"c", "extra", "a"}));
    dict.Insert("a", 5);
    dict.Insert("c", "not read: V1 has no c");
    EXPECT_EQ(EncodeHex("V1", dict), EncodeHex("V1", SpObject(ArgType::Table, {"a", 5})));
}

// String-keyed tables are matched to the fields by name; the type's own key array is read by
// index. Both must find the same values, also for names that share their first seven bytes.
TEST_F(SpCodecTest, StringKeyedTablesFindTheirFieldsByName)
{
    // The lists mix names that match fields with near misses: positionY and positionXX share a
    // long prefix with real fields but match none, and neither do the empty name, q and posit.
    // Matching on a prefix alone would pick up a wrong value.
    const std::vector<std::vector<std::pair<std::string, int>>> cases = {
        {{"position", 1}, {"positionX", 2}, {"position_y", 3}, {"p", 4}, {"pos", 5}, {"positio", 6}},
        {{"positionX", 2}, {"pos", 5}},
        {{"position_y", 3}, {"positionY", 9}, {"positio", 6}, {"", 7}, {"q", 8}},
        {{"positionXX", 1}, {"posit", 2}, {"p", 4}},
        {},
    };
    const SpType* type = Type("Names");
    for (const auto& entries : cases)
    {
        SpObject table(ArgType::Table);
        SpObject record = SpObject::CreateWithKeys(type->FiledsNames());
        for (const auto& [key, value] : entries)
        {
            const SpField* f = type->GetFieldByName(key);
            // position_y is the one string field, so its number is turned into text; the encoder
            // would refuse an integer there. Names without a field keep the integer.
            const SpObject v = f && f->Type->Kind() == SpTypeKind::String ? SpObject(std::to_string(value)) : value;
            table.Insert(key, v);
            record.Insert(key, v);
        }
        EXPECT_EQ(EncodeHex("Names", table), EncodeHex("Names", record)) << test::ToJson(table).dump();
    }
}

TEST_F(SpCodecTest, UnknownTagsAndTrailingBytesAreSkipped)
{
    // V1 knows tag 0 alone. The decoder must still step over the data entries of b and c, or it
    // could not tell where the record ends.
    const std::string v2 = EncodeHex("V2", SpObject(ArgType::Table, {"a", 1, "b", "new", "c", 100000}));
    SpStream stream(FromHex(v2 + "deadbeef"));
    std::optional<SpObject> old = Codec().Decode(Type("V1"), stream);
    ASSERT_TRUE(old);
    EXPECT_EQ(test::ToJson(*old), (json{{"a", 1}}));
    // Two hex digits make a byte, so the position must be exactly the length of the V2 record,
    // with the four extra bytes left unread.
    EXPECT_EQ(static_cast<std::size_t>(stream.Position()) * 2, v2.size());
    // An inline 7 reads as true; a 4-byte payload may carry a small integer.
    EXPECT_EQ(test::ToJson(*DecodeHex("M", "0200 0b00 1000")), (json{{"b", true}}));
    // The encoder would write 5 inline as 0c00; the decoder accepts the longer form as well.
    EXPECT_EQ(test::ToJson(*DecodeHex("M", "0100 0000 04000000 05000000")), (json{{"n", 5}}));
}

TEST_F(SpCodecTest, MalformedDataFailsWithALoggedError)
{
    // Each entry breaks one rule of the layout, and its error names the type, or the type and
    // field, where decoding stopped. A nested record is limited to its own payload: in the case
    // for tag 4 the entry holds one byte, hence "1 left".
    const std::pair<std::string, const char*> cases[] = {
        {"", "M: a record needs at least 2 bytes, 0 left"},
        {"01", "M: a record needs at least 2 bytes, 1 left"},
        {"02000000", "M: the header of 2 slots runs past the end (4 bytes)"},
        {"0100000002", "M.n: a data entry runs past the end (tag 0)"},
        {"01000000050000004142", "M.n: a data entry of 5 bytes runs past the end (2 left)"},
        {"020001000200", "M.s: an inline value for a field that holds no integer or boolean"},
        {"0100000003000000010203", "M.n: an integer of 3 bytes"},
        {"020003000000 06000000 050102030405", "M.a: an array element size of 5"},
        {"020003000000 06000000 040102030405", "M.a: 5 bytes are no whole number of 4-byte elements"},
        {"020005000000 04000000 00000000", "M.d: a double of 4 bytes"},
        {"020007000000 01000000 00", "M: a record needs at least 2 bytes, 1 left"},
        {"020009000000 06000000 050000004142", "M.l: an array element of 5 bytes runs past the end (2 left)"},
        {"020009000000 03000000 010000", "M.l: an array element runs past the end"},
        {"02000d000000 05000000 0400000000", "M.da: an array element size of 4"},
        {NestedHex(SpCodec::MAX_DEPTH + 1), "M: The table is too deep"},
    };
    for (const auto& [hex, error] : cases)
    {
        // Cut short because the hex of the deep chain is very long.
        SCOPED_TRACE(hex.substr(0, 40));
        test::LogCapture log;
        SpStream stream(FromHex(hex));
        EXPECT_FALSE(Codec().Decode(Type("M"), stream));
        // A failed decoding puts the position back, even when it had already read slots or nested
        // records.
        EXPECT_EQ(stream.Position(), 0);
        // Exactly one entry, so the error is logged once however deep it occurred.
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_TRUE(log.Contains(std::string("SpCodec:Decode Error: ") + error)) << log.entries()[0].condition;
    }
    EXPECT_TRUE(DecodeHex("M", NestedHex(SpCodec::MAX_DEPTH)));
}

TEST_F(SpCodecTest, OneDecodingCreatesAtMostMaxSizeValues)
{
    // A record of type M with only its boolean array bs (tag 8) holding count elements.
    auto booleans = [](std::uint32_t count)
    {
        // The slot 0f is 15 and skips 8 tags, which leads to bs; the 0 after it sends the array to
        // a data entry of count bytes.
        std::vector<std::uint8_t> bytes = {2, 0, 0x0f, 0, 0, 0};
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<std::uint8_t>(count >> (8 * k)));
        bytes.resize(bytes.size() + count, 1);
        return bytes;
    };
    test::LogCapture log;
    // The elements alone come to exactly the limit, so the values that hold them push the total
    // over it. The second decoding leaves 100 spare for those.
    EXPECT_FALSE(Codec().Decode(Type("M"), booleans(SpCodec::MAX_SIZE)));
    EXPECT_TRUE(log.Contains("SpCodec:Decode Error: the data holds more than 1000000 values"));
    std::optional<SpObject> decoded = Codec().Decode(Type("M"), booleans(SpCodec::MAX_SIZE - 100));
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)["bs"]->Count(), SpCodec::MAX_SIZE - 100);
}

TEST_F(SpCodecTest, ObjectsThatDoNotFitTheTypeFailAndWriteNothing)
{
    const struct
    {
        SpObject obj;
        const char* error;
    } cases[] = {
        {SpObject(ArgType::Table, {"n", "text"}), "M.n: expects integer, got String"},
        {SpObject(ArgType::Table, {"s", 5}), "M.s: expects string, got Int"},
        {SpObject(ArgType::Table, {"b", 1}), "M.b: expects boolean, got Int"},
        {SpObject(ArgType::Table, {"d", "x"}), "M.d: expects double, got String"},
        {SpObject(ArgType::Table, {"r", 5}), "M: expects a table, got Int"},
        {SpObject(ArgType::Table, {"a", 5}), "M.a: expects an array, got Int"},
        {SpObject(ArgType::Table, {"a", SpObject(ArgType::Array, {1, SpObject()})}), "M.a: element 1 is null"},
        {SpObject(ArgType::Table, {"bs", SpObject(ArgType::Array, {1})}), "M.bs: expects boolean elements, got Int"},
        {SpObject(7), "M: expects a table, got Int"},
        {Nested(SpCodec::MAX_DEPTH + 1), "M: The table is too deep"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        // The stream already holds three bytes and stands behind them, so a failure that rewound
        // to 0 or left partial output would show in the position or the tail.
        SpStream stream(std::vector<std::uint8_t>{'a', 'b', 'c'});
        stream.SetPosition(3);
        test::LogCapture log;
        EXPECT_FALSE(Codec().Encode(Type("M"), c.obj, stream));
        EXPECT_EQ(stream.Position(), 3);
        EXPECT_EQ(stream.Tail(), 3);
        EXPECT_TRUE(log.Contains(std::string("SpCodec:Encode Error: ") + c.error))
            << (log.entries().empty() ? "nothing logged" : log.entries()[0].condition);
    }
    test::LogCapture log;
    EXPECT_EQ(Codec().Encode(nullptr, SpObject(ArgType::Table)), nullptr);
    EXPECT_TRUE(log.Contains("SpCodec:Encode Error: the type is null"));
    EXPECT_TRUE(Codec().Encode(Type("M"), Nested(SpCodec::MAX_DEPTH)));
}

TEST_F(SpCodecTest, EncodingsBeyondMaxSizeFail)
{
    // A Blob record takes 8 bytes besides its data.
    auto blob = [](std::size_t size) { return SpObject(ArgType::Table, {"data", SpBytes(size, 0x5a)}); };
    // The 8 bytes are the slot count (2), one slot (2) and the length of the data (4). This
    // encoding is exactly MAX_SIZE long and passes; a single byte more fails below.
    std::unique_ptr<SpStream> fits = Codec().Encode(Type("Blob"), blob(SpCodec::MAX_SIZE - 8));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->Length(), SpCodec::MAX_SIZE);
    test::LogCapture log;
    EXPECT_EQ(Codec().Encode(Type("Blob"), blob(SpCodec::MAX_SIZE - 7)), nullptr);
    EXPECT_TRUE(log.Contains("SpCodec:Encode Error: the encoding needs more than MAX_SIZE (1000000 bytes)"));
}

TEST_F(SpCodecTest, EncodesAtTheStreamsPositionAndDecodesFromIt)
{
    SpStream stream(std::vector<std::uint8_t>{'a', 'b', 'c'});
    stream.SetPosition(3);
    // Encoding into a given stream leaves the position after the new record, so the next call
    // appends. The field c = 3 becomes a skip of two tags (0300) and (3 + 1) * 2 = 8.
    ASSERT_TRUE(Codec().Encode(Type("V2"), SpObject(ArgType::Table, {"c", 3}), stream));
    ASSERT_TRUE(Codec().Encode(Type("V1"), SpObject(ArgType::Table, {"a", 4}), stream));
    EXPECT_EQ(test::StreamHex(stream), test::Compact("616263 0200 0300 0800 0100 0a00"));
    // Each decoding stops right after its record, so the two can be read back to back from here.
    stream.SetPosition(3);
    EXPECT_EQ(test::ToJson(*Codec().Decode(Type("V2"), stream)), (json{{"c", 3}}));
    EXPECT_EQ(test::ToJson(*Codec().Decode(Type("V1"), stream)), (json{{"a", 4}}));
    EXPECT_EQ(stream.Position(), stream.Tail());

    std::unique_ptr<SpStream> fresh = Codec().Encode(Type("V1"), SpObject(ArgType::Table));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Capacity(), SpStream::DEFAULT_SIZE);
    // Unlike a stream passed in by the caller, a stream made by Encode comes back standing at its
    // start, ready to be read.
    EXPECT_EQ(fresh->Position(), 0);
    EXPECT_EQ(test::StreamHex(*fresh), "0000");
}

TEST(SpCodec, IncompleteTypesResolveWhenTheCodecNeedsThem)
{
    SpTypeManager manager;
    auto a = std::make_unique<SpType>("A");
    auto b = std::make_unique<SpType>("B");
    // The fields carry just the name of their type, and no type object is linked yet. The raw
    // pointers are used here while a and b still own the types; ownership moves to the manager
    // below.
    for (auto [type, name, typeName] : {std::tuple{a.get(), "b", "B"}, std::tuple{b.get(), "c", "C"}})
    {
        auto f = std::make_unique<SpField>();
        f->Name = name;
        f->TypeName = typeName;
        type->AddField(std::move(f));
    }
    // B is registered before A and its own field type C is absent, so A can be looked up while the
    // chain behind it is still incomplete.
    manager.OnNewType(std::move(b));
    manager.OnNewType(std::move(a));
    SpType* typeA = manager.GetType("A");
    ASSERT_NE(typeA, nullptr);
    const SpObject obj(ArgType::Table, {"b", SpObject(ArgType::Table, {"c", SpObject(ArgType::Table)})});
    {
        test::LogCapture log;
        EXPECT_EQ(manager.Codec().Encode(typeA, obj), nullptr);
        EXPECT_TRUE(log.Contains("SpCodec:Encode Error: B: the type is incomplete"));
    }
    // Adding C is enough: the same manager and the same typeA pointer now encode, so the earlier
    // failure must not be remembered.
    manager.OnNewType(std::make_unique<SpType>("C"));
    std::unique_ptr<SpStream> encoded = manager.Codec().Encode(typeA, obj);
    ASSERT_TRUE(encoded);
    // The inner record for B takes 2 + 2 + 4 + 2 = 10 bytes, which is the outer length 0a; its own
    // data entry is the empty record for C.
    EXPECT_EQ(test::StreamHex(*encoded), test::Compact("0100 0000 0a000000 0100 0000 02000000 0000"));
}
} // namespace hk

namespace hk
{
TEST(SpCodec, ThreadsMayShareOneSchema)
{
    // Fresh types: their layouts and the forward reference are worked out by whichever thread
    // comes first.
    auto manager = SpTypeManager::Import(".A { b 0 : B  n 1 : integer }\n.B { s 0 : string }");
    ASSERT_NE(manager, nullptr);
    const SpObject obj(ArgType::Table, {"b", SpObject(ArgType::Table, {"s", "x"}), "n", 7});
    // Sized before the threads start and not resized afterwards, so each thread can write its own
    // element without a lock.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    SpType* a = manager->GetType("A");
                    std::unique_ptr<SpStream> encoded = manager->Codec().Encode(a, obj);
                    std::optional<SpObject> decoded = encoded ? manager->Codec().Decode(a, *encoded) : std::nullopt;
                    results[t] = decoded ? test::Dump(test::ToJson(*decoded)) : "failed";
                }
            });
    // Joining comes before the results are read; it also keeps manager, obj and results alive for
    // as long as the threads refer to them.
    for (auto& thread : threads)
        thread.join();
    for (const std::string& result : results)
        EXPECT_EQ(result, R"({"b":{"s":"x"},"n":7})");
}
} // namespace hk
