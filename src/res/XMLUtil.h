#pragma once
// Where XML comes from: the configuration archive, a text or a file, as a whole document
// (pugixml, comments and white-space-only text dropped) or as a forward-only reader that parses
// as it is read; plus the attribute helpers of the configuration code. Failures of the archive
// forms are logged with fixed texts and give none; the text and file forms throw XmlException
// for malformed XML. Main thread only.

#include "res/XmlReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace hk
{
namespace engine
{
class AssetBundle;
}

// A parsed document and where it was read from (empty for a text). A document parsed from a text
// parses a copy of it in place: its names and values lie in that copy, which it keeps, or which
// TakeText hands to whoever must keep the values longer than the document.
class XmlDocument : public pugi::xml_document
{
public:
    // The copy of the text a document was parsed in.
    struct Text
    {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };

    XmlDocument() = default;
    explicit XmlDocument(std::string baseURI) : m_baseURI(std::move(baseURI)) {}
    // The nodes go before the text they point into.
    ~XmlDocument() { reset(); }

    const std::string& baseURI() const { return m_baseURI; }

    // Parses a copy of `content` in place, with `options`, as UTF-8.
    pugi::xml_parse_result LoadCopy(std::string_view content, unsigned options);
    // The copy the document was parsed in (none for another document): the caller keeps it at
    // least as long as the document.
    Text TakeText() { return std::exchange(m_text, Text{}); }

private:
    std::string m_baseURI;
    Text m_text;
};

class XMLUtil
{
public:
    // The table `path` of the configuration archive; every failure is logged and gives none.
    static std::unique_ptr<XmlDocument> GetEssentialXmlCfg(const std::string& path);
    // A reader over that table; only its creation is guarded, parse errors surface while reading.
    static std::unique_ptr<XmlReader> GetXmlCfgByReader(const std::string& path);

    // None when the entry is missing or its text is empty.
    static std::unique_ptr<XmlDocument> getXMLFromAssetBundle(const std::shared_ptr<engine::AssetBundle>& archive,
                                                              std::string_view xmlName);
    static std::unique_ptr<XmlReader> GetXMLFromAssetBundle(const std::shared_ptr<engine::AssetBundle>& archive,
                                                            std::string_view xmlName);
    // The text of the archive's entry `xmlName` (found with or without its extension), or none.
    static std::optional<std::string> GetXmlContent(const std::shared_ptr<engine::AssetBundle>& archive,
                                                    std::string_view xmlName);

    // Throws XmlException when the text is not well formed.
    static std::unique_ptr<XmlDocument> getXMLFromString(std::string_view content);
    // Parses nothing yet.
    static std::unique_ptr<XmlReader> GetXMLFromString(std::string content);

    // A name ending neither in ".xml" nor in ".bytes" gets ".bytes". None, with a message, when
    // there is no such file; the document keeps comments, as a file document does.
    static std::unique_ptr<XmlDocument> getXMLFromFile(const std::string& fileName);
    static std::unique_ptr<XmlReader> GetXMLFromFile(const std::string& fileName);

    // The attribute converted with the XML Schema int / float form, or `defaultValue` when the
    // element has no such attribute. A text of another form throws XmlException.
    static std::int32_t tryGetInt32(const pugi::xml_node& node, std::string_view key, std::int32_t defaultValue);
    static float tryGetFloat(const pugi::xml_node& node, std::string_view key, float defaultValue);
    static std::string tryGetString(const pugi::xml_node& node, std::string_view key, std::string_view defaultValue);
    // The same on the element the reader stands on.
    static std::int32_t tryGetInt32(const XmlReader& reader, std::string_view key, std::int32_t defaultValue);
    static float tryGetFloat(const XmlReader& reader, std::string_view key, float defaultValue);
    static std::string tryGetString(const XmlReader& reader, std::string_view key, std::string_view defaultValue);

    // False only on the start of an element named "item"; readers skip the nodes it is true for.
    static bool filterElement(const XmlReader& reader);

    // With `ignoreNullAndEmpty` a none or empty value removes the attribute; otherwise it is set
    // (none sets the empty text).
    static void SetXmlAttribute(pugi::xml_node xmlEle, std::string_view attribute,
                                std::optional<std::string_view> value, bool ignoreNullAndEmpty);
    // Sets the attribute, appending it when the node lacks it. The node must belong to `doc`
    // (std::invalid_argument otherwise).
    static void WriteXmlAttributes(const pugi::xml_document& doc, pugi::xml_node node, std::string_view attributes,
                                   std::string_view value);
};
} // namespace hk
