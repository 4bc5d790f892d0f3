/*
 * Reads a material from JSON and keeps its shader parameters. Parse yields a whole material or
 * null with the first fault in `error`. Floats and vectors live in separate maps but share one
 * version counter, which the setters raise.
 */
#include "engine/assets/Material.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace hk::engine
{
Material::Material(std::string shaderName, std::string name)
    : Asset(std::move(name), AssetKind::Material), m_shaderName(std::move(shaderName))
{
}

std::shared_ptr<Material> Material::Parse(std::string name, std::string_view json, std::string& error)
{
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
    {
        error = "expected a JSON object";
        return nullptr;
    }
    // One unknown key refuses the whole material, so a misspelt "color" is reported instead of
    // ignored.
    for (const auto& [key, value] : doc.items())
        if (key != "shader" && key != "color")
        {
            error = "unknown key '" + key + "'";
            return nullptr;
        }
    auto shader = doc.find("shader");
    if (shader == doc.end() || !shader->is_string() || shader->get_ref<const std::string&>().empty())
    {
        error = "'shader' must be a non-empty string";
        return nullptr;
    }
    auto material = std::make_shared<Material>(shader->get<std::string>(), std::move(name));
    // Without the key the tint stays white. On a bad one the material built above is simply
    // dropped.
    if (auto color = doc.find("color"); color != doc.end())
    {
        if (!color->is_array() || color->size() != 4 ||
            !std::all_of(color->begin(), color->end(), [](const nlohmann::json& c) { return c.is_number(); }))
        {
            error = "'color' must be [r, g, b, a]";
            return nullptr;
        }
        material->color = {(*color)[0].get<float>(), (*color)[1].get<float>(), (*color)[2].get<float>(),
                           (*color)[3].get<float>()};
    }
    return material;
}

// Raises the version even if the value is the one already stored.
void Material::SetFloat(const std::string& name, float value)
{
    m_floats[name] = value;
    ++m_version;
}

float Material::GetFloat(const std::string& name) const
{
    // Looks up with find, so that reading an unset name adds no entry and HasProperty stays false
    // for it.
    auto it = m_floats.find(name);
    return it == m_floats.end() ? 0.0f : it->second;
}

void Material::SetVector(const std::string& name, Vector4 value)
{
    m_vectors[name] = value;
    ++m_version;
}

Vector4 Material::GetVector(const std::string& name) const
{
    auto it = m_vectors.find(name);
    return it == m_vectors.end() ? Vector4{} : it->second;
}

// Tells a parameter set to 0 from one that was not set, which the getters cannot.
bool Material::HasProperty(const std::string& name) const
{
    return m_floats.contains(name) || m_vectors.contains(name);
}
} // namespace hk::engine
