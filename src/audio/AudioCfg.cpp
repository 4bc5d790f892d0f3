/*
 * Loads the sound table on Initialize and passes each lookup to it by name, logging the names it
 * does not hold.
 */
#include "audio/AudioCfg.h"

#include "app/GameLogger.h"

namespace hk
{
void AudioCfg::Initialize()
{
    m_audioCfg = std::make_unique<ConfigFile<AudioCfgItem>>("audioConfig");
}

const AudioCfgItem* AudioCfg::GetAudioCfg(std::string_view audioName) const
{
    if (!m_audioCfg)
        return nullptr;
    const AudioCfgItem* item = m_audioCfg->GetItem(audioName);
    if (!item)
        GameLogger::LogError(std::string("null == audioCfg, name: ").append(audioName));
    return item;
}
} // namespace hk
