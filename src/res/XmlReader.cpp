/*
 * Walks a parsed XML tree in document order and reports it one node at a time, as a streaming
 * reader would. The constructor only stores the text; the first Read parses all of it, and later
 * ones move a cursor to a child, a sibling or back to the parent for its end tag. The node type,
 * set by EnterNode and LeaveElement, decides which of name, value and GetAttribute answer. A fault
 * found by Parse is kept and thrown by Read only when the walk reaches it.
 */
#include "res/XmlReader.h"

#include "res/XmlText.h"

#include <algorithm>
#include <pugixml.hpp>
#include <vector>

namespace hk
{
namespace
{
// Keeps what a reader reports: comments, white space, processing instructions, declaration and
// document type.
constexpr unsigned READER_OPTIONS = pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata |
                                    pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype;

// Counts only the four characters XML treats as white space; a non-breaking space makes the node
// ordinary text.
bool IsWhitespaceText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Whether the start tag whose name begins at `offset` ends in "/>" (the tree does not keep
// that, the source does).
bool IsSelfClosing(std::string_view text, std::ptrdiff_t offset)
{
    // pugixml gives a negative offset when it cannot tell the position; the element then counts as
    // not self-closing.
    if (offset < 0)
        return false;
    char quote = 0;
    for (std::size_t i = static_cast<std::size_t>(offset); i < text.size(); ++i)
    {
        const char c = text[i];
        // Quoted values may contain '>': with b="1>2" the one between the quotes is passed over,
        // and only the same quote character ends the value.
        if (quote)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return text[i - 1] == '/';
    }
    return false;
}
} // namespace

struct XmlReader::Parsed
{
    pugi::xml_document doc;
    // A handle into `doc`, which owns the nodes; it is valid only while `doc` lives.
    pugi::xml_node cursor;
    // When the text has a fault: its description, and the elements open at the fault (the last
    // element of each level, from the root down), whose end tags were never read.
    std::string error;
    std::vector<pugi::xml_node> open;
};

XmlReader::XmlReader(std::string text) : m_text(std::move(text)) {}

// Defined here because destroying the parsed state needs the full type of Parsed.
XmlReader::~XmlReader() = default;

void XmlReader::Parse()
{
    m_parsed = std::make_unique<Parsed>();
    // load_buffer works on a copy, so m_text stays unaltered. Fixing UTF-8 avoids a conversion, so
    // node offsets fit m_text, which IsSelfClosing depends on.
    pugi::xml_parse_result result =
        m_parsed->doc.load_buffer(m_text.data(), m_text.size(), READER_OPTIONS, pugi::encoding_utf8);
    if (result)
        return;
    m_parsed->error = DescribeParseError(result, m_text);
    for (pugi::xml_node n = m_parsed->doc.last_child(); n; n = n.last_child())
        if (n.type() == pugi::node_element)
            m_parsed->open.push_back(n);
}

bool XmlReader::Read()
{
    // Also the answer after a fault: the exception comes once, and later calls return false.
    if (m_state == State::End)
        return false;
    if (m_state == State::Initial)
    {
        Parse();
        m_state = State::Reading;
        m_depth = 0;
        m_parsed->cursor = m_parsed->doc.first_child();
    }
    else if (m_nodeType == NodeType::Element && !m_empty)
    {
        // Children come before siblings. A start and end tag with nothing between them has no
        // child, so the end is reported next at the same depth; a self-closing element has no end
        // step and moves on to its sibling.
        if (pugi::xml_node child = m_parsed->cursor.first_child())
        {
            m_parsed->cursor = child;
            ++m_depth;
        }
        else
            return LeaveElement();
    }
    else if (pugi::xml_node next = m_parsed->cursor.next_sibling())
        m_parsed->cursor = next;
    else if (pugi::xml_node parent = m_parsed->cursor.parent(); parent.type() == pugi::node_element)
    {
        // The last child is done, so the cursor returns to the parent for its end tag. An element
        // holding only text is reported as start at depth 0, text at depth 1 and end at depth 0;
        // the next Read then looks for its sibling.
        m_parsed->cursor = parent;
        --m_depth;
        return LeaveElement();
    }
    else
        m_parsed->cursor = pugi::xml_node();

    if (!m_parsed->cursor)
    {
        // Set before the throw below, so that the reader is already finished if the caller catches
        // it.
        m_state = State::End;
        m_nodeType = NodeType::None;
        // Reached with a fault when no end tag raised it earlier, as for a text without any
        // element.
        if (!m_parsed->error.empty())
            throw XmlException(m_parsed->error);
        return false;
    }
    EnterNode();
    return true;
}

void XmlReader::EnterNode()
{
    const pugi::xml_node node = m_parsed->cursor;
    m_empty = false;
    switch (node.type())
    {
    case pugi::node_element:
        m_nodeType = NodeType::Element;
        // Both forms of an empty element look alike in the tree, so the source text decides; an
        // element with children needs no scan.
        m_empty = !node.first_child() && IsSelfClosing(m_text, node.offset_debug());
        break;
    case pugi::node_pcdata:
        m_nodeType = IsWhitespaceText(node.value()) ? NodeType::Whitespace : NodeType::Text;
        break;
    case pugi::node_cdata:
        m_nodeType = NodeType::CDATA;
        break;
    case pugi::node_comment:
        m_nodeType = NodeType::Comment;
        break;
    case pugi::node_pi:
        m_nodeType = NodeType::ProcessingInstruction;
        break;
    case pugi::node_declaration:
        m_nodeType = NodeType::XmlDeclaration;
        break;
    case pugi::node_doctype:
        m_nodeType = NodeType::DocumentType;
        break;
    case pugi::node_null:
    case pugi::node_document:
        m_nodeType = NodeType::None;
        break;
    }
}

bool XmlReader::LeaveElement()
{
    const std::vector<pugi::xml_node>& open = m_parsed->open;
    // An element in the open list gets no end step; the stored fault is thrown in its place. The
    // search compares nodes, not names, so an earlier, closed element of the same name still gets
    // its end.
    if (std::find(open.begin(), open.end(), m_parsed->cursor) != open.end())
    {
        m_state = State::End;
        m_nodeType = NodeType::None;
        throw XmlException(m_parsed->error);
    }
    m_nodeType = NodeType::EndElement;
    m_empty = false;
    return true;
}

std::string_view XmlReader::name() const
{
    switch (m_nodeType)
    {
    case NodeType::Element:
    case NodeType::EndElement:
    case NodeType::ProcessingInstruction:
    case NodeType::XmlDeclaration:
        // On an end tag the cursor is back on the element, so the name matches its start. The view
        // points into the parsed tree and stays valid across later Reads.
        return m_parsed->cursor.name();
    default:
        return {};
    }
}

std::string_view XmlReader::value() const
{
    switch (m_nodeType)
    {
    case NodeType::Text:
    case NodeType::Whitespace:
    case NodeType::CDATA:
    case NodeType::Comment:
    case NodeType::ProcessingInstruction:
    case NodeType::DocumentType:
        // A processing instruction answers both here and in name(): its target is the name, the
        // rest the value.
        return m_parsed->cursor.value();
    default:
        return {};
    }
}

std::optional<std::string_view> XmlReader::GetAttribute(std::string_view attributeName) const
{
    // On an end tag the cursor's node still has its attributes; this check keeps them from being
    // read a second time.
    if (m_nodeType != NodeType::Element)
        return std::nullopt;
    return FindAttributeValue(m_parsed->cursor, attributeName);
}
} // namespace hk
