#pragma once
// A row of the table "audioConfig": a sound's name, the resource id of its clip, a volume that
// the table carries for its authors, and the music channel PlayMusic uses (-1: the first idle
// music channel, 0 to 3: that channel).

#include "res/ConfigItem.h"
#include "res/ConfigText.h"

#include <cstdint>
#include <string>

namespace hk
{
class AudioCfgItem final : public ConfigItem
{
public:
    std::int32_t id = 0;
    ConfigText name;
    float volume = 0.0f; // read with the row; the audio service does not use it
    std::int32_t channel = 0;

    // `name`.
    std::string GetKey() const override { return name.str(); }
    const ObjectParser::Type& GetType() const override;
};
} // namespace hk
