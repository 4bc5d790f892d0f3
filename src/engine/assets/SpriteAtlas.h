#pragma once
// A sprite atlas: named sprites over one texture. A ".spriteatlas" asset is a JSON file beside
// its ".png" texture in the same archive (or folder):
//
//     { "texture": "common.png",
//       "sprites": [ { "name": "btn_ok", "rect": [0, 0, 32, 16] },
//                    { "name": "icon", "rect": [32, 0, 16, 16], "pivot": [0.5, 0] },
//                    { "name": "panel", "rect": [0, 16, 24, 16], "border": [8, 4, 8, 4] } ] }
//
// "texture" is the path of the texture relative to the atlas's folder; each "rect" is
// [x, y, width, height] in whole pixels from the texture's top-left corner and must lie inside
// it; "pivot" is optional ([0.5, 0.5]); "border" is optional ([0, 0, 0, 0]): left, bottom, right
// and top in whole pixels, none negative, left + right within the width and bottom + top within
// the height. Names are unique. A file that breaks any of this is
// refused as a whole, with the reason.

#include "engine/assets/Asset.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hk::engine
{
class SpriteAtlas final : public Asset
{
public:
    // The atlas of `json`, its texture obtained through `dependencies`; null with the reason in
    // `error`.
    static std::shared_ptr<SpriteAtlas> Parse(std::string name, std::string_view json,
                                              const AssetDependencyLoader& dependencies, std::string& error);

    // The sprite of that name, or null.
    std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
    // Every sprite, in file order.
    const std::vector<std::shared_ptr<Sprite>>& GetSprites() const { return m_sprites; }
    int spriteCount() const { return static_cast<int>(m_sprites.size()); }
    const std::shared_ptr<Texture2D>& texture() const { return m_texture; }

private:
    SpriteAtlas(std::string name, std::shared_ptr<Texture2D> texture)
        : Asset(std::move(name), AssetKind::SpriteAtlas), m_texture(std::move(texture))
    {
    }
    void ReleaseContent() override;

    std::shared_ptr<Texture2D> m_texture;
    std::vector<std::shared_ptr<Sprite>> m_sprites;
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> m_byName;
};
} // namespace hk::engine
