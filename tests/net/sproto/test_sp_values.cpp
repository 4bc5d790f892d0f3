// Decoded value trees: their storage, how long their parts live, and encoding tables by name.

#include "SprotoTestUtil.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpPool.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpTypeManager.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace hk
{
namespace
{
using nlohmann::json;

// Encodes one nested player value per test and checks what happens to trees decoded from it: parts
// moved out, a clone edited, trees destroyed on another thread. The fixture keeps the encoded
// bytes and a JSON picture of the source value, so a test can decode as often as it likes and
// compare with one expectation. Two tests do without the fixture: one on block reuse in the pool,
// one on matching table keys to schema fields.
const char* PLAYER = R"(
.Item { id 0 : integer  count 1 : integer }
.Player { level 0 : integer  name 1 : string  items 2 : *Item  tags 3 : *string }
)";

class SpValuesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mManager = SpTypeManager::Import(PLAYER);
        ASSERT_NE(mManager, nullptr);
        mPlayer = mManager->GetType("Player");
        ASSERT_NE(mPlayer, nullptr);
        SpObject items(ArgType::Array);
        // Ids run from 1001 to 1010 and counts from 3 to 30, so an element that is lost or swapped
        // changes the JSON.
        for (int i = 0; i < 10; ++i)
            items.Append(SpObject(ArgType::Table, {"id", 1001 + i, "count", 3 * (i + 1)}));
        const SpObject player(ArgType::Table, {"level", 57, "name", "a name longer than any short string", "items",
                                               items, "tags", SpObject(ArgType::Array, {"x", "y"})});
        std::unique_ptr<SpStream> stream = mManager->Codec().Encode(mPlayer, player);
        ASSERT_NE(stream, nullptr);
        // The stream dies with SetUp, so its first Length() bytes are copied out for later
        // decodes.
        mEncoded.assign(stream->Buffer().begin(), stream->Buffer().begin() + stream->Length());
        mJson = test::ToJson(player);
    }

    // Each call builds a new tree from mEncoded. A failed decode gives a default SpObject instead
    // of an error, which is why a caller checks IsTable() or compares the JSON.
    SpObject Decode()
    {
        std::optional<SpObject> decoded = mManager->Codec().Decode(mPlayer, mEncoded);
        return decoded ? std::move(*decoded) : SpObject();
    }

    std::unique_ptr<SpTypeManager> mManager;
    SpType* mPlayer = nullptr;
    std::vector<std::uint8_t> mEncoded;
    json mJson;
};
} // namespace

TEST(SpPool, AFreedBlockIsHandedOutAgainForTheSameSize)
{
    void* first = sppool::Allocate(100);
    sppool::Deallocate(first, 100);
    // Another size cannot take the kept block; a size of the same class takes it back.
    void* other = sppool::Allocate(200);
    EXPECT_NE(other, first);
    // 100 and 120 fall in one size class, 200 in another, so this request gets the first block
    // back.
    void* again = sppool::Allocate(120);
    EXPECT_EQ(again, first);
    // Given back under the size last asked for, 120, not the original 100.
    sppool::Deallocate(again, 120);
    sppool::Deallocate(other, 200);
}

TEST_F(SpValuesTest, ChildrenMovedOutOfADecodedTreeOutliveIt)
{
    SpObject root = Decode();
    ASSERT_TRUE(root.IsTable());
    SpObject items = std::move(*root["items"]);
    SpArray tags = std::move(*root["tags"]->AsArray());
    SpObject name = std::move(*root["name"]);
    // Destroys what is left of the tree before any check, so the parts must hold up without their
    // former root.
    root = SpObject();

    ASSERT_EQ(items.Count(), 10);
    EXPECT_EQ(test::ToJson(items), mJson["items"]);
    EXPECT_EQ(test::ToJson(SpObject(std::move(tags))), mJson["tags"]);
    EXPECT_EQ(name.AsString(), "a name longer than any short string");
    // The moved-out parts stay usable as values of their own.
    items.Append(SpObject(ArgType::Table, {"id", 1}));
    EXPECT_EQ(items.Count(), 11);
}

TEST_F(SpValuesTest, ACloneOfADecodedTreeIsIndependentOfIt)
{
    SpObject root = Decode();
    SpObject clone = root.DeepClone();
    (*clone["items"])[0]->Insert("count", 999);
    // The edits reach three depths of the clone: a field inside an element, the length of an
    // array, and the content of another array.
    clone["items"]->Append(SpObject(ArgType::Table, {"id", 7}));
    clone["tags"]->AsArray()->clear();
    EXPECT_EQ(test::ToJson(root), mJson);

    root = SpObject();
    // Ten decoded items plus the appended one.
    EXPECT_EQ(clone["items"]->Count(), 11);
    EXPECT_EQ(SpObject::AsInt((*clone["items"])[0], "count", -1, false), 999);
    // Element 1 was not edited and still has id 1001 + 1.
    EXPECT_EQ(SpObject::AsInt((*clone["items"])[1], "id", -1, false), 1002);
    EXPECT_EQ(clone["tags"]->Count(), 0);
}

TEST_F(SpValuesTest, DecodedTreesMayBeDestroyedOnAnotherThread)
{
    // One tree goes to a thread and dies there; another is made there and dies here, after
    // that thread has ended.
    SpObject mine = Decode();
    SpObject theirs;
    std::string seenThere;
    std::thread worker(
        [&, given = std::move(mine)]() mutable
        {
            seenThere = test::Dump(test::ToJson(given));
            given = SpObject();
            theirs = Decode();
        });
    // The join must come before seenThere and theirs are read: the worker writes both without a
    // lock.
    worker.join();
    EXPECT_EQ(seenThere, test::Dump(mJson));
    EXPECT_EQ(test::ToJson(theirs), mJson);
    // Decodes again after trees have been freed across threads, where storage handed out twice
    // could show as a wrong tree.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::ToJson(Decode()), mJson);
}

TEST(SpCodec, TableKeysMatchFieldNamesInEveryByte)
{
    // Names of every length up to ten; a key that differs from one in a single byte is not it.
    const std::vector<std::string> names = {"a",      "ab",      "abc",      "abcd",      "abcde",
                                            "abcdef", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghij"};
    std::string schema = ".Names {";
    for (std::size_t i = 0; i < names.size(); ++i)
        schema += " " + names[i] + " " + std::to_string(i) + " : integer";
    auto manager = SpTypeManager::Import(schema + " }");
    ASSERT_NE(manager, nullptr);
    SpType* type = manager->GetType("Names");
    auto encodeHex = [&](const SpObject& obj)
    {
        std::unique_ptr<SpStream> stream = manager->Codec().Encode(type, obj);
        return stream ? test::StreamHex(*stream) : "failed";
    };

    SpObject exact(ArgType::Table);
    for (std::size_t i = 0; i < names.size(); ++i)
        exact.Insert(names[i], static_cast<int>(i));
    std::optional<SpObject> decoded = manager->Codec().Decode(type, test::FromHex(encodeHex(exact)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(test::ToJson(*decoded), test::ToJson(exact));

    for (const std::string& name : names)
        for (std::size_t at = 0; at < name.size(); ++at)
        {
            // The names use only the letters a to j, so putting in an 'x' always gives a key
            // outside the schema.
            std::string near = name;
            near[at] = 'x';
            SCOPED_TRACE(near);
            // An unknown key is left out without failing the encode; what remains is a record with
            // a field count of zero.
            EXPECT_EQ(encodeHex(SpObject(ArgType::Table, {near, 1})), "0000");
        }
    // Two header entries follow the count: 5 is odd and skips (5 + 1) / 2 = 3 tags, 0 to 2, then
    // 0x0c = (5 + 1) * 2 holds the value 5 at tag 3. The key "abcdx" leaves no trace.
    EXPECT_EQ(encodeHex(SpObject(ArgType::Table, {"abcd", 5, "abcdx", 6})), test::Compact("0200 0500 0c00"));
}
} // namespace hk
