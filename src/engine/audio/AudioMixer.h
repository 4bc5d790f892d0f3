#pragma once
// The engine's mixer: at the end of every frame it advances each playing source by the frame's
// game time and sums them, each scaled by its volume, into blocks that go to the audio output.
// The blocks are mixed into one buffer allocated once; a frame's length in sample frames is
// carried in a fraction, so that frame times of any length add up to the exact sample count.
// Main thread only.

#include "engine/audio/AudioOutput.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace hk::engine
{
class AudioSource;

class AudioMixer
{
public:
    // Frames per mixed block.
    static constexpr std::size_t BLOCK_FRAMES = 1024;

    static AudioMixer& instance();

    // Null puts the null output back. The previous output is closed.
    void SetOutput(std::unique_ptr<AudioOutput> output);
    AudioOutput& output() const { return *m_output; }

    // Advances the sources by `seconds` of game time and writes the mix to the output.
    void Step(double seconds);
    // Adds `frames` frames of every audible source to `out` (interleaved stereo) and advances
    // them.
    void MixInto(float* out, std::size_t frames);
    // Forgets the fraction of a sample frame carried between steps (the runtime's reset).
    void ResetClock() { m_owed = 0.0; }

private:
    friend class AudioSource;
    AudioMixer();
    void Add(AudioSource* source);
    void Remove(AudioSource* source);
    static void MixSource(AudioSource& source, float* out, std::size_t frames);

    std::vector<AudioSource*> m_sources;
    std::vector<float> m_block;
    std::unique_ptr<AudioOutput> m_output;
    double m_owed = 0.0;
};
} // namespace hk::engine
