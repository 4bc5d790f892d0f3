#include "net/sproto/SpPacker.h"

#include "app/GameLogger.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpStreamCache.h"

#include <cstring>
#include <fmt/format.h>

namespace hk
{
namespace
{
constexpr int MAX_RUN_GROUPS = 256;

void SetTail(SpStream& stream, int tail)
{
    const int position = stream.Position();
    stream.SetPosition(tail);
    stream.CutTailToPosition();
    stream.SetPosition(position);
}
} // namespace

std::size_t SpPacker::PackBound(std::size_t n)
{
    // Bitmap groups never grow; each run adds two bytes, the last group's padding up to 7, and
    // the group writer may touch 8 bytes past its last one.
    const std::size_t groups = (n + 7) / 8;
    return groups * 8 + 2 * (groups / MAX_RUN_GROUPS + 1) + 8;
}

std::size_t SpPacker::Pack(std::span<const std::uint8_t> input, std::uint8_t* out)
{
    std::uint8_t* o = out;
    std::uint8_t* runHeader = nullptr;
    int runGroups = 0;
    const std::size_t n = input.size();
    for (std::size_t at = 0; at < n; at += 8)
    {
        std::uint8_t padded[8] = {};
        const std::uint8_t* group = input.data() + at;
        if (n - at < 8)
        {
            std::memcpy(padded, group, n - at);
            group = padded;
        }
        unsigned bitmap = 0;
        int nonZero = 0;
        for (int i = 0; i < 8; ++i)
        {
            const unsigned set = group[i] != 0 ? 1u : 0u;
            bitmap |= set << i;
            nonZero += static_cast<int>(set);
        }
        if (runHeader)
        {
            // Groups of 6 or 7 non-zero bytes extend a run (zeros included) but never start one.
            if (nonZero >= 6 && runGroups < MAX_RUN_GROUPS)
            {
                std::memcpy(o, group, 8);
                o += 8;
                ++runGroups;
                continue;
            }
            runHeader[1] = static_cast<std::uint8_t>(runGroups - 1);
            runHeader = nullptr;
        }
        if (nonZero == 8)
        {
            runHeader = o;
            o[0] = 0xff;
            std::memcpy(o + 2, group, 8);
            o += 10;
            runGroups = 1;
            continue;
        }
        // Every byte is written and only the non-zero ones are kept.
        *o++ = static_cast<std::uint8_t>(bitmap);
        for (int i = 0; i < 8; ++i)
        {
            *o = group[i];
            o += group[i] != 0 ? 1 : 0;
        }
    }
    if (runHeader)
        runHeader[1] = static_cast<std::uint8_t>(runGroups - 1);
    return static_cast<std::size_t>(o - out);
}

long long SpPacker::Unpack(std::span<const std::uint8_t> input, std::span<std::uint8_t> out, std::string& error)
{
    const std::uint8_t* in = input.data();
    const std::size_t n = input.size();
    const std::size_t room = out.size();
    std::size_t i = 0;
    std::size_t size = 0;
    while (i < n)
    {
        const std::uint8_t tag = in[i++];
        if (tag == 0xff)
        {
            if (i >= n)
            {
                error = fmt::format("a run without its count at byte {0}", i - 1);
                return -1;
            }
            const std::size_t count = (static_cast<std::size_t>(in[i++]) + 1) * 8;
            if (n - i < count)
            {
                error = fmt::format("a run of {0} bytes with {1} left at byte {2}", count, n - i, i - 2);
                return -1;
            }
            if (size + count <= room)
                std::memcpy(out.data() + size, in + i, count);
            i += count;
            size += count;
        }
        else if (size + 8 <= room && n - i >= 8)
        {
            for (int bit = 0; bit < 8; ++bit)
                out[size + static_cast<std::size_t>(bit)] = (tag >> bit) & 1 ? in[i++] : 0;
            size += 8;
        }
        else
        {
            for (int bit = 0; bit < 8; ++bit)
            {
                std::uint8_t b = 0;
                if ((tag >> bit) & 1)
                {
                    if (i >= n)
                    {
                        error = fmt::format("a group that lacks its bytes at the end ({0} bytes)", n);
                        return -1;
                    }
                    b = in[i++];
                }
                if (size < room)
                    out[size] = b;
                ++size;
            }
        }
        if (size > static_cast<std::size_t>(SpCodec::MAX_SIZE))
        {
            error = fmt::format("the unpacked data exceeds MAX_SIZE ({0} bytes)", SpCodec::MAX_SIZE);
            return -1;
        }
    }
    return static_cast<long long>(size);
}

int SpPacker::Pack(SpStream& input, SpStream& output)
{
    const std::span<const std::uint8_t> data = input.Remaining();
    const int start = output.Position();
    const int tail = output.Tail();
    std::uint8_t* out = output.Claim(static_cast<int>(PackBound(data.size())));
    // Claim may have grown the output's buffer; input and output are distinct streams.
    const auto size = static_cast<int>(Pack(data, out));
    output.SetPosition(start + size);
    SetTail(output, output.Position() > tail ? output.Position() : tail);
    input.SetPosition(input.Position() + static_cast<int>(data.size()));
    return size;
}

int SpPacker::Unpack(SpStream& input, SpStream& output)
{
    const std::span<const std::uint8_t> data = input.Remaining();
    std::span<std::uint8_t> room;
    if (output.Position() >= 0 && output.Available() > 0)
        room = output.Buffer().subspan(static_cast<std::size_t>(output.Position()),
                                       static_cast<std::size_t>(output.Available()));
    std::string error;
    const long long size = Unpack(data, room, error);
    if (size < 0)
    {
        GameLogger::LogError("SpPacker:Unpack Error: " + error);
        return -1;
    }
    input.SetPosition(input.Position() + static_cast<int>(data.size()));
    if (size <= static_cast<long long>(room.size()))
        output.Claim(static_cast<int>(size));
    return static_cast<int>(size);
}

std::unique_ptr<SpStream> SpPacker::Unpack(SpStream& input)
{
    const int start = input.Position();
    std::unique_ptr<SpStream> output = SpStreamCache::Get();
    const int room = output->Available();
    int size = Unpack(input, *output);
    if (size < 0)
    {
        SpStreamCache::Collect(std::move(output));
        return nullptr;
    }
    if (size > room)
    {
        // Too big for the pooled stream: again, into a stream of exactly the size needed.
        SpStreamCache::Collect(std::move(output));
        output = std::make_unique<SpStream>(size);
        input.SetPosition(start);
        size = Unpack(input, *output);
        if (size < 0 || size > output->Capacity())
            return nullptr;
    }
    output->SetPosition(output->Offset());
    return output;
}
} // namespace hk
