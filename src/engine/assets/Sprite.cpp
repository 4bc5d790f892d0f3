#include "engine/assets/Sprite.h"

#include "engine/core/Log.h"

#include <fmt/format.h>

namespace hk::engine
{
Sprite::Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, std::string name)
    : Object(std::move(name)), m_texture(std::move(texture)), m_rect(rect), m_pivot(pivot)
{
}

bool Sprite::FitsInside(const Texture2D& texture, const Rect& rect)
{
    return rect.x >= 0.0f && rect.y >= 0.0f && rect.width >= 1.0f && rect.height >= 1.0f &&
           rect.x + rect.width <= static_cast<float>(texture.width()) &&
           rect.y + rect.height <= static_cast<float>(texture.height());
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, std::string name)
{
    if (!texture)
    {
        Debug::LogError("Sprite.Create '" + name + "': no texture");
        return nullptr;
    }
    if (!FitsInside(*texture, rect))
    {
        Debug::LogError(fmt::format("Sprite.Create '{}': the rectangle ({}, {}, {}, {}) is not inside the texture '{}' "
                                    "of {}x{}",
                                    name, rect.x, rect.y, rect.width, rect.height, texture->name(), texture->width(),
                                    texture->height()));
        return nullptr;
    }
    return std::shared_ptr<Sprite>(new Sprite(std::move(texture), rect, pivot, std::move(name)));
}
} // namespace hk::engine
