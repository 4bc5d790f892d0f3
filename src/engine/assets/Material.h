#pragma once
// A material: the shader it draws with, by name, a tint and named float and vector parameters
// for the shader. The renderer knows a few shaders by name (engine/render/PixelShaders.h);
// others draw as the default material. A ".mat" asset is a JSON object { "shader": "UI/Gray" }
// with an optional "color": [r, g, b, a] (0..1).

#include "engine/assets/Asset.h"
#include "engine/core/Math.h"
#include "engine/ui/Color.h"

#include <map>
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

    // Parameters; one that was never set reads as 0.
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetVector(const std::string& name, Vector4 value);
    Vector4 GetVector(const std::string& name) const;
    bool HasProperty(const std::string& name) const;
    // Grows with every parameter change, so that drawings made with older values can be told.
    unsigned long long version() const { return m_version; }

private:
    std::string m_shaderName;
    std::map<std::string, float, std::less<>> m_floats;
    std::map<std::string, Vector4, std::less<>> m_vectors;
    unsigned long long m_version = 0;
};
} // namespace hk::engine
