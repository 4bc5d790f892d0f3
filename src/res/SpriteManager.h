#pragma once
// Sprites by name for scripts: the table "sprite2atlas.bytes" names the atlas resource that
// holds each sprite; the atlas is loaded through the resource registry once and shared. Main
// thread only.

#include "engine/assets/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "res/SpriteCfg.h"

#include <memory>
#include <string>

namespace hk
{
class SpriteManager
{
public:
    static SpriteManager& instance();
    // A manager of one's own (scripts may make one); empty until its Init.
    SpriteManager() = default;

    // Loads the table; the start-up sequence calls it once after the hot update.
    void Init();

    // The sprite, or null after a message naming the missing row or atlas.
    std::shared_ptr<engine::Sprite> GetSprite(const std::string& spriteName);
    // Sets the image's sprite (clears it when there is none).
    void SetSprite(engine::Image* image, const std::string& spriteName);
    // The same on the button's target image.
    void SetSprite(engine::Button* btn, const std::string& spriteName);
    // Gives the raw image a new texture holding a copy of the sprite's pixels; leaves it
    // unchanged when there is no sprite.
    void SetSprite(engine::RawImage* rawImage, const std::string& spriteName);

private:
    SpriteCfg m_cfg;
};
} // namespace hk
