#pragma once
// A sprite: a rectangle of a texture (in the texture's pixel coordinates, top-left origin), a
// pivot, a fraction of the rectangle, and borders: the pixels at each side that a sliced image
// keeps unscaled. Sprites share their texture.

#include "engine/assets/Texture2D.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <memory>
#include <string>

namespace hk::engine
{
// Shared by its holders; scripts reach it without owning it, so it hands out shares of itself.
class Sprite final : public Object, public std::enable_shared_from_this<Sprite>
{
public:
    // Null, with the reason in the engine's log, when there is no texture, `rect` does not lie
    // inside it at least one pixel wide and high, or `border` does not fit inside `rect`.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          std::string name = {}, Vector4 border = {});
    // The same test without the message.
    static bool FitsInside(const Texture2D& texture, const Rect& rect);
    // Borders are whole or fractional pixels, none negative, each pair no wider than the rectangle.
    static bool BorderFits(const Rect& rect, const Vector4& border);

    const std::shared_ptr<Texture2D>& texture() const { return m_texture; }
    const Rect& rect() const { return m_rect; }
    // Where the sprite's pixels lie in its texture: the rectangle itself (sprites are not packed
    // further).
    const Rect& textureRect() const { return m_rect; }
    Vector2 pivot() const { return m_pivot; }
    // Left, bottom, right and top borders in pixels of the sprite (x, y, z, w).
    const Vector4& border() const { return m_border; }
    bool hasBorder() const { return m_border.x > 0 || m_border.y > 0 || m_border.z > 0 || m_border.w > 0; }

private:
    Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, std::string name, Vector4 border);

    std::shared_ptr<Texture2D> m_texture;
    Rect m_rect;
    Vector2 m_pivot;
    Vector4 m_border;
};
} // namespace hk::engine
