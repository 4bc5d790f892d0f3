#pragma once
// The base of every configuration row: a class whose declared public fields are filled from the
// attributes of one "item" element (res/ObjectParser.h), stored in its table under GetKey().

#include "res/ObjectParser.h"

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace hk
{
class ConfigItem
{
public:
    // Joins the parts of a composite key.
    static constexpr std::string_view KeySpan = "_";

    virtual ~ConfigItem() = default;

    // The row's key in its table; a row with an empty key cannot be stored.
    virtual std::string GetKey() const = 0;
    // Called after the attributes were applied, whatever the outcome.
    virtual void OnItemParsed() {}
    // Fills the row from `node`; true when every attribute converted. Inline, so that a table of
    // a final row class that keeps it fills its rows without a virtual call.
    virtual bool Parse(const pugi::xml_node& node)
    {
        const ObjectParser::Result result = ObjectParser::Parse(node, *this, GetType());
        OnItemParsed();
        return result == ObjectParser::Result::OK;
    }
    // The row's run-time class: its declared fields.
    virtual const ObjectParser::Type& GetType() const = 0;

protected:
    ConfigItem() = default;
    ConfigItem(const ConfigItem&) = default;
    ConfigItem& operator=(const ConfigItem&) = default;
};
} // namespace hk
