/*
 * Turns pugixml results into plain values: a fault's byte offset becomes a line and column, and an
 * attribute lookup tells a missing attribute from an empty one.
 */
#include "res/XmlText.h"

#include <algorithm>

namespace hk
{
std::string DescribeParseError(const pugi::xml_parse_result& result, std::string_view text)
{
    // Clamped to the text, so that substr cannot throw on an offset outside it.
    const std::size_t offset =
        std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)), text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n');
    // Counts bytes from 1: in "ab\ncd" offset 4 has its newline at 2, giving column 4 - 3 + 1 = 2.
    const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return std::string(result.description()) + " at line " + std::to_string(line) + ", column " +
           std::to_string(column);
}

std::optional<std::string_view> FindAttributeValue(const pugi::xml_node& node, std::string_view name)
{
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
        if (name == attribute.name())
            return std::string_view(attribute.value());
    return std::nullopt;
}
} // namespace hk
