#pragma once
// An audio clip: decoded sound held in memory in the mixer's format (AudioFormat), so that
// playing it needs no decoding and no file access. ".wav" entries decode through SDL2's WAV
// reader (PCM, ADPCM, float), ".ogg" entries through stb_vorbis (Ogg Vorbis); both are converted
// to the mixer's rate and channel layout once, when the clip loads.

#include "engine/assets/Asset.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hk::engine
{
// The one format the mixer works in.
struct AudioFormat
{
    static constexpr int SAMPLE_RATE = 48000;
    static constexpr int CHANNELS = 2;
};

class AudioClip final : public Asset
{
public:
    // Longest clip accepted, in seconds: a larger file is refused rather than filling memory.
    static constexpr double MAX_SECONDS = 15.0 * 60.0;

    // A clip of interleaved stereo float samples at AudioFormat::SAMPLE_RATE.
    AudioClip(std::string name, std::vector<float> samples);

    // The decoded clip, or null with the reason in `error`. `path` picks the decoder by its
    // extension.
    static std::shared_ptr<AudioClip> Decode(std::string_view path, std::string_view bytes, std::string& error);

    // Sample frames (one sample per channel).
    std::size_t frames() const { return m_samples.size() / AudioFormat::CHANNELS; }
    double length() const { return static_cast<double>(frames()) / AudioFormat::SAMPLE_RATE; }
    const float* data() const { return m_samples.data(); }

private:
    void ReleaseContent() override;

    std::vector<float> m_samples;
};
} // namespace hk::engine
