/*
 * Runs the whole encoder in memory: samples become Vorbis blocks, blocks become packets, packets
 * are gathered into Ogg pages, and the bytes of the pages form the returned string. The order
 * matters, because the header packets must precede the audio and the end of the stream must be
 * announced before the last pages are flushed.
 */
#pragma once
// Ogg Vorbis files for the audio tests, encoded with libvorbisenc: a sine of `seconds` at `rate`
// Hz in `channels` channels.

#include <cmath>
#include <string>
#include <vorbis/vorbisenc.h>

namespace hk::test
{
// Returns an empty string if the encoder does not accept the combination of rate and channels.
inline std::string OggBytes(double seconds, long rate = 44100, int channels = 2, float amplitude = 0.5f)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0)
        return {};
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    std::string out;
    ogg_page page;
    // Header and body of a page lie in separate buffers, and both are needed, in this order.
    auto append = [&out](const ogg_page& p)
    {
        out.append(reinterpret_cast<const char*>(p.header), static_cast<std::size_t>(p.header_len));
        out.append(reinterpret_cast<const char*>(p.body), static_cast<std::size_t>(p.body_len));
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing forces the headers out even if the page is not full, so the audio starts on a page
    // of its own, as the format demands.
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);

    const long frames = static_cast<long>(seconds * static_cast<double>(rate));
    constexpr long CHUNK = 1024;
    // With 2500 frames n runs 1024, 1024, 452 and then 0, which ends the stream and sets n to -1
    // to leave the loop.
    for (long at = 0, n = 0; n >= 0; at += n)
    {
        n = std::min(CHUNK, frames - at);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            // The phase comes from at + i, the position in the whole sound, so the sine has no
            // jump between chunks. All channels get the same samples.
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = amplitude * std::sin(6.2831853f * 440.0f * static_cast<float>(at + i) /
                                                        static_cast<float>(rate));
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        }
        else
        {
            vorbis_analysis_wrote(&dsp, 0); // the end of the stream
            n = -1;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                // Gives pages only once enough data has gathered, so the flush after the loop is
                // needed for the rest.
                while (ogg_stream_pageout(&stream, &page) != 0)
                    append(page);
            }
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);
    // The block refers to the dsp state and that to info, so they are cleared in this order, with
    // info last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
} // namespace hk::test
