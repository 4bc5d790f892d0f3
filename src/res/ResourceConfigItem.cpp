/*
 * Describes a resource row to ObjectParser and derives its short name from the path once the row
 * is parsed.
 */
#include "res/ResourceConfigItem.h"

#include <string_view>

namespace hk
{
std::string ResourceConfigItem::GetKey() const
{
    return std::to_string(id);
}

void ResourceConfigItem::OnItemParsed()
{
    parseName();
}

const ObjectParser::Type& ResourceConfigItem::GetType() const
{
    static const ObjectParser::Type type = ObjectParser::Type::Of<ResourceConfigItem>({
        {"id", &ResourceConfigItem::id},
        {"editorPath", &ResourceConfigItem::editorPath},
        {"desc", &ResourceConfigItem::desc},
        {"name", &ResourceConfigItem::name},
    });
    return type;
}

std::string ResourceConfigItem::ToString() const
{
    return "id = " + std::to_string(id) + ",path = " + editorPath + ",description = " + desc;
}

void ResourceConfigItem::parseName()
{
    // The folder is cut first, so that a dot in it is not taken for the extension: "a.b/Panel"
    // gives "Panel". Only the last dot counts, so "Base/Panel.v2.prefab" gives "Panel.v2".
    std::string_view fileName = editorPath;
    if (std::size_t slash = fileName.rfind('/'); slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    if (std::size_t dot = fileName.rfind('.'); dot != std::string_view::npos)
        fileName = fileName.substr(0, dot);
    name.AssignPartOf(editorPath, fileName);
}
} // namespace hk
