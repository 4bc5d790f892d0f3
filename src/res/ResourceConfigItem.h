#pragma once
// A row of the table "resources": a resource id and the asset path it names.

#include "res/ConfigItem.h"
#include "res/ConfigText.h"

#include <cstdint>
#include <string>

namespace hk
{
class ResourceConfigItem final : public ConfigItem
{
public:
    std::int32_t id = 0;
    // The asset's path, folder-qualified with its extension ("BaseRes/HotUpdatePanel.prefab").
    ConfigText editorPath;
    ConfigText desc;
    // Derived from editorPath after parsing: its file name without the extension.
    ConfigText name;

    // `id` in decimal.
    std::string GetKey() const override;
    void OnItemParsed() override;
    const ObjectParser::Type& GetType() const override;
    std::string ToString() const;

    void parseName();
};
} // namespace hk
