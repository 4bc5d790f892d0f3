/*
 * Checks how XML texts become tables of keyed rows, together with the XML, number and key hashing
 * helpers underneath. A table test stores its text with PutConfig, constructs a ConfigFile by
 * name, which loads at once, then looks rows up by key and compares the logged messages. Tests of
 * InitFile itself construct a table whose name has no entry, so it starts empty, and hand it
 * documents directly. The log is shared within a test, so it has to be cleared between the
 * preparation and the step whose messages are counted.
 */
#include "res/ConfigArchive.h"
#include "res/ConfigFile.h"
#include "res/NumberText.h"
#include "res/ResourceConfigItem.h"
#include "res/XMLUtil.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace hk
{
namespace
{
using engine::LogType;
using NodeType = XmlReader::NodeType;

// A name-keyed row.
class ItemRow final : public ConfigItem
{
public:
    std::string name;
    // Starts at -1 so that a row whose attribute was absent or ignored can be told from one that
    // read 0. The potion row, with its attribute spelled Count, relies on this.
    std::int32_t count = -1;
    float weight = 0.0f;
    // Counts the calls of OnItemParsed. It is left out of the type table below, so no attribute
    // can set it, and a value of 1 proves that the row was finished exactly once.
    int parsedCalls = 0;

    std::string GetKey() const override { return name; }
    void OnItemParsed() override { ++parsedCalls; }
    const ObjectParser::Type& GetType() const override
    {
        // Built on the first call and shared by all ItemRow objects afterwards. It has to be
        // static because a reference to it is returned. The strings are the attribute names to
        // match, letter case included.
        static const auto type = ObjectParser::Type::Of<ItemRow>({
            {"name", &ItemRow::name},
            {"count", &ItemRow::count},
            {"weight", &ItemRow::weight},
        });
        return type;
    }
};

// Four rows stand among things that must become neither rows nor errors: a comment, an attribute
// without a field, a group around a row and an element named row. The rivet sits inside the
// shield, so a search that stopped descending at an item would miss it.
const char* const TABLE = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- sword first -->
<root>
  <item name="sword" count="1" weight="2.5" unknown="x"/>
  <group>
    <!-- rows may sit deeper -->
    <item name="shield" count="2"><item name="rivet" count="30"/></item>
  </group>
  <row name="not a row"/>
  <item name="potion" Count="9"/>
</root>)";

// Copies the keys in the order in which GetAllItems walks them, so comparing the result checks
// order and number as well as content.
template <class Row> std::vector<std::string> Keys(const ConfigFile<Row>& table)
{
    std::vector<std::string> keys;
    for (const auto& entry : table.GetAllItems())
        keys.emplace_back(entry.key);
    return keys;
}

using ConfigFileTest = test::ConfigArchiveTest;

TEST_F(ConfigFileTest, EveryItemElementAtAnyDepthIsARowInDocumentOrder)
{
    PutConfig({{"items.xml", TABLE}});
    // Drops what the preparation logged, so that the error count of zero at the end speaks for the
    // load alone.
    log.Clear();
    ConfigFile<ItemRow> table("items");

    EXPECT_EQ(Keys(table), (std::vector<std::string>{"sword", "shield", "rivet", "potion"}));
    const ItemRow* sword = table.GetItem("sword");
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->count, 1);
    EXPECT_EQ(sword->weight, 2.5f);
    EXPECT_EQ(sword->parsedCalls, 1);
    EXPECT_EQ(table.GetItem("rivet")->count, 30);
    // An attribute differing from a field in letter case is ignored.
    EXPECT_EQ(table.GetItem("potion")->count, -1);
    EXPECT_EQ(table.GetItem("not a row"), nullptr);
    EXPECT_EQ(table.GetItem("axe"), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(ConfigFileTest, ATableIsFoundByItsNameWithOrWithoutExtension)
{
    // One entry is stored as .xml and the other as .bytes. The keys a and b tell which of the two
    // a request reached, whether it named the extension or not.
    PutConfig({{"resources.xml", R"(<r><item name="a"/></r>)"}, {"sprite2atlas.bytes", R"(<r><item name="b"/></r>)"}});
    struct Case
    {
        const char* request;
        const char* key;
    };
    for (const Case c : {Case{"resources", "a"}, Case{"resources.xml", "a"}, Case{"sprite2atlas.bytes", "b"},
                         Case{"sprite2atlas", "b"}})
    {
        ConfigFile<ItemRow> table(c.request);
        EXPECT_NE(table.GetItem(c.key), nullptr) << c.request;
    }
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

// One way in which a load can go wrong, with the log and the table expected afterwards. The test
// runs each case through a fresh table named t.
struct FailureCase
{
    const char* what;
    // False leaves the directory without an archive, which differs from an archive that lacks the
    // entry.
    bool archive;
    const char* text; // the table's text; null: no such entry
    // These must appear in this order as errors; other entries may stand between them.
    std::vector<std::string> messages;
    // Messages that belong to a neighbouring kind of failure and would show that the wrong branch
    // was taken.
    std::vector<std::string> absent;
    // Rows left after the load. A failed conversion keeps its row, so that case expects 4 although
    // the load is reported as failed.
    std::size_t rows;
};

TEST_F(ConfigFileTest, EachFailureIsReportedAndTheTableKeepsWhatLoaded)
{
    // Follows the specific cause when no document could be had. The message below it is wider: it
    // also ends loads that got a document but found no item or could not convert a value.
    // Duplicate and missing keys bring neither of the two.
    const std::string readError = "Read Cfg Error, null == doc, path: t";
    const std::string initError = "Init Config File Error filePath = t";
    // Conversion faults of one table are joined into a single message without a separator, so
    // "integer" and "format" run together. The message about missing items ends after its equals
    // sign because a document made from text has no file name. Columns count from 1: in the
    // malformed text 3 characters of the root tag, 16 of the first item and 15 of the second come
    // before the end tag, whose name then stands at column 37.
    const FailureCase cases[] = {
        {"no archive", false, nullptr, {"getXMLFromAssetBundle assetBundle == null", readError, initError}, {}, 0},
        {"no entry", true, nullptr, {"getXMLFromAssetBundle textAsset == null", readError, initError}, {}, 0},
        {"empty text", true, "", {readError, initError}, {"getXMLFromAssetBundle textAsset == null"}, 0},
        {"malformed",
         true,
         "<r><item name='a'/><item name='b'></r>",
         {"get xml cfg error, exp:  Start-end tags mismatch at line 1, column 37 path: t", readError, initError},
         {},
         0},
        {"no item element",
         true,
         "<root><!-- only a comment --><row/></root>",
         {"Cannot find Elements item, file name = ", initError},
         {readError},
         0},
        {"attribute does not convert",
         true,
         "<r><item name='a' count='1'/><item name='b' count='x'/><item name='c' count='3.5'/><item name='d'/></r>",
         {"InitFile error format error for field count, value is x, error message = the text is not a decimal "
          "integerformat error for field count, value is 3.5, error message = the text is not a decimal integer",
          initError},
         {readError},
         4},
        {"duplicate key",
         true,
         "<r><item name='a' count='1'/><item name='a' count='2'/><item name='b'/></r>",
         {"cfg has contains the same key,key:a"},
         {initError},
         2},
        {"row without key",
         true,
         "<r><item name='a'/><item count='2'/><item name='b'/></r>",
         {"cfg item has no key, item 2 left out"},
         {initError},
         2},
    };
    for (const FailureCase& c : cases)
    {
        // The cases share one fixture. Without forgetting the loaded bundles and emptying the
        // directory, a case could still find the table of the case before it.
        AssetBundleMgr::instance().Reset();
        std::filesystem::remove_all(m_dir.path());
        // A null text still writes an archive, but one that holds only other.xml, so the bundle
        // opens and the lookup of t misses. An empty text is stored as an entry and fails later,
        // for want of a document.
        if (c.archive)
            PutConfig(c.text ? std::map<std::string, std::string>{{"t.xml", c.text}}
                             : std::map<std::string, std::string>{{"other.xml", "<r/>"}});
        log.Clear();

        ConfigFile<ItemRow> table("t");
        EXPECT_EQ(table.GetAllItems().size(), c.rows) << c.what;
        // Index of the first log entry that may still match. It moves past each match, which
        // enforces the order and keeps one entry from satisfying two expected messages.
        std::size_t last = 0;
        for (const std::string& message : c.messages)
        {
            auto it = std::find_if(log.entries().begin() + static_cast<std::ptrdiff_t>(last), log.entries().end(),
                                   [&](const test::LogEntry& e) { return e.condition == message; });
            // Has to stop the test here, because the iterator is dereferenced on the next line.
            ASSERT_NE(it, log.entries().end()) << c.what << ": no \"" << message << "\" in order";
            EXPECT_EQ(it->type, LogType::Error) << c.what;
            last = static_cast<std::size_t>(it - log.entries().begin()) + 1;
        }
        for (const std::string& message : c.absent)
            EXPECT_FALSE(log.Contains(message)) << c.what << ": " << message;
    }
}

TEST_F(ConfigFileTest, TheFirstRowWithAKeyStaysAndTheTableStillSucceeds)
{
    auto doc = XMLUtil::getXMLFromString(
        "<r><item name='a' count='1'/><item name='a' count='2'/><item count='5'/><item name='b' count='3'/></r>");
    // No archive was written, so the constructor only logs its failure and leaves the table empty.
    // That is why the log is cleared after it and not before.
    ConfigFile<ItemRow> table("missing");
    log.Clear();
    EXPECT_TRUE(table.InitFile(doc.get()));
    const ItemRow* a = table.GetItem("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 1);
    // One error for the second a and one for the row without a key. Neither makes InitFile return
    // false.
    EXPECT_EQ(log.Count(LogType::Error), 2u);
    EXPECT_EQ(Keys(table), (std::vector<std::string>{"a", "b"}));

    // A second document adds to the table: the rows already there stay where they are and keep
    // their keys against the new ones.
    auto more = XMLUtil::getXMLFromString("<r><item name='b' count='9'/><item name='c' count='4'/></r>");
    EXPECT_TRUE(table.InitFile(more.get()));
    // The pointer was taken before the second document came in, so this shows that a row already
    // handed out survives the growth of the table.
    EXPECT_EQ(table.GetItem("a"), a);
    // The 9 of the second document is dropped: the first row with a key wins across documents just
    // as it does within one.
    EXPECT_EQ(table.GetItem("b")->count, 3);
    EXPECT_EQ(table.GetItem("c")->count, 4);
    EXPECT_EQ(table.GetAllItems().size(), 3u);
    EXPECT_EQ(Keys(table), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(log.Contains("cfg has contains the same key,key:b"));
}

// A row whose class fails on the name "bad" with an exception of its own.
class ThrowingRow final : public ConfigItem
{
public:
    std::string name;

    std::string GetKey() const override { return name; }
    // Runs after the attributes were stored, so the name can already be compared here.
    void OnItemParsed() override
    {
        if (name == "bad")
            throw std::runtime_error("bad row");
    }
    const ObjectParser::Type& GetType() const override
    {
        static const auto type = ObjectParser::Type::Of<ThrowingRow>({{"name", &ThrowingRow::name}});
        return type;
    }
};

TEST_F(ConfigFileTest, AnExceptionFromARowLeavesTheRowsBeforeItInTheTable)
{
    auto doc = XMLUtil::getXMLFromString("<r><item name='a'/><item name='bad'/><item name='c'/></r>");
    ConfigFile<ThrowingRow> table("missing");
    // The exception passes through InitFile unchanged. The failing row is not entered, and the
    // loop ends there, so c is not reached although it is well formed.
    EXPECT_THROW(table.InitFile(doc.get()), std::runtime_error);
    EXPECT_NE(table.GetItem("a"), nullptr);
    EXPECT_EQ(table.GetItem("bad"), nullptr);
    EXPECT_EQ(Keys(table), std::vector<std::string>{"a"});
}

TEST_F(ConfigFileTest, ARowIsFinishedEvenWhenItsConversionFails)
{
    // The order of the attributes matters. The path is stored before the id fails to convert, so a
    // name can be derived from it; desc comes after the failure and stays empty.
    PutConfig({{"resources.xml", "<r><item editorPath='UI/Login.prefab' id='x' desc='login'/></r>"}});
    ConfigFile<ResourceConfigItem> table("resources");
    // The failed id leaves the row under key 0, with its name derived all the same.
    const ResourceConfigItem* row = table.GetItem("0");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "Login");
    EXPECT_EQ(row->desc, "");
}

TEST_F(ConfigFileTest, AFileDocumentNamesItsFileWhenItHasNoRows)
{
    // Read from a file rather than from text, so the document knows where it came from. The
    // message gives the bare file name without the directory.
    test::WriteFile(m_dir.path() / "empty.xml", "<root/>");
    auto doc = XMLUtil::getXMLFromFile((m_dir.path() / "empty.xml").string());
    ASSERT_NE(doc, nullptr);
    ConfigFile<ItemRow> table("missing");
    log.Clear();
    EXPECT_FALSE(table.InitFile(doc.get()));
    EXPECT_TRUE(log.Contains("Cannot find Elements item, file name = empty.xml"));
    // A null document is answered with false and not dereferenced, so a failed read can be passed
    // straight on.
    EXPECT_FALSE(table.InitFile(nullptr));
}

TEST_F(ConfigFileTest, TheTextDocumentDropsCommentsAndWhitespaceText)
{
    // The root holds whitespace, a comment, an element and a text. Only the last two remain as
    // children, so code that walks the children need not skip the indentation.
    auto doc = XMLUtil::getXMLFromString("<r>\n  <!-- c -->\n  <a/>\n  text\n</r>");
    std::vector<pugi::xml_node_type> kinds;
    for (pugi::xml_node child : doc->document_element().children())
        kinds.push_back(child.type());
    EXPECT_EQ(kinds, (std::vector<pugi::xml_node_type>{pugi::node_element, pugi::node_pcdata}));
    EXPECT_EQ(doc->baseURI(), "");
    EXPECT_THROW(XMLUtil::getXMLFromString("<r>"), XmlException);
}

TEST_F(ConfigFileTest, ATextDocumentParsesACopyThatCanOutliveIt)
{
    std::string content = "<r><a v='one &amp; two'/></r>";
    auto doc = XMLUtil::getXMLFromString(content);
    // Overwrites the source in place. Had the document kept pointing into the caller's string, the
    // value read below would consist of x characters.
    content.assign(content.size(), 'x');
    const char* value = doc->document_element().first_child().attribute("v").value();
    EXPECT_STREQ(value, "one & two");

    // Hands the buffer over to the caller. The size is that of the source text, although the
    // decoded value is shorter than its escaped form.
    XmlDocument::Text text = doc->TakeText();
    ASSERT_NE(text.data, nullptr);
    EXPECT_EQ(text.size, content.size());
    // The values lie in the copy taken: they outlive the document.
    doc.reset();
    EXPECT_STREQ(value, "one & two");
    // The range check proves that the value points into the buffer and is not held elsewhere. Rows
    // with view fields depend on such a buffer staying alive.
    EXPECT_GE(value, text.data.get());
    EXPECT_LT(value, text.data.get() + text.size);
}

TEST_F(ConfigFileTest, FileNamesWithoutATableExtensionGetBytes)
{
    test::WriteFile(m_dir.path() / "a.bytes", "<a/>");
    test::WriteFile(m_dir.path() / "b.xml", "<b><!-- kept --></b>");
    test::WriteFile(m_dir.path() / "c.txt.bytes", "<c/>");
    struct Case
    {
        const char* given;
        const char* root;
    };
    // A name ending in .bytes or .xml is used as it stands and any other gets .bytes appended: a
    // becomes a.bytes, and c.txt becomes c.txt.bytes because .txt does not count as a table
    // extension.
    for (const Case c : {Case{"a", "a"}, Case{"a.bytes", "a"}, Case{"b.xml", "b"}, Case{"c.txt", "c"}})
    {
        const std::string given = (m_dir.path() / c.given).string();
        auto doc = XMLUtil::getXMLFromFile(given);
        ASSERT_NE(doc, nullptr) << c.given;
        EXPECT_STREQ(doc->document_element().name(), c.root);
        auto reader = XMLUtil::GetXMLFromFile(given);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(reader->Read());
        EXPECT_EQ(reader->name(), c.root);
    }
    // The file form keeps comments.
    EXPECT_EQ(XMLUtil::getXMLFromFile((m_dir.path() / "b.xml").string())->document_element().first_child().type(),
              pugi::node_comment);

    log.Clear();
    // The file b.xml exists, yet a request for plain b looks only for b.bytes. On disk there is no
    // second try with another extension, unlike the lookup by table name in an archive.
    const std::string missing = (m_dir.path() / "b").string();
    EXPECT_EQ(XMLUtil::getXMLFromFile(missing), nullptr);
    EXPECT_EQ(XMLUtil::GetXMLFromFile(missing), nullptr);
    ASSERT_EQ(log.entries().size(), 2u);
    // Both forms log the same text with the extended path. The document form gives a warning and
    // the reader form an error, in the order of the two calls above.
    EXPECT_EQ(log.entries()[0].condition, "getXMLFromFile error, file not exist. Path: " + missing + ".bytes");
    EXPECT_EQ(log.entries()[0].type, LogType::Warning);
    EXPECT_EQ(log.entries()[1].condition, log.entries()[0].condition);
    EXPECT_EQ(log.entries()[1].type, LogType::Error);
}

TEST_F(ConfigFileTest, AttributeHelpersUseTheSchemaForms)
{
    // The values sit at the edges of the accepted forms: 2147483648 is one more than the largest
    // 32-bit signed integer, and 1e39 lies above the largest float, about 3.4e38. The integer is
    // refused with an exception, while the float becomes infinity.
    auto doc = XMLUtil::getXMLFromString(R"(<item i=" 42 " neg="-7" frac="1.5" big="2147483648" f="1.5e2"
        inf="-INF" nan="NaN" huge="1e39" group="1,5" s=" kept "/>)");
    const pugi::xml_node item = doc->document_element();
    EXPECT_EQ(XMLUtil::tryGetInt32(item, "i", 0), 42);
    EXPECT_EQ(XMLUtil::tryGetInt32(item, "neg", 0), -7);
    // The fallback serves only an absent attribute. One that is present but malformed throws, as
    // the next checks show, so a typing error is not hidden behind a default.
    EXPECT_EQ(XMLUtil::tryGetInt32(item, "absent", 5), 5);
    EXPECT_THROW(XMLUtil::tryGetInt32(item, "frac", 0), XmlException);
    EXPECT_THROW(XMLUtil::tryGetInt32(item, "big", 0), XmlException);
    EXPECT_EQ(XMLUtil::tryGetFloat(item, "f", 0), 150.0f);
    EXPECT_EQ(XMLUtil::tryGetFloat(item, "inf", 0), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(XMLUtil::tryGetFloat(item, "nan", 0)));
    EXPECT_EQ(XMLUtil::tryGetFloat(item, "huge", 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(XMLUtil::tryGetFloat(item, "absent", 0.25f), 0.25f);
    EXPECT_THROW(XMLUtil::tryGetFloat(item, "group", 0), XmlException);
    // Strings keep their surrounding blanks, while the number 42 above was read with its blanks
    // trimmed.
    EXPECT_EQ(XMLUtil::tryGetString(item, "s", "d"), " kept ");
    EXPECT_EQ(XMLUtil::tryGetString(item, "absent", "d"), "d");

    auto reader = XMLUtil::GetXMLFromString(R"(<item key="12" w="0.5" s="x"/>)");
    // The reader starts before the first node, so one Read is needed before attributes can be
    // asked for.
    ASSERT_TRUE(reader->Read());
    EXPECT_EQ(XMLUtil::tryGetInt32(*reader, "key", -1), 12);
    EXPECT_EQ(XMLUtil::tryGetInt32(*reader, "nokey", -1), -1);
    EXPECT_EQ(XMLUtil::tryGetFloat(*reader, "w", 0), 0.5f);
    EXPECT_EQ(XMLUtil::tryGetString(*reader, "s", ""), "x");
    EXPECT_THROW(XMLUtil::tryGetInt32(*reader, "s", 0), XmlException);
}

// A snapshot of the reader's position. The reader shows one node at a time, so the walk has to be
// recorded to be compared as a whole.
struct Node
{
    NodeType type;
    std::string name;
    int depth;
    bool empty;
    bool operator==(const Node&) const = default;
};

// Lets a failed comparison print readable nodes: the type as a number, then the name, the depth
// after an at sign and a slash for an empty element.
std::ostream& operator<<(std::ostream& out, const Node& n)
{
    return out << static_cast<int>(n.type) << ':' << n.name << '@' << n.depth << (n.empty ? "/" : "");
}

TEST_F(ConfigFileTest, TheReaderWalksEveryNodeForwardOnly)
{
    // The two items without content differ on purpose. The self-closed one gives a single node
    // marked empty, the other a start and an end node. The > inside its quoted value must not end
    // the tag.
    auto reader = XMLUtil::GetXMLFromString("<?xml version=\"1.0\"?><!-- c --><root>\n <item a=\"1\"/>"
                                            "<item b='>'></item><g><item/></g>text</root>");
    std::vector<Node> nodes;
    std::vector<bool> filtered;
    while (reader->Read())
    {
        nodes.push_back({reader->nodeType(), std::string(reader->name()), reader->depth(), reader->isEmptyElement()});
        // True means that the node is to be skipped, so a loop over rows handles the nodes for
        // which this is false.
        filtered.push_back(XMLUtil::filterElement(*reader));
    }
    // An end node has the depth of its start node and children lie one deeper. The root is at
    // depth 0 and its text at 1.
    const std::vector<Node> expected{
        {NodeType::XmlDeclaration, "xml", 0, false},
        {NodeType::Comment, "", 0, false},
        {NodeType::Element, "root", 0, false},
        {NodeType::Whitespace, "", 1, false},
        {NodeType::Element, "item", 1, true},
        {NodeType::Element, "item", 1, false},
        {NodeType::EndElement, "item", 1, false},
        {NodeType::Element, "g", 1, false},
        {NodeType::Element, "item", 2, true},
        {NodeType::EndElement, "g", 1, false},
        {NodeType::Text, "", 1, false},
        {NodeType::EndElement, "root", 0, false},
    };
    EXPECT_EQ(nodes, expected);
    // Only the starts of item elements pass the filter.
    EXPECT_EQ(filtered, (std::vector<bool>{true, true, true, true, false, false, true, true, false, true, true, true}));
    EXPECT_TRUE(reader->eof());
    EXPECT_FALSE(reader->Read());
}

TEST_F(ConfigFileTest, TheReaderReportsAFaultOnlyWhenItReachesIt)
{
    // The last item is not closed, so the mismatch shows only at the root's end tag. Its name
    // stands at column 50: 3 characters of the root tag, 15 for each closed item and 14 for the
    // open one come before the tag.
    PutConfig({{"i18nAppStrings.xml", "<r><item key='1'/><item key='2'/><item key='3'></r>"}});
    log.Clear();
    auto reader = XMLUtil::GetXmlCfgByReader("i18nAppStrings");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(log.entries().size(), 0u);

    std::vector<std::int32_t> keys;
    try
    {
        // The keys are gathered before the fault is met, so key 3 is still delivered. The document
        // form refuses such a text as a whole and would give no rows.
        while (reader->Read())
            if (!XMLUtil::filterElement(*reader))
                keys.push_back(XMLUtil::tryGetInt32(*reader, "key", -1));
        // Reached only if the loop ends without an exception, which would mean that the broken
        // text passed for a complete one.
        ADD_FAILURE() << "the fault was not reported";
    }
    catch (const XmlException& e)
    {
        EXPECT_STREQ(e.what(), "Start-end tags mismatch at line 1, column 50");
    }
    EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 2, 3}));
    // After a fault the reader counts as finished: another Read returns false and does not throw
    // again.
    EXPECT_TRUE(reader->eof());
    EXPECT_FALSE(reader->Read());

    // A text without any element fails at its end, after what it does hold.
    auto commentOnly = XMLUtil::GetXMLFromString("<!-- c -->");
    ASSERT_TRUE(commentOnly->Read());
    EXPECT_EQ(commentOnly->nodeType(), NodeType::Comment);
    EXPECT_THROW(commentOnly->Read(), XmlException);
}

TEST_F(ConfigFileTest, TheReaderFormsGiveNoneForAMissingOrEmptyTable)
{
    PutConfig({{"empty.xml", ""}});
    EXPECT_EQ(XMLUtil::GetXmlCfgByReader("empty"), nullptr);
    EXPECT_EQ(XMLUtil::GetXmlCfgByReader("absent"), nullptr);
    EXPECT_TRUE(log.Contains("getXMLFromAssetBundle textAsset == null"));
    // An entry that exists but is empty gives an empty string, while a missing bundle gives no
    // value. The reader form above folds such cases into null.
    EXPECT_EQ(XMLUtil::GetXmlContent(AssetBundleMgr::instance().normalCfgBundle(), "empty"), std::string());
    EXPECT_EQ(XMLUtil::GetXmlContent(nullptr, "empty"), std::nullopt);
    EXPECT_TRUE(log.Contains("getXMLFromAssetBundle assetBundle == null"));
}

TEST_F(ConfigFileTest, SetXmlAttributeRemovesNoneAndEmptyOnlyWhenAsked)
{
    struct Case
    {
        std::optional<std::string_view> value;
        bool ignoreNullAndEmpty;
        const char* expected; // null: the attribute is gone
    };
    // With the flag set, no value and an empty value both remove the attribute. Without it both
    // store an empty one, so no value is written as "" and the attribute stays.
    const Case cases[] = {
        {std::nullopt, true, nullptr}, {"", true, nullptr}, {"v", true, "v"}, {"", false, ""},
        {std::nullopt, false, ""},
    };
    for (const Case& c : cases)
    {
        pugi::xml_document doc;
        pugi::xml_node node = doc.append_child("item");
        node.append_attribute("a").set_value("old");
        XMLUtil::SetXmlAttribute(node, "a", c.value, c.ignoreNullAndEmpty);
        if (c.expected)
            EXPECT_STREQ(node.attribute("a").value(), c.expected);
        else
            EXPECT_FALSE(node.attribute("a"));
        // The name b is new on the node, so this covers creating an attribute as well as changing
        // one.
        XMLUtil::SetXmlAttribute(node, "b", "new", c.ignoreNullAndEmpty);
        EXPECT_STREQ(node.attribute("b").value(), "new");
    }
}

TEST_F(ConfigFileTest, WriteXmlAttributesAppendsOrReplaces)
{
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("item");
    XMLUtil::WriteXmlAttributes(doc, node, "a", "1");
    XMLUtil::WriteXmlAttributes(doc, node, "b", "2");
    // Replaces the value where it stands: a stays before b, and there is no second a.
    XMLUtil::WriteXmlAttributes(doc, node, "a", "3");
    std::vector<std::string> attributes;
    for (pugi::xml_attribute a : node.attributes())
        attributes.push_back(std::string(a.name()) + "=" + a.value());
    EXPECT_EQ(attributes, (std::vector<std::string>{"a=3", "b=2"}));

    // The node belongs to doc, so passing another document with it is refused with an exception.
    pugi::xml_document other;
    EXPECT_THROW(XMLUtil::WriteXmlAttributes(other, node, "c", "4"), std::invalid_argument);
}
// A row whose texts live in its table's arena, with both float widths.
class ViewRow final : public ConfigItem
{
public:
    // Views own no characters. These are valid only as long as the table whose arena holds the
    // text.
    std::string_view name;
    std::string_view note;
    float weight = -1.0f;
    double exact = -1.0;

    // Returns a copy, so the key does not depend on the arena.
    std::string GetKey() const override { return std::string(name); }
    const ObjectParser::Type& GetType() const override
    {
        static const auto type = ObjectParser::Type::Of<ViewRow>({
            {"name", &ViewRow::name},
            {"note", &ViewRow::note},
            {"weight", &ViewRow::weight},
            {"exact", &ViewRow::exact},
        });
        return type;
    }
};

TEST_F(ConfigFileTest, ViewFieldsKeepTheirTextsInTheTable)
{
    // Enough rows and a long text to need several arena blocks.
    const std::string longNote(10000, 'n');
    std::string text = "<root>";
    // The escaped ampersand makes the stored note differ from the source text, so the checks below
    // also cover decoding.
    for (int i = 0; i < 3000; ++i)
        text += "<item name=\"row" + std::to_string(i) + "\" note=\"note &amp; " + std::to_string(i) + "\"/>";
    text += "<item name=\"long\" note=\"" + longNote + "\"/><item name=\"empty\" note=\"\"/></root>";
    PutConfig({{"views.xml", text}});
    log.Clear();
    auto table = std::make_unique<ConfigFile<ViewRow>>("views");

    // The 3000 numbered rows plus long and empty.
    ASSERT_EQ(table->GetAllItems().size(), 3002u);
    EXPECT_EQ(table->GetItem("row0")->note, "note & 0");
    EXPECT_EQ(table->GetItem("row2999")->note, "note & 2999");
    EXPECT_EQ(table->GetItem("long")->note, longNote);
    EXPECT_EQ(table->GetItem("empty")->note, "");
    EXPECT_EQ(table->GetItem("row7")->weight, -1.0f); // no attribute: the constructor's value
    EXPECT_EQ(log.Count(LogType::Error), 0u);

    // Outside a table there is no arena for such a field.
    pugi::xml_document doc;
    doc.load_string(R"(<item name="loose"/>)");
    // The row stands alone, and parsing it into a view field throws instead of leaving a view of
    // text that nobody keeps.
    ViewRow loose;
    EXPECT_THROW(loose.Parse(doc.first_child()), std::logic_error);
}

TEST_F(ConfigFileTest, DocumentNumbersReadAsTheFullDecimalFormReadsThem)
{
    // Short plain decimals take a quicker path than the rest; both must agree exactly.
    const char* const texts[] = {"0",
                                 "7",
                                 "12.25",
                                 "0.1",
                                 "1234567",
                                 "12345678",
                                 "9999999",
                                 "16777217",
                                 "0.3",
                                 "3.14159",
                                 "1.0000001",
                                 "007.50",
                                 "0.000001",
                                 "1e3",
                                 "-2.5",
                                 " 4.5 ",
                                 "1,234.5",
                                 "123456789012345",
                                 "0.1234567890123456789",
                                 "2.2250738585072014",
                                 "340282346638528859811704183484516925440"};
    std::string text = "<root>";
    // The same text goes into a float and a double field, since the two widths hold different
    // numbers of digits exactly. For example, 16777217 fits a double but lies between two floats.
    for (std::size_t i = 0; i < std::size(texts); ++i)
        text += "<item name=\"n" + std::to_string(i) + "\" weight=\"" + texts[i] + "\" exact=\"" + texts[i] + "\"/>";
    text += "</root>";
    PutConfig({{"numbers.xml", text}});
    ConfigFile<ViewRow> table("numbers");
    for (std::size_t i = 0; i < std::size(texts); ++i)
    {
        const ViewRow* row = table.GetItem("n" + std::to_string(i));
        ASSERT_NE(row, nullptr) << texts[i];
        // Compared for exact equality: a difference in the last bit would make a value depend on
        // which path read it.
        EXPECT_EQ(row->weight, ObjectParser::ConvertText<float>(texts[i])) << texts[i];
        EXPECT_EQ(row->exact, ObjectParser::ConvertText<double>(texts[i])) << texts[i];
    }
    // Ties two results to literals, since the loop only shows that both paths agree with each
    // other.
    EXPECT_EQ(table.GetItem("n2")->weight, 12.25f);
    EXPECT_EQ(table.GetItem("n3")->exact, 0.1);
}
// Expects the quick form to accept the text exactly when plain is true. For an accepted text the
// full form must succeed with the same value. After a refusal nothing more is compared, because a
// refusal only means that the full form has to decide.
template <class T> void ExpectPlainDigitsAgree(const char* text, bool plain)
{
    T quick{};
    EXPECT_EQ(ReadPlainDigits(text, quick), plain) << text;
    T full{};
    const NumberError error = ParseDecimalInteger(text, full);
    if (plain)
    {
        EXPECT_EQ(error, NumberError::None) << text;
        EXPECT_EQ(quick, full) << text;
    }
}

TEST(PlainNumberTest, TheQuickFormsTakeOnlyTextsTheFullFormsReadAlike)
{
    ExpectPlainDigitsAgree<std::uint32_t>("4294967295", true);
    ExpectPlainDigitsAgree<std::uint32_t>("4294967296", false); // out of range: the full form reports it
    ExpectPlainDigitsAgree<std::int32_t>("2147483648", false);
    ExpectPlainDigitsAgree<std::uint8_t>("0255", true);
    // Nineteen digits cannot exceed the 64-bit range, whose largest value has twenty, so this
    // length needs no overflow check. The twenty-digit maximum below is valid as well but is
    // refused by its length.
    ExpectPlainDigitsAgree<std::uint64_t>("9999999999999999999", true);
    ExpectPlainDigitsAgree<std::uint64_t>("18446744073709551615", false); // 20 digits: left to the full form
    ExpectPlainDigitsAgree<std::uint64_t>("99999999999999999999", false); // would wrap around
    for (const char* other : {"", "+1", "-1", " 1", "1 ", "1.0", "1,000", "0x1"})
        ExpectPlainDigitsAgree<std::int32_t>(other, false);

    float f = 0.0f;
    // Two to the power of 24, up to which a float holds each whole number exactly; the next one,
    // 16777217, does not fit.
    EXPECT_TRUE(ReadPlainDecimal("16777216", f));
    EXPECT_EQ(f, 16777216.0f);
    EXPECT_FALSE(ReadPlainDecimal("16777217", f)); // more digits than a float holds exactly
    EXPECT_FALSE(ReadPlainDecimal("1.", f));
    EXPECT_FALSE(ReadPlainDecimal(".5", f));
    // Ten to the power of 11 contains 5 to the power of 11, which is 48828125 and needs more than
    // the 24 bits of a float. For 10 to the power of 10 the factor is 9765625, which still fits.
    EXPECT_FALSE(ReadPlainDecimal("0.00000000001", f)); // 10^11 is no exact float
    double d = 0.0;
    // Both 1 and 10 are exact doubles, so a single division rounds once and gives the same value
    // as the literal.
    EXPECT_TRUE(ReadPlainDecimal("0.1", d));
    EXPECT_EQ(d, 0.1);
    EXPECT_FALSE(ReadPlainDecimal("12345678901234567890", d));
}

TEST(ConfigKeyHashTest, DecimalIdsAndNamesSpreadOverTheSlots)
{
    // Keys that differ only in their last characters must not crowd into few slots of the
    // index: count the distinct slots of a 32768-slot index that 20000 keys pick.
    constexpr std::uint32_t MASK = 32767;
    // The three forms put the changing digits at the start, at the end and in the middle of the
    // key, as ids, names and paths do.
    for (const auto& form :
         {std::function<std::string(int)>([](int i) { return std::to_string(i); }),
          std::function<std::string(int)>([](int i) { return "icon_" + std::to_string(i); }),
          std::function<std::string(int)>([](int i) { return "Panels/Panel" + std::to_string(i) + ".prefab"; })})
    {
        // A set keeps one entry per slot, so its size is the number of slots hit. Evenly spread
        // keys would hit 32768 times (1 - e^(-20000/32768)) of them, just under 15,000, and the
        // limit leaves room for chance.
        std::set<std::uint32_t> slots;
        for (int i = 0; i < 20000; ++i)
            slots.insert(detail::KeyHash(form(i)) & MASK);
        // Uniform hashing fills about 14,900 of them.
        EXPECT_GT(slots.size(), 14000u) << form(0);
    }
    // The same letters in another order must differ, which a plain sum of the bytes would not
    // achieve.
    EXPECT_NE(detail::KeyHash("ab"), detail::KeyHash("ba"));
    // Exactly the key's bytes count: a key viewed inside a longer text hashes as a copy of it
    // (nothing past its end is read), and changing any one byte, the tail's included, changes it.
    const std::string text = "Panels/Panel12.prefab and what follows";
    // Runs from the empty key up to the whole path, which is 21 characters long, so that keys of
    // many lengths and tails are hashed.
    for (std::size_t n = 0; n <= 21; ++n)
    {
        const std::string_view key(text.data(), n);
        const std::string copy(key);
        EXPECT_EQ(detail::KeyHash(key), detail::KeyHash(copy)) << n;
        for (std::size_t i = 0; i < n; ++i)
        {
            std::string changed = copy;
            // Flips the lowest bit, the smallest change a byte can have: P becomes Q.
            changed[i] = static_cast<char>(changed[i] ^ 1);
            EXPECT_NE(detail::KeyHash(changed), detail::KeyHash(key)) << n << " " << i;
        }
    }
}

TEST_F(ConfigFileTest, ALargeTableFindsEveryRowByItsKey)
{
    // Grown from its smallest index while the rows come in; rows stay where they were put.
    std::string text = "<root>";
    // Each count equals the number in its key, so a lookup that landed on the wrong row would
    // show.
    for (int i = 0; i < 5000; ++i)
        text += "<item name=\"k" + std::to_string(i) + "\" count=\"" + std::to_string(i) + "\"/>";
    text += "</root>";
    PutConfig({{"large.xml", text}});
    ConfigFile<ItemRow> table("large");
    ASSERT_EQ(table.GetAllItems().size(), 5000u);
    const ItemRow* first = table.GetItem("k0");
    for (int i = 0; i < 5000; ++i)
    {
        const ItemRow* row = table.GetItem("k" + std::to_string(i));
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->count, i);
    }
    EXPECT_EQ(table.GetItem("k0"), first);
    // One past the last key. In an index filled by 5000 rows, a miss has to end its search as
    // reliably as a hit.
    EXPECT_EQ(table.GetItem("k5000"), nullptr);
    EXPECT_EQ(table.GetItem(""), nullptr);
    // The walk must still follow the document after the index has grown, so the keys are expected
    // in counting order.
    std::size_t position = 0;
    for (const auto& entry : table.GetAllItems())
        EXPECT_EQ(entry.key, "k" + std::to_string(position++));
}
} // namespace
} // namespace hk
