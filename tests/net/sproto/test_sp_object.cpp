/*
 * Pins down how SpObject, the variant value behind sproto records, is built, changed, read and
 * cloned, together with its two table forms, SpTable and SpDict. Values go in through
 * constructors, Insert, Append or SetValue and come back out through indexers, conversions and the
 * static typed getters. An SpTable takes new keys freely, while an SpDict is bound to the key
 * array it was created with. The last test decodes a record through SpTypeManager and reads it
 * after the manager has been destroyed.
 */
#include "SprotoTestUtil.h"
#include "net/sproto/SpObject.h"
#include "net/sproto/SpTypeManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
SpKeysPtr Keys(std::initializer_list<std::string> names)
{
    return SpDict::SharedKeys(names);
}
} // namespace

TEST(SpObject, KindNumbersAreFixed)
{
    // The kinds are compared as plain integers, so inserting or reordering an enumerator fails
    // here even though code that uses the names would still compile.
    const std::pair<ArgType, int> kinds[] = {{ArgType::Table, 0},  {ArgType::Array, 1}, {ArgType::Boolean, 2},
                                             {ArgType::String, 3}, {ArgType::Int, 4},   {ArgType::Long, 5},
                                             {ArgType::Bytes, 6},  {ArgType::Null, 7},  {ArgType::Double, 8}};
    for (const auto& [kind, number] : kinds)
        EXPECT_EQ(static_cast<int>(kind), number) << ArgTypeName(kind);
}

TEST(SpObject, OneValueChoosesItsKindByType)
{
    // Width decides between Int and Long: int16_t widens to Int, while uint32_t becomes Long
    // because values above 2147483647 do not fit a signed 32-bit int. The literal "text" must
    // reach String, although a pointer could also convert to bool.
    const std::pair<SpObject, ArgType> cases[] = {
        {SpObject(), ArgType::Null},
        {SpObject(true), ArgType::Boolean},
        {SpObject(5), ArgType::Int},
        {SpObject(std::int16_t{5}), ArgType::Int},
        {SpObject(std::int64_t{5}), ArgType::Long},
        {SpObject(std::uint32_t{5}), ArgType::Long},
        {SpObject(1.5), ArgType::Double},
        {SpObject("text"), ArgType::String},
        {SpObject(std::string("text")), ArgType::String},
        {SpObject(SpBytes{1, 2}), ArgType::Bytes},
        {SpObject(SpArray{}), ArgType::Array},
        {SpObject(SpTable{}), ArgType::Table},
    };
    for (const auto& [obj, kind] : cases)
        EXPECT_EQ(obj.Type(), kind) << ArgTypeName(kind);
}

TEST(SpObject, KindAndArgumentsBuildTablesArraysAndScalars)
{
    // Table arguments are read in pairs, key then value, whereas Array arguments are taken one by
    // one.
    const SpObject table(ArgType::Table, {"a", 1, "b", SpObject(ArgType::Array, {1, "two"})});
    EXPECT_EQ(test::ToJson(table), (nlohmann::json{{"a", 1}, {"b", {1, "two"}}}));
    // A scalar kind converts its argument to itself: the int 5 is stored as a Long, and 42 becomes
    // the text "42" further down.
    EXPECT_EQ(SpObject(ArgType::Long, {5}).Type(), ArgType::Long);
    EXPECT_EQ(SpObject(ArgType::Long, {5}).AsLong(), 5);
    EXPECT_EQ(SpObject(ArgType::String, {42}).AsString(), "42");
    EXPECT_EQ(SpObject(ArgType::Bytes, {"hi"}).AsBytes(), (SpBytes{'h', 'i'}));
    EXPECT_EQ(SpObject(ArgType::Double, {2}).AsDouble(), 2.0);
    EXPECT_TRUE(SpObject(ArgType::Table).IsTable());
    EXPECT_EQ(SpObject(ArgType::Array).Count(), 0);
    // The Null kind ignores its argument, so the 1 is lost.
    EXPECT_TRUE(SpObject(ArgType::Null, {1}).IsNull());
}

TEST(SpObject, InsertAppendAndIndexers)
{
    // Insert on a scalar discards the 7 and turns the object into a table. Append does the same to
    // the string below, making it an array.
    SpObject obj(7);
    obj.Insert("x", 1);
    ASSERT_TRUE(obj.IsTable());
    obj.Insert("x", 2);
    obj.Insert("gone", SpObject());
    // The null under "gone" is stored and counted, giving 2 with "x", yet the indexer returns
    // nullptr for it just as for a key that was not inserted. A null result therefore does not
    // prove that the key is absent.
    EXPECT_EQ(obj.Count(), 2);
    ASSERT_NE(obj["x"], nullptr);
    EXPECT_EQ(obj["x"]->AsInt(), 2);
    EXPECT_EQ(obj["gone"], nullptr);
    EXPECT_EQ(obj["missing"], nullptr);
    EXPECT_EQ(obj[0], nullptr);

    SpObject list("text");
    list.Append(1);
    list.Append(SpObject());
    list.Append("z");
    ASSERT_TRUE(list.IsArray());
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->AsInt(), 1);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(list[2]->AsString(), "z");
    // Positions past the end, negative positions and a string key on an array give nullptr instead
    // of throwing.
    EXPECT_EQ(list[3], nullptr);
    EXPECT_EQ(list[-1], nullptr);
    EXPECT_EQ(list["x"], nullptr);

    // The argument reserves capacity and adds no elements, so the count starts at 0.
    SpObject reserved = SpObject::CreateArrayWithCount(16);
    EXPECT_EQ(reserved.Count(), 0);
    EXPECT_GE(reserved.AsArray()->capacity(), 16u);
}

TEST(SpTable, KeepsItsKeysInByteOrder)
{
    SpTable table;
    // Order is by byte value, not alphabetical: 'B' (0x42) sorts before 'a' (0x61), and "b" comes
    // before "ba" because a prefix sorts first.
    for (const char* key : {"m", "b", "z", "a", "ba", "B"})
        EXPECT_TRUE(table.emplace(key, SpObject(std::string(key))));
    // emplace refuses a key that exists and leaves its value alone, so "b" still reads "b" below.
    // insert_or_assign replaces the value, as "z" shows, or adds the key, as "c" does.
    EXPECT_FALSE(table.emplace("b", 1));
    EXPECT_EQ(table.insert_or_assign("z", 2).AsInt(), 2);
    EXPECT_EQ(table.insert_or_assign("c", 3).AsInt(), 3);
    std::vector<std::string> keys;
    for (const auto& [key, value] : table)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "ba", "c", "m", "z"}));
    EXPECT_EQ(table.find("b")->second.AsString(), "b");
    EXPECT_EQ(table.find("z")->second.AsInt(), 2);
    EXPECT_EQ(table.find("bb"), table.end());
    EXPECT_EQ(table.size(), 7U);

    // Built from entries in any order: sorted once, the last of equal keys kept.
    std::vector<SpTable::value_type> entries;
    for (const auto& [key, value] : std::vector<std::pair<std::string, int>>{{"b", 1}, {"a", 2}, {"b", 3}, {"c", 4}})
        entries.emplace_back(key, value);
    const SpTable built(std::move(entries));
    std::vector<std::pair<std::string, int>> seen;
    for (const auto& [key, value] : built)
        seen.emplace_back(key, value.AsInt());
    // Both entries for "b" sort together and the later one wins, so 3 survives and 1 is dropped.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"a", 2}, {"b", 3}, {"c", 4}}));
    EXPECT_EQ(SpObject(SpTable(built))["b"]->AsInt(), 3);
}

TEST(SpObject, FixedKeyTablesTakeOnlyTheirKeys)
{
    const SpKeysPtr keys = Keys({"id", "name"});
    SpObject dict = SpObject::CreateWithKeys(keys);
    ASSERT_NE(dict.AsSpDict(), nullptr);
    // The two table forms are distinct to the accessors: an object made with fixed keys answers
    // AsSpDict and gives nullptr from AsTable.
    EXPECT_EQ(dict.AsTable(), nullptr);
    EXPECT_EQ(dict.AsSpDict()->keys, keys);
    EXPECT_EQ(dict["id"], nullptr);
    dict.Insert("id", 3);
    // Inserting a key outside the fixed array is dropped without an exception, so a misspelt name
    // shows only when it is read back.
    dict.Insert("other", 4);
    EXPECT_EQ(dict["id"]->AsInt(), 3);
    EXPECT_EQ(dict["other"], nullptr);
    // The count is 2, the number of fixed keys, although only "id" holds a value. The JSON form
    // leaves the unset "name" out.
    EXPECT_EQ(dict.Count(), 2);
    EXPECT_EQ(test::ToJson(dict), (nlohmann::json{{"id", 3}}));
}

TEST(SpObject, DeepCloneCopiesContainersAndKeepsKeyArrays)
{
    SpObject source(ArgType::Table, {"list", SpObject(ArgType::Array, {1, 2}), "raw", SpBytes{1}});
    SpObject copy = source.DeepClone();
    // Appending to the copy must leave the source list at 2 elements. A shallow copy would show 3
    // in both.
    copy["list"]->Append(3);
    EXPECT_EQ(source["list"]->Count(), 2);
    // Different data addresses prove that the byte buffer was duplicated and is not shared.
    EXPECT_NE(copy["raw"]->AsBytes().data(), source["raw"]->AsBytes().data());
    EXPECT_EQ(copy["raw"]->AsBytes(), source["raw"]->AsBytes());
    EXPECT_EQ(copy["list"]->Count(), 3);
    EXPECT_EQ(copy.Type(), ArgType::Table);

    SpObject dict = SpObject::CreateWithKeys(Keys({"a"}));
    dict.Insert("a", SpObject(ArgType::Array, {1}));
    SpObject dictCopy = dict.DeepClone();
    dictCopy["a"]->Append(2);
    // Only the values are copied; both dicts refer to the same key array, so the comparison is of
    // identity, not of content.
    EXPECT_EQ(dictCopy.AsSpDict()->keys, dict.AsSpDict()->keys);
    EXPECT_EQ(dict["a"]->Count(), 1);
}

TEST(SpObject, ValueAndSetValueExchangeTheHeldValue)
{
    SpObject obj;
    // SetValue replaces the kind along with the value, so one object goes from Null to Long, then
    // Array, and back to Null through monostate.
    obj.SetValue(std::int64_t{9});
    EXPECT_EQ(obj.Type(), ArgType::Long);
    EXPECT_EQ(std::get<std::int64_t>(obj.Value()), 9);
    obj.SetValue(SpArray{SpObject("a")});
    EXPECT_EQ(std::get<SpArray>(obj.Value()).at(0).AsString(), "a");
    obj.SetValue(std::monostate());
    EXPECT_TRUE(obj.IsNull());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(obj.Value()));
}

TEST(SpObject, NumbersConvertBetweenKinds)
{
    // 2^40 does not fit an int and reads as 0, whereas 1e30 read as a long clamps to INT64_MAX.
    // Out-of-range results thus depend on the source and target kinds.
    EXPECT_EQ(SpObject(std::int64_t{1} << 40).AsInt(), 0);
    EXPECT_EQ(SpObject(7).AsLong(), 7);
    EXPECT_EQ(SpObject(1e30).AsLong(), INT64_MAX);
    EXPECT_EQ(SpObject(-2.7).AsInt(), -2);
    EXPECT_TRUE(SpObject(2).AsBoolean());
    EXPECT_EQ(SpObject(true).AsInt(), 1);
    // The member conversions neither parse text nor format numbers: "12" reads as 0, and 5 reads
    // as an empty string. The static AsString below does format a number, giving "12" for the long
    // 12.
    EXPECT_EQ(SpObject("12").AsInt(), 0);
    EXPECT_EQ(SpObject(5).AsString(), "");
}

TEST(SpObject, TypedGettersReturnTheValueOrTheDefault)
{
    // Several values are stored in a kind other than the one they are read as: "lvl" is a Long
    // read as an int, and "name" is bytes read as a string.
    const SpObject obj(ArgType::Table, {"lvl", std::int64_t{12}, "name", SpBytes{'b', 'o'}, "ok", true, "big",
                                        std::int64_t{1} << 40, "list", SpObject(ArgType::Array, {1}), "ratio", 0.5});
    test::LogCapture log;
    EXPECT_EQ(SpObject::AsInt(&obj, "lvl", -1, true), 12);
    EXPECT_EQ(SpObject::AsString(&obj, "name", "", true), "bo");
    EXPECT_EQ(SpObject::AsString(&obj, "lvl", "", true), "12");
    EXPECT_TRUE(SpObject::AsBoolean(&obj, "ok", false, true));
    EXPECT_EQ(SpObject::AsLong(&obj, "big", 0, true), std::int64_t{1} << 40);
    EXPECT_EQ(SpObject::AsDouble(&obj, "ratio", 0, true), 0.5);
    EXPECT_EQ(SpObject::AsArray(&obj, "list", true).size(), 1u);
    EXPECT_TRUE(log.entries().empty());

    // With the last argument false, a missing key yields the default and logs nothing. A null
    // object is accepted too and is treated as lacking the key.
    EXPECT_EQ(SpObject::AsInt(&obj, "missing", -1, false), -1);
    EXPECT_EQ(SpObject::AsString(nullptr, "missing", "def", false), "def");
    EXPECT_TRUE(SpObject::AsArray(&obj, "missing", false).empty());
    EXPECT_TRUE(log.entries().empty());
}

TEST(SpObject, TypedGettersLogAMissingKeyWhenAsked)
{
    const SpObject obj(ArgType::Table, {"other", 1});
    // Defaults such as -1, "x" and 9 differ from the empty value of their type, which shows that
    // the getter returns the caller's default and not a zero.
    const struct
    {
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {[&] { EXPECT_EQ(SpObject::AsInt(&obj, "lvl", -1, true), -1); }, "SpObject AsInt Error, key: lvl"},
        {[&] { EXPECT_EQ(SpObject::AsString(&obj, "name", "x", true), "x"); }, "SpObject AsString Error, key: name"},
        {[&] { EXPECT_TRUE(SpObject::AsBoolean(&obj, "ok", true, true)); }, "SpObject AsBoolean Error, key: ok"},
        {[&] { EXPECT_EQ(SpObject::AsLong(&obj, "uid", 9, true), 9); }, "SpObject AsLong Error, key: uid"},
        {[&] { EXPECT_TRUE(SpObject::AsArray(&obj, "items", true).empty()); }, "SpObject AsArray Error, key: items"},
    };
    for (const auto& c : cases)
    {
        // A fresh capture per case ties the single expected entry to this one call.
        test::LogCapture log;
        c.call();
        ASSERT_EQ(log.entries().size(), 1u) << c.text;
        EXPECT_EQ(log.entries()[0].condition, c.text);
        EXPECT_EQ(log.entries()[0].type, engine::LogType::Error);
    }
}
} // namespace hk

namespace hk
{
TEST(SpDict, EqualKeyListsShareOneArrayThatOutlivesItsTypes)
{
    const SpKeysPtr a = SpDict::SharedKeys({"id", "count"});
    EXPECT_EQ(a, SpDict::SharedKeys({"id", "count"}));
    EXPECT_NE(a, SpDict::SharedKeys({"count", "id"}));
    // Declared outside the block so that the record is still alive when the manager and its types
    // are destroyed at the block's end.
    std::optional<SpObject> record;
    {
        std::unique_ptr<SpTypeManager> manager = SpTypeManager::Import(".Item { id 0 : integer  count 1 : integer }");
        ASSERT_NE(manager, nullptr);
        SpType* item = manager->GetType("Item");
        EXPECT_EQ(item->FiledsNames(), a);
        // The first word says that two fields follow, and each inline value n is sent as (n + 1) *
        // 2: 4 gives id 1, and 6 gives count 2.
        const std::vector<std::uint8_t> bytes = {0x02, 0x00, 0x04, 0x00, 0x06, 0x00};
        record = manager->Codec().Decode(item, bytes);
    }
    ASSERT_TRUE(record.has_value());
    // The record still refers to the very array in a, which matches the one the destroyed type
    // handed out through FiledsNames.
    EXPECT_EQ(record->AsSpDict()->keys, a);
    EXPECT_EQ(SpObject::AsInt(&*record, "count", -1, false), 2);
}
} // namespace hk
