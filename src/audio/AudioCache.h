#pragma once
// Every clip the audio service has asked the resource registry for, by sound name. Entries are
// only added: a name whose clip failed to load keeps its empty entry, so later requests for it
// are silent. A lookup of a stored name allocates nothing.

#include "engine/audio/AudioClip.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hk
{
class AudioCache
{
public:
    // The stored clip (possibly null); on a miss the row is looked up and the clip loaded by
    // its resource id. A name without a row stores nothing.
    std::shared_ptr<engine::AudioClip> GetAudioClip(std::string_view audioName);
    // The stored clip, or null when the name was never loaded; never loads, never logs.
    std::shared_ptr<engine::AudioClip> GetExistAudioClip(std::string_view audioName) const;

private:
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    std::unordered_map<std::string, std::shared_ptr<engine::AudioClip>, NameHash, std::equal_to<>> m_name2Clip;
};
} // namespace hk
