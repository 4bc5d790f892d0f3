#pragma once
// Where the mixed sound goes. The mixer hands each block of interleaved stereo float samples at
// AudioFormat::SAMPLE_RATE to one output: the null output (the headless default) drops them, the
// WAV file output records the run, and the device output plays them through SDL.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hk::engine
{
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;
    // `frames` frames of mixed sound, two samples each, in -1..1 (louder is clipped).
    virtual void Write(const float* samples, std::size_t frames) = 0;
};

class NullAudioOutput final : public AudioOutput
{
public:
    void Write(const float*, std::size_t) override {}
};

// A 16-bit PCM stereo WAV file; its header is brought up to date on every write, so the file is
// complete whenever the process ends.
class WavFileAudioOutput final : public AudioOutput
{
public:
    // Null with the reason in `error` when the file cannot be created.
    static std::unique_ptr<WavFileAudioOutput> Open(const std::filesystem::path& path, std::string& error);
    ~WavFileAudioOutput() override;

    void Write(const float* samples, std::size_t frames) override;
    std::uint64_t framesWritten() const { return m_frames; }

private:
    explicit WavFileAudioOutput(std::FILE* file);
    void WriteHeader();

    std::FILE* m_file;
    std::uint64_t m_frames = 0;
    std::vector<std::int16_t> m_pcm; // conversion buffer, grown to the largest block once
    bool m_failed = false;
};

// The sound device through SDL, or, when no device can be opened, the null output after one
// warning in the engine's log: the run goes on silently.
std::unique_ptr<AudioOutput> OpenDeviceAudioOutput();
} // namespace hk::engine
