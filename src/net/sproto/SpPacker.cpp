#include "net/sproto/SpPacker.h"

#include "app/GameLogger.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpStreamCache.h"
#include "net/sproto/SpWire.h"

#include <array>
#include <bit>
#include <cstring>
#include <fmt/format.h>

namespace hk
{
namespace
{
constexpr int MAX_RUN_GROUPS = 256;
constexpr std::uint64_t LOW7 = 0x7f7f7f7f7f7f7f7fULL;
constexpr std::uint64_t GATHER = 0x0102040810204080ULL;

// Set bits of each byte value (a table: the default x86-64 target has no popcount instruction).
constexpr std::array<std::uint8_t, 256> BIT_COUNT = []
{
    std::array<std::uint8_t, 256> counts{};
    for (std::size_t i = 1; i < counts.size(); ++i)
        counts[i] = static_cast<std::uint8_t>((i & 1) + counts[i / 2]);
    return counts;
}();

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
    // Bitmap groups never grow; each run adds two bytes and the last group's padding up to 7.
    // The 8 spare bytes keep the bound callers size their buffers by.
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
        const std::uint64_t word = spwire::Load64(group);
        // The high bit of every non-zero byte, gathered into the bitmap by one multiplication
        // (byte i lands on bit i of the top byte; no two partial products overlap).
        const std::uint64_t high = (((word & LOW7) + LOW7) | word) & ~LOW7;
        const auto bitmap = static_cast<unsigned>(((high >> 7) * GATHER) >> 56);
        const int nonZero = BIT_COUNT[bitmap];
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
        // One step per non-zero byte.
        *o++ = static_cast<std::uint8_t>(bitmap);
        for (unsigned bits = bitmap; bits != 0; bits &= bits - 1)
            *o++ = static_cast<std::uint8_t>(word >> (8 * std::countr_zero(bits)));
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
            // Eight input bytes are there to read: take them as one word and place its low
            // bytes at the set bits, one step per non-zero byte; the group is stored whole.
            std::uint64_t from = spwire::Load64(in + i);
            std::uint64_t group = 0;
            for (unsigned bits = tag; bits != 0; bits &= bits - 1)
            {
                group |= (from & 0xff) << (8 * std::countr_zero(bits));
                from >>= 8;
            }
            spwire::Store64(out.data() + size, group);
            i += BIT_COUNT[tag];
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
