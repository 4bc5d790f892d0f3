#include "engine/audio/AudioMixer.h"

#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

namespace hk::engine
{
AudioMixer& AudioMixer::instance()
{
    // Never destroyed: sources of the scene may outlive any static order at exit.
    static AudioMixer* mixer = new AudioMixer();
    return *mixer;
}

AudioMixer::AudioMixer() : m_block(BLOCK_FRAMES * AudioFormat::CHANNELS), m_output(std::make_unique<NullAudioOutput>())
{
}

void AudioMixer::SetOutput(std::unique_ptr<AudioOutput> output)
{
    m_output = output ? std::move(output) : std::make_unique<NullAudioOutput>();
}

void AudioMixer::Add(AudioSource* source)
{
    source->m_mixerSlot = m_sources.size();
    m_sources.push_back(source);
}

void AudioMixer::Remove(AudioSource* source)
{
    const std::size_t slot = source->m_mixerSlot;
    m_sources[slot] = m_sources.back();
    m_sources[slot]->m_mixerSlot = slot;
    m_sources.pop_back();
}

void AudioMixer::Step(double seconds)
{
    if (!(seconds > 0.0))
        return;
    m_owed += seconds * AudioFormat::SAMPLE_RATE;
    // A frame time given in float (1/60, 0.02) lands a hair below a whole sample count: that
    // hair counts as the whole sample, and the carry goes slightly negative instead.
    const double whole = std::floor(m_owed + 1e-3);
    m_owed -= whole;
    for (auto left = static_cast<std::size_t>(whole); left > 0;)
    {
        const std::size_t frames = std::min(left, BLOCK_FRAMES);
        std::fill_n(m_block.begin(), frames * AudioFormat::CHANNELS, 0.0f);
        MixInto(m_block.data(), frames);
        m_output->Write(m_block.data(), frames);
        left -= frames;
    }
}

void AudioMixer::MixInto(float* out, std::size_t frames)
{
    for (AudioSource* source : m_sources)
        if (source->IsPlaying() && source->isActiveAndEnabled())
            MixSource(*source, out, frames);
}

void AudioMixer::MixSource(AudioSource& source, float* out, std::size_t frames)
{
    const AudioClip& clip = *source.m_clip;
    const std::size_t length = clip.frames();
    const float gain = source.mute ? 0.0f : source.m_volume;
    const float* samples = clip.data();
    while (frames > 0)
    {
        // An unloaded clip holds nothing any more: the source ends.
        if (length == 0 || source.m_position >= length)
        {
            if (length == 0 || !source.loop)
            {
                source.Stop();
                return;
            }
            source.m_position = 0;
        }
        const std::size_t n = std::min(frames, length - source.m_position);
        if (gain > 0.0f)
        {
            const float* in = samples + source.m_position * AudioFormat::CHANNELS;
            for (std::size_t i = 0; i < n * AudioFormat::CHANNELS; ++i)
                out[i] += in[i] * gain;
        }
        out += n * AudioFormat::CHANNELS;
        source.m_position += n;
        frames -= n;
    }
    // A clip that ends exactly with the block is done now, not one block later.
    if (source.m_position >= length && !source.loop)
        source.Stop();
}
} // namespace hk::engine
