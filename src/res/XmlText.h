#pragma once
// Helpers shared by the XML document and reader code of this folder.

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace hk
{
// The parser's description of a fault with its line and column in `text`.
std::string DescribeParseError(const pugi::xml_parse_result& result, std::string_view text);
// The value of the attribute named exactly `name`, or none.
std::optional<std::string_view> FindAttributeValue(const pugi::xml_node& node, std::string_view name);
} // namespace hk
