#pragma once
// A material: the shader it draws with, by name, and a tint. Nothing is drawn in the headless
// engine; widgets hold materials so that code can tell which one they use. A ".mat" asset is a
// JSON object { "shader": "UI/Gray" } with an optional "color": [r, g, b, a] (0..1).

#include "engine/assets/Asset.h"
#include "engine/ui/Color.h"

#include <memory>
#include <string>
#include <string_view>

namespace hk::engine
{
// Shared by its holders; scripts reach it without owning it, so it hands out shares of itself.
class Material final : public Asset, public std::enable_shared_from_this<Material>
{
public:
    explicit Material(std::string shaderName, std::string name = {});

    // The material of `json`, or null with the reason in `error`.
    static std::shared_ptr<Material> Parse(std::string name, std::string_view json, std::string& error);

    const std::string& shaderName() const { return m_shaderName; }
    Color color = Color::white();

private:
    std::string m_shaderName;
};
} // namespace hk::engine
