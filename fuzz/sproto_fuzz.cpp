// libFuzzer target for the sproto codec's handling of server bytes: unpacking and decoding
// must never crash, read out of bounds or run away, and whatever decodes must survive an
// encode/decode round trip unchanged. The first input byte picks the record type.
//
// Built and run by `make fuzz` (clang, AddressSanitizer and UndefinedBehaviorSanitizer).

#include "FuzzSchema.h"
#include "engine/core/Log.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpStreamCache.h"
#include "net/sproto/SpTypeManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using namespace hk;

struct Target
{
    Target()
    {
        engine::Debug::SetConsoleEcho(false);
        // Errors logged on the main thread are delivered at once instead of queued for a frame.
        engine::Debug::SetMainThread();
        manager = SpTypeManager::Import(fuzz::SCHEMA);
        if (!manager)
            std::abort();
        // Decimals are last: huge stored values do not survive the trip through a double.
        for (const char* name : fuzz::TYPES)
            types.push_back(manager->GetType(name));
    }

    std::unique_ptr<SpTypeManager> manager;
    std::vector<const SpType*> types;
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A decoded record encodes, and that encoding decodes and re-encodes to the same bytes.
void RoundTrip(SpCodec& codec, const SpType* type, const SpObject& obj)
{
    if (type->Name == "Dec")
        return;
    std::unique_ptr<SpStream> first = codec.Encode(type, obj);
    Check(first != nullptr);
    std::optional<SpObject> again = codec.Decode(type, first->Remaining());
    Check(again.has_value());
    std::unique_ptr<SpStream> second = codec.Encode(type, *again);
    Check(second != nullptr);
    Check(first->Length() == second->Length());
    const auto a = first->Remaining();
    const auto b = second->Remaining();
    Check(std::equal(a.begin(), a.end(), b.begin()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Target target;
    if (size == 0)
        return 0;
    SpCodec& codec = target.manager->Codec();
    const SpType* type = target.types[data[0] % target.types.size()];
    const std::span<const std::uint8_t> body(data + 1, size - 1);

    // The bytes as a record.
    if (std::optional<SpObject> obj = codec.Decode(type, body))
        RoundTrip(codec, type, *obj);

    // The bytes as a packed package: header, then a body from where the header ended.
    SpStream packed(body);
    if (std::unique_ptr<SpStream> unpacked = SpPacker::Unpack(packed))
    {
        Check(unpacked->Length() % 8 == 0);
        if (std::optional<SpObject> header = codec.Decode(target.types[0], *unpacked))
            if (std::optional<SpObject> rest = codec.Decode(type, *unpacked))
                RoundTrip(codec, type, *rest);
        SpStreamCache::Collect(std::move(unpacked));
    }

    // Packing then unpacking gives the bytes back, padded to whole groups.
    SpStream input(body);
    SpStream out;
    const int packedSize = SpPacker::Pack(input, out);
    Check(static_cast<std::size_t>(packedSize) <= SpPacker::PackBound(body.size()));
    out.SetPosition(0);
    if (std::unique_ptr<SpStream> back = SpPacker::Unpack(out))
    {
        Check(static_cast<std::size_t>(back->Length()) == (body.size() + 7) / 8 * 8);
        const auto bytes = back->Remaining();
        Check(std::equal(body.begin(), body.end(), bytes.begin()));
        SpStreamCache::Collect(std::move(back));
    }
    else
        Check((body.size() + 7) / 8 * 8 > static_cast<std::size_t>(SpCodec::MAX_SIZE));
    return 0;
}
