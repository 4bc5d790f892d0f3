#pragma once
// The sounds by name: the table "audioConfig" of the configuration archive.

#include "audio/AudioCfgItem.h"
#include "res/ConfigFile.h"

#include <memory>
#include <string_view>

namespace hk
{
class AudioCfg
{
public:
    // Loads the table (with the table loader's own messages).
    void Initialize();
    // The row of a sound. Null without a message before Initialize; null after
    // "null == audioCfg, name: " when the table has no such row.
    const AudioCfgItem* GetAudioCfg(std::string_view audioName) const;

private:
    std::unique_ptr<ConfigFile<AudioCfgItem>> m_audioCfg;
};
} // namespace hk
