/*
 * Loads XML from an archive entry, a string or a file and hands it out either as a parsed document
 * or as a reader that has parsed nothing yet. The archive forms fetch the entry's text and pass it
 * to the string forms; the two configuration entry points wrap them and turn exceptions into a log
 * line and null. The typed attribute getters for nodes and readers differ only in how they find
 * the attribute, then share one conversion, so both report a bad number with the same XmlException
 * text.
 */
#include "res/XMLUtil.h"

#include "app/GameLogger.h"
#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"
#include "res/AssetBundleMgr.h"
#include "res/NumberText.h"
#include "res/XmlText.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace hk
{
namespace
{
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// The entry as a text asset; the archive keeps it, so its text is read without a copy.
std::shared_ptr<engine::TextAsset> LoadTextAsset(const std::shared_ptr<engine::AssetBundle>& archive,
                                                 std::string_view xmlName)
{
    if (!archive)
    {
        GameLogger::LogError("getXMLFromAssetBundle assetBundle == null");
        return nullptr;
    }
    std::shared_ptr<engine::TextAsset> text = archive->LoadAsset<engine::TextAsset>(xmlName);
    // An entry that exists but has empty text is not reported here; each caller decides what that
    // means.
    if (!text)
        GameLogger::LogError("getXMLFromAssetBundle textAsset == null");
    return text;
}

void LogCfgError(const std::exception& e, const std::string& path)
{
    GameLogger::LogError("get xml cfg error, exp:  " + std::string(e.what()) + " path: " + path);
}

bool EndsWith(std::string_view text, std::string_view ending)
{
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// "cfg/hero" becomes "cfg/hero.bytes" and "hero.txt" becomes "hero.txt.bytes", while "hero.xml"
// stays. The comparison is case-sensitive, so "hero.XML" gets the extension too.
std::string WithTableExtension(const std::string& fileName)
{
    if (EndsWith(fileName, ".xml") || EndsWith(fileName, ".bytes"))
        return fileName;
    return fileName + ".bytes";
}

// The file's bytes, or none when there is no such file.
std::optional<std::string> ReadTableFile(const std::string& path)
{
    // With the error code a failed lookup, such as a missing folder, counts as no file instead of
    // throwing; a directory is refused as well.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `content` must be the text as it was before parsing, because the fault's line and column are
// worked out from it.
void ThrowOnParseError(const pugi::xml_parse_result& result, std::string_view content)
{
    if (!result)
        throw XmlException(DescribeParseError(result, content));
}

std::string AttributeError(std::string_view key, std::string_view text, std::string_view form, NumberError error,
                           std::string_view typeName)
{
    // For key "id" and text "x" the message begins: the attribute 'id' value 'x' is not a valid
    // xs:int.
    return "the attribute '" + std::string(key) + "' value '" + std::string(text) + "' is not a valid " +
           std::string(form) + ": " + NumberErrorText(error, typeName);
}

std::int32_t SchemaInt32(std::optional<std::string_view> text, std::string_view key, std::int32_t defaultValue)
{
    // The default stands in only for an absent attribute. One that is present but empty still goes
    // to the number parser.
    if (!text)
        return defaultValue;
    std::int32_t value = 0;
    if (NumberError error = ParseSchemaInt32(*text, value); error != NumberError::None)
        throw XmlException(AttributeError(key, *text, "xs:int", error, NumberTypeName<std::int32_t>()));
    return value;
}

float SchemaFloat(std::optional<std::string_view> text, std::string_view key, float defaultValue)
{
    if (!text)
        return defaultValue;
    float value = 0.0f;
    if (NumberError error = ParseSchemaFloat(*text, value); error != NumberError::None)
        throw XmlException(AttributeError(key, *text, "xs:float", error, NumberTypeName<float>()));
    return value;
}
} // namespace

// Parsing in place overwrites the buffer and leaves names and values pointing into it, which is
// why the document parses a private copy and `content` stays unchanged.
pugi::xml_parse_result XmlDocument::LoadCopy(std::string_view content, unsigned options)
{
    Text text{std::make_unique_for_overwrite<char[]>(content.size()), content.size()};
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!content.empty())
        std::memcpy(text.data.get(), content.data(), content.size());
    // The order matters: the copy is complete before this, so `content` may even lie in the
    // document's present text, and the old nodes go before the assignment below frees the buffer
    // they point into.
    reset();
    m_text = std::move(text);
    return load_buffer_inplace(m_text.data.get(), m_text.size, options, pugi::encoding_utf8);
}

std::unique_ptr<XmlDocument> XMLUtil::GetEssentialXmlCfg(const std::string& path)
{
    try
    {
        // Malformed XML arrives as an exception and is logged below; a missing or empty entry
        // comes back as null without one.
        return getXMLFromAssetBundle(AssetBundleMgr::instance().normalCfgBundle(), path);
    }
    catch (const std::exception& e)
    {
        LogCfgError(e, path);
        return nullptr;
    }
}

std::unique_ptr<XmlReader> XMLUtil::GetXmlCfgByReader(const std::string& path)
{
    try
    {
        // The reader is returned unread, so a caller must be ready for XmlException from its Read
        // calls, outside this try block.
        return GetXMLFromAssetBundle(AssetBundleMgr::instance().normalCfgBundle(), path);
    }
    catch (const std::exception& e)
    {
        LogCfgError(e, path);
        return nullptr;
    }
}

std::unique_ptr<XmlDocument> XMLUtil::getXMLFromAssetBundle(const std::shared_ptr<engine::AssetBundle>& archive,
                                                            std::string_view xmlName)
{
    std::shared_ptr<engine::TextAsset> text = LoadTextAsset(archive, xmlName);
    if (!text || text->text().empty())
        return nullptr;
    // The asset's text is passed as a view; the document makes its own copy and does not depend on
    // the asset afterwards.
    return getXMLFromString(text->text());
}

std::unique_ptr<XmlReader> XMLUtil::GetXMLFromAssetBundle(const std::shared_ptr<engine::AssetBundle>& archive,
                                                          std::string_view xmlName)
{
    std::shared_ptr<engine::TextAsset> text = LoadTextAsset(archive, xmlName);
    if (!text || text->text().empty())
        return nullptr;
    // The reader takes a string of its own, so it can outlive the asset.
    return GetXMLFromString(std::string(text->text()));
}

// Unlike the two forms above, an entry with empty text gives an empty string here; none means only
// that the archive or the entry is missing.
std::optional<std::string> XMLUtil::GetXmlContent(const std::shared_ptr<engine::AssetBundle>& archive,
                                                  std::string_view xmlName)
{
    std::shared_ptr<engine::TextAsset> text = LoadTextAsset(archive, xmlName);
    if (!text)
        return std::nullopt;
    return std::string(text->text());
}

std::unique_ptr<XmlDocument> XMLUtil::getXMLFromString(std::string_view content)
{
    auto doc = std::make_unique<XmlDocument>();
    // The default options drop comments and white-space-only text.
    ThrowOnParseError(doc->LoadCopy(content, pugi::parse_default), content);
    return doc;
}

std::unique_ptr<XmlReader> XMLUtil::GetXMLFromString(std::string content)
{
    return std::make_unique<XmlReader>(std::move(content));
}

std::unique_ptr<XmlDocument> XMLUtil::getXMLFromFile(const std::string& fileName)
{
    const std::string path = WithTableExtension(fileName);
    std::optional<std::string> content = ReadTableFile(path);
    if (!content)
    {
        GameLogger::LogWarning("getXMLFromFile error, file not exist. Path: " + path);
        return nullptr;
    }
    // The path becomes the document's base URI, extension included.
    auto doc = std::make_unique<XmlDocument>(path);
    // load_buffer parses a buffer of its own, so `content` can go at the end of this function and
    // is still intact for the error message. The encoding is detected, so a byte order mark needs
    // no handling here.
    ThrowOnParseError(doc->load_buffer(content->data(), content->size(), pugi::parse_default | pugi::parse_comments,
                                       pugi::encoding_auto),
                      *content);
    return doc;
}

std::unique_ptr<XmlReader> XMLUtil::GetXMLFromFile(const std::string& fileName)
{
    const std::string path = WithTableExtension(fileName);
    std::optional<std::string> content = ReadTableFile(path);
    if (!content)
    {
        GameLogger::LogError("getXMLFromFile error, file not exist. Path: " + path);
        return nullptr;
    }
    // The mark's three bytes are taken off so that the reader's text starts with the XML itself.
    if (content->starts_with(UTF8_BOM))
        content->erase(0, UTF8_BOM.size());
    return std::make_unique<XmlReader>(std::move(*content));
}

std::int32_t XMLUtil::tryGetInt32(const pugi::xml_node& node, std::string_view key, std::int32_t defaultValue)
{
    return SchemaInt32(FindAttributeValue(node, key), key, defaultValue);
}

float XMLUtil::tryGetFloat(const pugi::xml_node& node, std::string_view key, float defaultValue)
{
    return SchemaFloat(FindAttributeValue(node, key), key, defaultValue);
}

// The result is a copy, so it stays valid after the document is gone. An attribute that is present
// but empty gives the empty string, not the default.
std::string XMLUtil::tryGetString(const pugi::xml_node& node, std::string_view key, std::string_view defaultValue)
{
    return std::string(FindAttributeValue(node, key).value_or(defaultValue));
}

std::int32_t XMLUtil::tryGetInt32(const XmlReader& reader, std::string_view key, std::int32_t defaultValue)
{
    return SchemaInt32(reader.GetAttribute(key), key, defaultValue);
}

float XMLUtil::tryGetFloat(const XmlReader& reader, std::string_view key, float defaultValue)
{
    return SchemaFloat(reader.GetAttribute(key), key, defaultValue);
}

std::string XMLUtil::tryGetString(const XmlReader& reader, std::string_view key, std::string_view defaultValue)
{
    return std::string(reader.GetAttribute(key).value_or(defaultValue));
}

bool XMLUtil::filterElement(const XmlReader& reader)
{
    // The end tag of an "item" is filtered out too, so a loop over the reader handles each item
    // once, at its start.
    return !(reader.nodeType() == XmlReader::NodeType::Element && reader.name() == "item");
}

void XMLUtil::SetXmlAttribute(pugi::xml_node xmlEle, std::string_view attribute, std::optional<std::string_view> value,
                              bool ignoreNullAndEmpty)
{
    // pugixml takes zero-terminated names, which a string_view does not promise; hence the copy.
    const std::string name(attribute);
    if (ignoreNullAndEmpty && (!value || value->empty()))
    {
        // Removing an attribute the element lacks does nothing, so no check is needed.
        xmlEle.remove_attribute(name.c_str());
        return;
    }
    // An existing attribute is reused and keeps its place among the others; appending without this
    // lookup would produce a duplicate name.
    pugi::xml_attribute target = xmlEle.attribute(name.c_str());
    if (!target)
        target = xmlEle.append_attribute(name.c_str());
    target.set_value(std::string(value.value_or(std::string_view())).c_str());
}

void XMLUtil::WriteXmlAttributes(const pugi::xml_document& doc, pugi::xml_node node, std::string_view attributes,
                                 std::string_view value)
{
    // A null node has a null root, so it is refused here as well.
    if (node.root() != doc)
        throw std::invalid_argument("WriteXmlAttributes: the node belongs to another document");
    // With false, an empty `value` is written as an empty attribute instead of removing it.
    SetXmlAttribute(node, attributes, value, false);
}
} // namespace hk
