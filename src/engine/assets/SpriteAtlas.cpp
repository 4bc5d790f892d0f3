/*
 * Builds an atlas from its JSON text. Parse checks the document's outline, obtains the texture
 * through the caller's loader, then turns each entry into a sprite that shares that texture. The
 * helpers report failure by returning null with the reason in `error`, and Parse passes the first
 * one on, so a caller gets either a complete atlas or none. Names map to positions in the sprite
 * list, which ties the two containers together.
 */
#include "engine/assets/SpriteAtlas.h"

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>

namespace hk::engine
{
namespace
{
using Json = nlohmann::json;

// A number written as 3.0 parses as floating point and is refused. So is 3000000000, because the
// callers go on to read the value as an int.
bool IsWholeNumber(const Json& v)
{
    return v.is_number_integer() && v.get<long long>() >= INT_MIN && v.get<long long>() <= INT_MAX;
}

// Keys of `object` other than `allowed`: the first one, or empty.
std::string UnknownKey(const Json& object, std::initializer_list<std::string_view> allowed)
{
    // nlohmann::json keeps object keys sorted, so of several unknown keys the alphabetically first
    // is reported, not the first in the file.
    for (const auto& [key, value] : object.items())
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            return key;
    return {};
}

std::shared_ptr<Texture2D> LoadTexture(const Json& doc, const AssetDependencyLoader& dependencies, std::string& error)
{
    auto entry = doc.find("texture");
    // The type is tested before get_ref below, which throws when the value is not a string.
    if (entry == doc.end() || !entry->is_string())
    {
        error = "'texture' must be the path of a .png file";
        return nullptr;
    }
    const std::string& path = entry->get_ref<const std::string&>();
    // Only a texture, so that an atlas can never load itself or another atlas.
    if (!IsPlainRelativePath(path) || AssetKindOf(path) != AssetKind::Texture)
    {
        error = "'texture' must be a relative path to a .png file inside the atlas's folder, not '" + path + "'";
        return nullptr;
    }
    // An empty loader counts as a failed load. The cast below gives null for a null asset and for
    // one of another type, so a single test covers all these cases.
    std::shared_ptr<Asset> asset = dependencies ? dependencies(path) : nullptr;
    auto texture = std::dynamic_pointer_cast<Texture2D>(asset);
    if (!texture)
        error = "its texture '" + path + "' cannot be loaded";
    return texture;
}

// One entry of "sprites", checked against the texture.
std::shared_ptr<Sprite> ParseSprite(const Json& item, std::size_t index, const std::shared_ptr<Texture2D>& texture,
                                    std::string& error)
{
    const std::string where = "sprite " + std::to_string(index);
    if (!item.is_object())
    {
        error = where + ": expected an object";
        return nullptr;
    }
    if (std::string key = UnknownKey(item, {"name", "rect", "pivot", "border"}); !key.empty())
    {
        error = where + ": unknown key '" + key + "'";
        return nullptr;
    }
    auto name = item.find("name");
    if (name == item.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
    {
        error = where + ": 'name' must be a non-empty string";
        return nullptr;
    }
    // Refers to the string inside the parsed document, so it is valid only while that document
    // lives.
    const std::string& spriteName = name->get_ref<const std::string&>();
    auto rect = item.find("rect");
    // The order matters: the array and size tests come before the elements are examined and
    // indexed.
    if (rect == item.end() || !rect->is_array() || rect->size() != 4 ||
        !std::all_of(rect->begin(), rect->end(), IsWholeNumber))
    {
        error = where + " '" + spriteName + "': 'rect' must be [x, y, width, height] in whole pixels";
        return nullptr;
    }
    const int x = (*rect)[0].get<int>();
    const int y = (*rect)[1].get<int>();
    const int w = (*rect)[2].get<int>();
    const int h = (*rect)[3].get<int>();
    // Tested on the integers, so the message can name the entry and its exact numbers. A width or
    // height of 0 is refused here too.
    if (!texture->Contains(x, y, w, h))
    {
        error = where + " '" + spriteName + "': the rectangle [" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                std::to_string(w) + ", " + std::to_string(h) + "] is not inside the texture of " +
                std::to_string(texture->width()) + "x" + std::to_string(texture->height());
        return nullptr;
    }
    // Used when the entry has no pivot. A given pivot is not limited to 0..1: [2, -1] is accepted.
    Vector2 pivot{0.5f, 0.5f};
    if (auto p = item.find("pivot"); p != item.end())
    {
        if (!p->is_array() || p->size() != 2 || !(*p)[0].is_number() || !(*p)[1].is_number())
        {
            error = where + " '" + spriteName + "': 'pivot' must be [x, y]";
            return nullptr;
        }
        pivot = {(*p)[0].get<float>(), (*p)[1].get<float>()};
    }
    // Optional [left, bottom, right, top]: the pixels a sliced image keeps unscaled.
    Vector4 border{};
    if (auto b = item.find("border"); b != item.end())
    {
        if (!b->is_array() || b->size() != 4 || !std::all_of(b->begin(), b->end(), IsWholeNumber))
        {
            error = where + " '" + spriteName + "': 'border' must be [left, bottom, right, top] in whole pixels";
            return nullptr;
        }
        const int left = (*b)[0].get<int>(), bottom = (*b)[1].get<int>(), right = (*b)[2].get<int>(),
                  top = (*b)[3].get<int>();
        border = {static_cast<float>(left), static_cast<float>(bottom), static_cast<float>(right),
                  static_cast<float>(top)};
        // Sprite::Create tests this again, but it only writes to the log; testing here fills
        // `error`. In a rectangle 24 wide, left 20 and right 8 make 28 and are refused.
        if (!Sprite::BorderFits(Rect{0, 0, static_cast<float>(w), static_cast<float>(h)}, border))
        {
            error = where + " '" + spriteName + "': the border [" + std::to_string(left) + ", " +
                    std::to_string(bottom) + ", " + std::to_string(right) + ", " + std::to_string(top) +
                    "] does not fit inside the rectangle of " + std::to_string(w) + "x" + std::to_string(h);
            return nullptr;
        }
    }
    // The rectangle lies inside a texture of at most 8192 pixels a side, so these ints convert to
    // float exactly and Create's own test agrees with Contains.
    const Rect r{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
    return Sprite::Create(texture, r, pivot, spriteName, border);
}
} // namespace

std::shared_ptr<SpriteAtlas> SpriteAtlas::Parse(std::string name, std::string_view json,
                                                const AssetDependencyLoader& dependencies, std::string& error)
{
    // The last argument turns exceptions off: malformed text gives a discarded value, tested next.
    const Json doc = Json::parse(json, nullptr, false);
    if (doc.is_discarded())
    {
        error = "malformed JSON";
        return nullptr;
    }
    if (!doc.is_object())
    {
        error = "expected an object with \"texture\" and \"sprites\"";
        return nullptr;
    }
    if (std::string key = UnknownKey(doc, {"texture", "sprites"}); !key.empty())
    {
        error = "unknown key '" + key + "'";
        return nullptr;
    }
    // Tested before the texture is loaded, so a wrong outline costs no image decoding. An empty
    // list is accepted and gives an atlas without sprites.
    auto sprites = doc.find("sprites");
    if (sprites == doc.end() || !sprites->is_array())
    {
        error = "'sprites' must be a list";
        return nullptr;
    }
    std::shared_ptr<Texture2D> texture = LoadTexture(doc, dependencies, error);
    if (!texture)
        return nullptr;

    // Held only locally until the end: an early return below destroys the half-filled atlas.
    std::shared_ptr<SpriteAtlas> atlas(new SpriteAtlas(std::move(name), texture));
    atlas->m_sprites.reserve(sprites->size());
    for (std::size_t i = 0; i < sprites->size(); ++i)
    {
        std::shared_ptr<Sprite> sprite = ParseSprite((*sprites)[i], i, texture, error);
        if (!sprite)
            return nullptr;
        atlas->m_sprites.push_back(std::move(sprite));
        // `sprite` has been moved from, so the name is read back from the list. Each pass appends
        // exactly one sprite, which makes `i` its position. If entries 0 and 3 are both "icon",
        // the second emplace inserts nothing and the error names sprite 3.
        if (!atlas->m_byName.emplace(atlas->m_sprites.back()->name(), i).second)
        {
            error =
                "sprite " + std::to_string(i) + ": the name '" + atlas->m_sprites.back()->name() + "' is used twice";
            return nullptr;
        }
    }
    return atlas;
}

// The map's transparent hash and comparison let it search by string_view without building a
// std::string.
std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const
{
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : m_sprites[it->second];
}

// The map holds positions in the list, so both are emptied together; afterwards GetSprite returns
// null for every name. Sprites held elsewhere keep their own share of the texture.
void SpriteAtlas::ReleaseContent()
{
    m_byName.clear();
    m_sprites.clear();
    m_texture.reset();
}
} // namespace hk::engine
