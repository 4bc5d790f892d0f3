/*
 * Turns the bytes of a sound file into the stereo float samples that the mixer reads directly.
 * Decode picks a decoder from the path's ending; the decoder unpacks the file to raw samples in
 * the file's own rate and layout, and Convert brings those to the mixer's format and builds the
 * clip. Each stage that refuses its input returns null and leaves the reason in the caller's error
 * string. Length is checked in seconds before conversion, so an overlong sound costs no conversion
 * buffer.
 */
#include "engine/audio/AudioClip.h"

#include <SDL.h>
#include <cstring>
#include <limits>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace hk::engine
{
namespace
{
// The size test comes first, since a text shorter than the ending would put the start pointer
// before its beginning. "a.OGG" with ".ogg" compares from offset 1 and matches.
bool EndsWithNoCase(std::string_view text, std::string_view ending)
{
    return text.size() >= ending.size() &&
           SDL_strncasecmp(text.data() + text.size() - ending.size(), ending.data(), ending.size()) == 0;
}

// Converts decoded sound of any rate, layout and sample type SDL knows into the mixer's format.
std::shared_ptr<AudioClip> Convert(std::string name, const void* data, std::size_t bytes, SDL_AudioFormat format,
                                   int channels, int rate, std::string& error)
{
    const std::size_t frameBytes =
        static_cast<std::size_t>(SDL_AUDIO_BITSIZE(format) / 8) * static_cast<std::size_t>(channels);
    // These zero checks also protect the divisions by frameBytes and rate just below.
    if (channels <= 0 || rate <= 0 || frameBytes == 0)
    {
        error = "no sound in the file";
        return nullptr;
    }
    // For 16-bit stereo at 44100 Hz a frame is 4 bytes, so 900 seconds come to 158,760,000 bytes;
    // exactly that much still passes.
    if (static_cast<double>(bytes / frameBytes) / rate > AudioClip::MAX_SECONDS)
    {
        error = "longer than " + std::to_string(static_cast<int>(AudioClip::MAX_SECONDS)) + " seconds";
        return nullptr;
    }
    if (bytes > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    {
        error = "too large";
        return nullptr;
    }
    SDL_AudioCVT cvt;
    // Zero means the input already has the mixer's format, which is no error: the conversion then
    // leaves the bytes as they are. A negative result is a failure.
    if (SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(channels), rate, AUDIO_F32SYS, AudioFormat::CHANNELS,
                          AudioFormat::SAMPLE_RATE) < 0)
    {
        error = std::string("cannot convert the sound: ") + SDL_GetError();
        return nullptr;
    }
    // The conversion runs in place, in a buffer of len_mult times the input.
    if (bytes > static_cast<std::size_t>(std::numeric_limits<int>::max() / cvt.len_mult))
    {
        error = "too large";
        return nullptr;
    }
    // With a len_mult of 4 the check above admits at most 536,870,911 bytes, so this size still
    // fits the int lengths SDL works with.
    std::vector<Uint8> buffer(bytes * static_cast<std::size_t>(cvt.len_mult));
    std::memcpy(buffer.data(), data, bytes);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&cvt) < 0)
    {
        error = std::string("cannot convert the sound: ") + SDL_GetError();
        return nullptr;
    }
    // len_cvt is the converted size in bytes, often less than the buffer holds. A stereo float
    // frame takes 8 bytes, so 384,000 bytes give 48,000 frames; a trailing partial frame is
    // dropped.
    const std::size_t frames = static_cast<std::size_t>(cvt.len_cvt) / (sizeof(float) * AudioFormat::CHANNELS);
    std::vector<float> samples(frames * AudioFormat::CHANNELS);
    std::memcpy(samples.data(), buffer.data(), samples.size() * sizeof(float));
    return std::make_shared<AudioClip>(std::move(name), std::move(samples));
}

std::shared_ptr<AudioClip> DecodeWav(std::string name, std::string_view bytes, std::string& error)
{
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // The stream reads straight from `bytes` without copying. The 1 passed to the loader makes it
    // close the stream, on failure too, so nothing here frees it.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length))
    {
        error = std::string("not a readable WAV file: ") + SDL_GetError();
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip =
        Convert(std::move(name), buffer, length, spec.format, spec.channels, spec.freq, error);
    // Convert has copied the samples by now, so SDL's buffer can go whether or not a clip came
    // out.
    SDL_FreeWAV(buffer);
    return clip;
}

// Decodes to 16-bit samples in chunks, then hands them to Convert. The decoder handle must be
// closed on every way out once it has opened.
std::shared_ptr<AudioClip> DecodeOgg(std::string name, std::string_view bytes, std::string& error)
{
    int failure = 0;
    stb_vorbis* vorbis = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &failure, nullptr);
    if (!vorbis)
    {
        error = "not a readable Ogg Vorbis file";
        return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    const int channels = info.channels;
    const auto rate = static_cast<int>(info.sample_rate);
    // The stream's length is read from its last page: a file is refused before anything is
    // decoded when it claims more sound than a clip may hold.
    const unsigned length = stb_vorbis_stream_length_in_samples(vorbis);
    // The order matters: the rate is known to be positive before it divides the length.
    if (channels <= 0 || rate <= 0 || static_cast<double>(length) / rate > AudioClip::MAX_SECONDS)
    {
        stb_vorbis_close(vorbis);
        error = channels <= 0 || rate <= 0
                    ? "no sound in the file"
                    : "longer than " + std::to_string(static_cast<int>(AudioClip::MAX_SECONDS)) + " seconds";
        return nullptr;
    }
    std::vector<short> pcm;
    // Room for 4096 frames. The decoder is told the size in shorts but answers in frames per
    // channel, hence the multiplication by channels when appending.
    std::vector<short> chunk(4096 * static_cast<std::size_t>(channels));
    for (;;)
    {
        const int frames =
            stb_vorbis_get_samples_short_interleaved(vorbis, channels, chunk.data(), static_cast<int>(chunk.size()));
        if (frames <= 0)
            break;
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + frames * channels);
        // The length claimed by the stream may be missing or too small, so the limit is applied
        // again to what was really decoded. At 44100 Hz it is 39,690,000 frames, overrun by one
        // chunk at most.
        if (pcm.size() / static_cast<std::size_t>(channels) > static_cast<std::size_t>(AudioClip::MAX_SECONDS * rate))
        {
            stb_vorbis_close(vorbis);
            error = "longer than " + std::to_string(static_cast<int>(AudioClip::MAX_SECONDS)) + " seconds";
            return nullptr;
        }
    }
    stb_vorbis_close(vorbis);
    return Convert(std::move(name), pcm.data(), pcm.size() * sizeof(short), AUDIO_S16SYS, channels, rate, error);
}
} // namespace

AudioClip::AudioClip(std::string name, std::vector<float> samples)
    : Asset(std::move(name), AssetKind::AudioClip), m_samples(std::move(samples))
{
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::string_view path, std::string_view bytes, std::string& error)
{
    // Both decoders take the size as an int, so this check must precede their casts.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    {
        error = "too large";
        return nullptr;
    }
    // Any other ending, or none, goes to the WAV reader, which reports an error if the content
    // does not suit it.
    if (EndsWithNoCase(path, ".ogg"))
        return DecodeOgg(AssetNameOf(path), bytes, error);
    return DecodeWav(AssetNameOf(path), bytes, error);
}

void AudioClip::ReleaseContent()
{
    // Assigning a new vector gives the memory back, where clear() would keep the capacity.
    // frames() is 0 afterwards, which makes the mixer stop a source still playing this clip.
    m_samples = std::vector<float>();
}
} // namespace hk::engine
