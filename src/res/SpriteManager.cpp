/*
 * Turns a sprite name into a sprite in two steps: the table row gives the atlas's resource id, and
 * the atlas then gives the sprite. The setters share that lookup; an image or button is given the
 * sprite itself, while a raw image gets a separate texture cut out of the atlas. Init has to come
 * first, since without the table a lookup ends in the missing-row message.
 */
#include "res/SpriteManager.h"

#include "app/GameLogger.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture2D.h"
#include "res/ResourceManager.h"

#include <stdexcept>

namespace hk
{
SpriteManager& SpriteManager::instance()
{
    static SpriteManager manager;
    return manager;
}

void SpriteManager::Init()
{
    m_cfg.Init();
}

std::shared_ptr<engine::Sprite> SpriteManager::GetSprite(const std::string& spriteName)
{
    const SpriteCfgItem* row = m_cfg.GetCfg(spriteName);
    if (!row)
    {
        GameLogger::LogError("SpriteManager GetSprite Error, null == cfgItem, name: " + spriteName);
        return nullptr;
    }
    std::shared_ptr<engine::SpriteAtlas> atlas =
        ResourceManager::instance().Instantiate<engine::SpriteAtlas>(row->resId);
    if (!atlas)
    {
        GameLogger::LogError("SpriteManager GetSprite Error, null == atlas, name: " + spriteName);
        return nullptr;
    }
    return atlas->GetSprite(spriteName);
}

// A failed lookup assigns null, so the image does not go on showing its previous sprite.
void SpriteManager::SetSprite(engine::Image* image, const std::string& spriteName)
{
    if (!image)
    {
        GameLogger::LogError("SpriteManager SetSprite Error, null == image, name: " + spriteName);
        return;
    }
    image->sprite = GetSprite(spriteName);
}

void SpriteManager::SetSprite(engine::Button* btn, const std::string& spriteName)
{
    // A null button and a button without an image end in the same message.
    engine::Image* image = btn ? btn->image() : nullptr;
    if (!image)
    {
        GameLogger::LogError("SpriteManager SetSprite Error, the button has no target image, name: " + spriteName);
        return;
    }
    image->sprite = GetSprite(spriteName);
}

void SpriteManager::SetSprite(engine::RawImage* rawImage, const std::string& spriteName)
{
    if (!rawImage)
    {
        GameLogger::LogError("SpriteManager SetSprite Error, null == rawImage, name: " + spriteName);
        return;
    }
    std::shared_ptr<engine::Sprite> sprite = GetSprite(spriteName);
    if (!sprite)
        return;
    // A 16 by 16 sprite at x 64, y 32 becomes a 16 by 16 texture whose pixel 0, 0 is the atlas's
    // pixel 64, 32. Fractions in the rectangle are cut off by the casts.
    const engine::Rect& rect = sprite->textureRect();
    const int x = static_cast<int>(rect.x);
    const int y = static_cast<int>(rect.y);
    const int width = static_cast<int>(rect.width);
    const int height = static_cast<int>(rect.height);
    try
    {
        auto texture = std::make_shared<engine::Texture2D>(width, height, sprite->name());
        texture->SetPixels(0, 0, width, height, sprite->texture()->GetPixels(x, y, width, height));
        texture->Apply();
        // Assigned last, so an exception in a step above leaves the old texture in place.
        rawImage->texture = std::move(texture);
    }
    catch (const std::exception& e) // the atlas's texture was unloaded meanwhile
    {
        GameLogger::LogError(std::string("SpriteManager SetSprite Error, ") + e.what() + ", name: " + spriteName);
    }
}
} // namespace hk
