/*
 * Ties each sound name to one shared clip: the first request finds the row through AudioMgr and
 * loads the clip by its id, and later ones return the stored pointer.
 */
#include "audio/AudioCache.h"

#include "audio/AudioMgr.h"
#include "res/ResourceManager.h"

namespace hk
{
std::shared_ptr<engine::AudioClip> AudioCache::GetAudioClip(std::string_view audioName)
{
    // Tested against end() and not for a null clip, so a stored null also counts as a hit and
    // returns here.
    if (auto it = m_name2Clip.find(audioName); it != m_name2Clip.end())
        return it->second;
    const AudioCfgItem* row = AudioMgr::instance().GetCfgItem(audioName);
    if (!row)
        return nullptr;
    std::shared_ptr<engine::AudioClip> clip = ResourceManager::instance().Instantiate<engine::AudioClip>(row->id);
    m_name2Clip.emplace(std::string(audioName), clip);
    return clip;
}

std::shared_ptr<engine::AudioClip> AudioCache::GetExistAudioClip(std::string_view audioName) const
{
    auto it = m_name2Clip.find(audioName);
    return it != m_name2Clip.end() ? it->second : nullptr;
}
} // namespace hk
