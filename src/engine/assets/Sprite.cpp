/*
 * Builds sprites behind a chain of checks. Create tests the texture, then the rectangle, then the
 * border; the first failure is logged and gives null. The constructor checks nothing, so it is
 * reached only through Create.
 */
#include "engine/assets/Sprite.h"

#include "engine/core/Log.h"

#include <fmt/format.h>

namespace hk::engine
{
Sprite::Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, std::string name, Vector4 border)
    : Object(std::move(name)), m_texture(std::move(texture)), m_rect(rect), m_pivot(pivot), m_border(border)
{
}

// A 24x16 rectangle takes the border (8, 4, 8, 4), since 16 <= 24 and 8 <= 16. Sums equal to the
// size pass too and leave no middle part.
bool Sprite::BorderFits(const Rect& rect, const Vector4& border)
{
    // Written so that a NaN fails every comparison.
    return border.x >= 0.0f && border.y >= 0.0f && border.z >= 0.0f && border.w >= 0.0f &&
           border.x + border.z <= rect.width && border.y + border.w <= rect.height;
}

bool Sprite::FitsInside(const Texture2D& texture, const Rect& rect)
{
    // Touching the far edge is allowed: x 32 with width 16 fits a texture 48 wide. A NaN fails
    // here as well.
    return rect.x >= 0.0f && rect.y >= 0.0f && rect.width >= 1.0f && rect.height >= 1.0f &&
           rect.x + rect.width <= static_cast<float>(texture.width()) &&
           rect.y + rect.height <= static_cast<float>(texture.height());
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, std::string name,
                                       Vector4 border)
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
    if (!BorderFits(rect, border))
    {
        Debug::LogError(fmt::format("Sprite.Create '{}': the border ({}, {}, {}, {}) does not fit inside the "
                                    "rectangle of {}x{}",
                                    name, border.x, border.y, border.z, border.w, rect.width, rect.height));
        return nullptr;
    }
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<Sprite>(new Sprite(std::move(texture), rect, pivot, std::move(name), border));
}
} // namespace hk::engine
