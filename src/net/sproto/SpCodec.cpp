/*
 * Creates a fresh encoder or decoder for each call and settles what the caller sees when it fails.
 * Encoding writes straight into the stream, and a failure puts the stream's position and tail
 * back. Decoding works on a span of bytes; the stream forms pass in the remaining bytes and then
 * move the position by the count the decoder reports. Errors are logged here with the text the
 * encoder or decoder kept.
 */
#include "net/sproto/SpCodec.h"

#include "app/GameLogger.h"
#include "net/sproto/SpDecoder.h"
#include "net/sproto/SpEncoder.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpType.h"

namespace hk
{
namespace
{
// The stream's API moves the tail only to the position.
void SetTail(SpStream& stream, int tail)
{
    const int position = stream.Position();
    stream.SetPosition(tail);
    stream.CutTailToPosition();
    stream.SetPosition(position);
}

const char* TypeName(const SpType* type)
{
    return type ? type->Name.c_str() : "null";
}
} // namespace

std::unique_ptr<SpStream> SpCodec::Encode(const SpType* type, const SpObject& obj)
{
    auto stream = std::make_unique<SpStream>();
    if (!Encode(type, obj, *stream))
        return nullptr;
    stream->SetPosition(stream->Offset());
    return stream;
}

bool SpCodec::Encode(const SpType* type, const SpObject& obj, SpStream& stream)
{
    const int start = stream.Position();
    const int tail = stream.Tail();
    SpEncoder encoder(mTypeManager, stream);
    if (encoder.Encode(type, obj))
    {
        // A record shorter than its reserved header leaves the tail past its end.
        SetTail(stream, stream.Position() > tail ? stream.Position() : tail);
        return true;
    }
    GameLogger::LogError(fmt::format("SpCodec:Encode Error: {0}", encoder.Error()));
    // The position goes back first because SetTail keeps whatever position it finds.
    stream.SetPosition(start);
    SetTail(stream, tail);
    return false;
}

std::optional<SpObject> SpCodec::Decode(const SpType* type, SpStream& stream)
{
    std::optional<SpObject> result(std::in_place);
    if (!Decode(type, stream, *result))
        result.reset();
    return result;
}

bool SpCodec::Decode(const SpType* type, SpStream& stream, SpObject& out)
{
    std::size_t used = 0;
    if (!Decode(type, stream.Remaining(), out, used))
        return false;
    // Reached only on success, so a failed decode leaves the stream's position where it was.
    stream.SetPosition(stream.Position() + static_cast<int>(used));
    return true;
}

std::optional<SpObject> SpCodec::Decode(const SpType* type, std::span<const std::uint8_t> data, std::size_t* used)
{
    std::optional<SpObject> result(std::in_place);
    std::size_t taken = 0;
    if (!Decode(type, data, *result, taken))
        return std::nullopt;
    // A failed decode leaves the caller's count untouched.
    if (used)
        *used = taken;
    return result;
}

bool SpCodec::Decode(const SpType* type, std::span<const std::uint8_t> data, SpObject& out, std::size_t& used)
{
    SpDecoder decoder(mTypeManager);
    if (decoder.Decode(type, data, out, used))
        return true;
    // The decoder may have filled some fields before it failed, so the partial record is dropped.
    out = SpObject();
    GameLogger::LogError(
        fmt::format("SpCodec:Decode Error: {0} ({1} bytes of {2})", decoder.Error(), data.size(), TypeName(type)));
    return false;
}
} // namespace hk
