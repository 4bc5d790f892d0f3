/*
 * Carries mixed blocks to a sound device or into a WAV file. The device output queues blocks in
 * SDL and drops them when too much is waiting, while the file output converts them to 16-bit
 * samples, appends them and then rewrites the header at the front. A file failure is remembered
 * and ends the recording without stopping the run. If no device opens, the caller still gets a
 * usable output that discards sound.
 */
#include "engine/audio/AudioOutput.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"

#include <SDL.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace hk::engine
{
namespace
{
// Stores the low byte first whatever the machine's own order: 48000 (0xBB80) in 4 bytes becomes 80
// BB 00 00.
void PutLe(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Plays through an SDL audio device; frames are queued from the main thread, so no callback
// runs on SDL's thread. A queue that runs ahead (frames faster than real time) is not fed
// further, so that sound never lags far behind the picture.
class DeviceAudioOutput final : public AudioOutput
{
public:
    // SDL opens a device paused, so without this call the queued sound would never play.
    explicit DeviceAudioOutput(SDL_AudioDeviceID device) : m_device(device) { SDL_PauseAudioDevice(device, 0); }
    ~DeviceAudioOutput() override
    {
        SDL_CloseAudioDevice(m_device);
        // Balances the SDL_InitSubSystem call made in OpenDeviceAudioOutput, after the device is
        // closed.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void Write(const float* samples, std::size_t frames) override
    {
        // A quarter of a second: 12,000 frames of 8 bytes, or 96,000 bytes. The check precedes
        // queuing, so one block can still go past it; beyond that, whole blocks are dropped.
        constexpr Uint32 MAX_QUEUED = AudioFormat::SAMPLE_RATE / 4 * AudioFormat::CHANNELS * sizeof(float);
        if (SDL_GetQueuedAudioSize(m_device) > MAX_QUEUED)
            return;
        SDL_QueueAudio(m_device, samples, static_cast<Uint32>(frames * AudioFormat::CHANNELS * sizeof(float)));
    }

private:
    SDL_AudioDeviceID m_device;
};
} // namespace

std::unique_ptr<WavFileAudioOutput> WavFileAudioOutput::Open(const std::filesystem::path& path, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    // The constructor already writes a header for zero frames, so a run without sound leaves a
    // valid empty recording. If that write fails, destroying `out` closes the file.
    std::unique_ptr<WavFileAudioOutput> out(new WavFileAudioOutput(file));
    if (out->m_failed)
    {
        error = "cannot write " + path.string();
        return nullptr;
    }
    return out;
}

WavFileAudioOutput::WavFileAudioOutput(std::FILE* file) : m_file(file)
{
    WriteHeader();
}

WavFileAudioOutput::~WavFileAudioOutput()
{
    std::fclose(m_file);
}

void WavFileAudioOutput::WriteHeader()
{
    constexpr std::uint32_t BYTES_PER_FRAME = AudioFormat::CHANNELS * 2;
    // The cap keeps the RIFF size below, 36 more than this, within 32 bits: 0xFFFFFFDB + 36 is
    // 0xFFFFFFFF. One second is 48,000 frames, giving 192,000 data bytes and a RIFF size of
    // 192,036.
    const auto dataBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_frames * BYTES_PER_FRAME, 0xFFFFFFDBu));
    std::array<std::uint8_t, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    PutLe(&h[4], 36 + dataBytes, 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    PutLe(&h[16], 16, 4);
    PutLe(&h[20], 1, 2); // PCM
    PutLe(&h[22], AudioFormat::CHANNELS, 2);
    PutLe(&h[24], AudioFormat::SAMPLE_RATE, 4);
    PutLe(&h[28], AudioFormat::SAMPLE_RATE * BYTES_PER_FRAME, 4);
    PutLe(&h[32], BYTES_PER_FRAME, 2);
    PutLe(&h[34], 16, 2);
    std::memcpy(&h[36], "data", 4);
    PutLe(&h[40], dataBytes, 4);
    // The last seek returns to the end so that the next samples are appended instead of
    // overwriting those after the header. An earlier failure skips all file access.
    m_failed = m_failed || std::fseek(m_file, 0, SEEK_SET) != 0 ||
               std::fwrite(h.data(), 1, h.size(), m_file) != h.size() || std::fseek(m_file, 0, SEEK_END) != 0;
}

void WavFileAudioOutput::Write(const float* samples, std::size_t frames)
{
    if (m_failed || frames == 0)
        return;
    const std::size_t count = frames * AudioFormat::CHANNELS;
    if (m_pcm.size() < count)
        m_pcm.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_pcm[i] = static_cast<std::int16_t>(std::lrint(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    // The file's samples are little-endian, as is every machine we build for.
    static_assert(std::endian::native == std::endian::little);
    if (std::fwrite(m_pcm.data(), sizeof(std::int16_t), count, m_file) != count)
    {
        // m_frames is not advanced, so the header keeps describing the blocks written before.
        // Later calls return at the top, so this is logged once.
        m_failed = true;
        Debug::LogError("audio output: writing the WAV file failed; the rest of the run is not recorded");
        return;
    }
    // The count must grow before WriteHeader, which derives the sizes from it. The flush then
    // hands samples and header to the system.
    m_frames += frames;
    WriteHeader();
    std::fflush(m_file);
}

std::unique_ptr<AudioOutput> OpenDeviceAudioOutput()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        Debug::LogWarning(std::string("no sound device (") + SDL_GetError() + "); the run goes on silently");
        return std::make_unique<NullAudioOutput>();
    }
    SDL_AudioSpec want{};
    want.freq = AudioFormat::SAMPLE_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = AudioFormat::CHANNELS;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // The zero for allowed changes makes SDL convert to the hardware's format itself, so the
    // mixer's blocks fit as they are. With no callback set in `want`, the device plays from its
    // queue.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
    {
        Debug::LogWarning(std::string("no sound device (") + SDL_GetError() + "); the run goes on silently");
        // No output object exists to undo the initialisation here, so it is undone at once, after
        // the error text has been read.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<NullAudioOutput>();
    }
    return std::make_unique<DeviceAudioOutput>(device);
}
} // namespace hk::engine
