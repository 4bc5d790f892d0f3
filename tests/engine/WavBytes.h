#pragma once
// Small WAV files for the audio tests: 16-bit PCM of a constant level, so that what the mixer
// makes of them can be checked exactly.

#include <cstdint>
#include <string>

namespace hk::test
{
inline void PutLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// `frames` frames of `channels` channels at `rate` Hz, every sample `level` (-32768..32767).
inline std::string WavBytes(std::uint32_t frames, std::int16_t level = 16384, std::uint32_t rate = 48000,
                            std::uint16_t channels = 1)
{
    const std::uint32_t dataBytes = frames * channels * 2;
    std::string out = "RIFF";
    PutLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, channels, 2);
    PutLe(out, rate, 4);
    PutLe(out, rate * channels * 2, 4);
    PutLe(out, channels * 2u, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, dataBytes, 4);
    for (std::uint32_t i = 0; i < frames * channels; ++i)
        PutLe(out, static_cast<std::uint16_t>(level), 2);
    return out;
}
} // namespace hk::test
