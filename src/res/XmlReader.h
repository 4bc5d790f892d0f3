#pragma once
// A forward-only reader over an XML text, one node per Read: element starts (an empty element
// `<a/>` is one node), end tags, text, white space, comments, processing instructions, the
// declaration and the document type. Creating a reader parses nothing; the text is parsed by
// the first Read. A text with a fault still yields the nodes before the fault, then Read throws
// XmlException (the end tags of the elements around the fault are not reported); after that
// the reader stays at its end.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hk
{
// A malformed XML text, or an attribute that is not of the form asked for.
class XmlException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class XmlReader
{
public:
    enum class NodeType
    {
        None,
        Element,
        Text,
        CDATA,
        ProcessingInstruction,
        Comment,
        DocumentType,
        Whitespace,
        EndElement,
        XmlDeclaration,
    };

    explicit XmlReader(std::string text);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Moves to the next node; false once the text is exhausted.
    bool Read();

    NodeType nodeType() const { return m_nodeType; }
    // The element's or processing instruction's name; empty for other nodes.
    std::string_view name() const;
    // The text of a text, white-space, comment, CDATA or document-type node.
    std::string_view value() const;
    bool isEmptyElement() const { return m_nodeType == NodeType::Element && m_empty; }
    // 0 for the root element, one more for each enclosing element.
    int depth() const { return m_depth; }
    bool eof() const { return m_state == State::End; }

    // The attribute of the element the reader stands on, or none.
    std::optional<std::string_view> GetAttribute(std::string_view attributeName) const;

private:
    struct Parsed;
    enum class State
    {
        Initial,
        Reading,
        End,
    };

    void Parse();
    // Sets the node fields for the start of the node at the cursor.
    void EnterNode();
    // Reports the end tag of the cursor's element, unless the fault lies inside it.
    bool LeaveElement();

    std::string m_text;
    std::unique_ptr<Parsed> m_parsed;
    State m_state = State::Initial;
    NodeType m_nodeType = NodeType::None;
    bool m_empty = false;
    int m_depth = 0;
};
} // namespace hk
