/*
 * Turns the bytes of a record into an SpObject by walking a header of 16-bit slots and, beside it,
 * the length-prefixed data entries that follow the header. Record checks the type and the depth
 * and hands over to Body, which stores the common cases itself and sends the rest to InlineOther
 * or Value; nested records and arrays lead back to Record or Body one level deeper. Errors are
 * thrown from any level and turned into mError by Decode. The value count in mValues runs on
 * through the whole decoding and is not reset by Decode, so a decoder serves one call.
 */
#include "net/sproto/SpDecoder.h"

#include "net/sproto/SpCodec.h"
#include "net/sproto/SpType.h"
#include "net/sproto/SpTypeManager.h"
#include "net/sproto/SpWire.h"

#include <bit>
#include <fmt/format.h>

namespace hk
{
namespace
{
// Thrown at any nesting level and caught in Decode, so the methods between them pass no error
// codes.
struct DecodeError
{
    std::string text;
};
} // namespace

bool SpDecoder::Decode(const SpType* type, std::span<const std::uint8_t> data, SpObject& out, std::size_t& used)
{
    try
    {
        if (!type)
            throw DecodeError{"the type is null"};
        // The top-level record counts as depth 1. If Record throws, used keeps its old value.
        used = Record(type, data.data(), data.size(), 1, out);
        return true;
    }
    catch (const DecodeError& e)
    {
        mError = e.text;
    }
    catch (const std::bad_alloc&)
    {
        mError = "out of memory";
    }
    return false;
}

void SpDecoder::Fail(const SpType* owner, const SpField* f, const std::string& what) const
{
    if (f)
        throw DecodeError{fmt::format("{0}.{1}: {2}", owner->Name, f->Name, what)};
    throw DecodeError{fmt::format("{0}: {1}", owner->Name, what)};
}

const SpType* SpDecoder::Resolve(const SpType* type) const
{
    // The manager must hand back this very object for the name. No manager, no such type or
    // another object of the same name all count as incomplete.
    const SpType* resolved = mTypeManager ? mTypeManager->GetType(type->Name) : nullptr;
    if (resolved != type)
        throw DecodeError{fmt::format("{0}: the type is incomplete", type->Name)};
    return resolved;
}

void SpDecoder::TooManyValues()
{
    throw DecodeError{fmt::format("the data holds more than {0} values", SpCodec::MAX_SIZE)};
}

void SpDecoder::BadField(const SpType* owner, const SpField& f) const
{
    // CheckField comes here for two reasons only, so a field that has its type must have too many
    // decimals.
    if (!f.Type)
        Fail(owner, &f, "the field's type is not resolved");
    Fail(owner, &f, "more than 9 decimal digits");
}

std::size_t SpDecoder::Record(const SpType* type, const std::uint8_t* p, std::size_t n, int depth, SpObject& out)
{
    // The type must be ready before its layout is asked for. A record at depth MAX_DEPTH is still
    // read; one level more fails.
    type = Ready(type);
    if (depth > SpCodec::MAX_DEPTH)
        Fail(type, nullptr, "The table is too deep");
    return Body(type, type->Layout(), p, n, depth, out);
}

std::size_t SpDecoder::Body(const SpType* type, const SpType::FieldLayout& layout, const std::uint8_t* p, std::size_t n,
                            int depth, SpObject& out)
{
    if (n < 2)
        Fail(type, nullptr, fmt::format("a record needs at least 2 bytes, {0} left", n));
    // A 16-bit slot count comes first, then the slots: 3 slots make a header of 8 bytes.
    const std::size_t slots = spwire::Load16(p);
    const std::size_t header = 2 + 2 * slots;
    if (header > n)
        Fail(type, nullptr, fmt::format("the header of {0} slots runs past the end ({1} bytes)", slots, n));

    const SpKeysPtr keys = layout.keys;
    // Paid before the table is built. Absent fields count too, since the table holds a value for
    // each key: an empty 2-byte record of a type with 10 fields costs 11.
    Spend(1 + (keys ? keys->size() : 0));
    // Without keys the type has no fields, so no slot is ever looked up.
    SpObject* values = nullptr;
    if (keys)
        values = out.MakeSpDict(keys).values.data();
    else
        out = SpObject(SpTable());

    // byTag is indexed by the tag itself. A tag past its end, or one whose step has no field, is
    // unknown to the type.
    const SpType::FieldStep* steps = layout.byTag.data();
    const std::size_t tags = layout.byTag.size();
    const std::uint8_t* data = p + header;
    std::size_t left = n - header;
    // Skips add up to 32768 tags per slot, so the counter needs more than 32 bits. Tags only
    // grow from slot to slot: each value is written once, over the null MakeSpDict left.
    std::int64_t tag = -1;
    for (std::size_t i = 0; i < slots; ++i)
    {
        const std::uint16_t v = spwire::Load16(p + 2 + 2 * i);
        // An odd slot holds no value but skips tags: with tag at -1, a slot of 3 adds 2, and the
        // next slot is for tag 2.
        if (v & 1)
        {
            tag += (v + 1) / 2;
            continue;
        }
        ++tag;
        const SpType::FieldStep* step = static_cast<std::uint64_t>(tag) < tags ? &steps[tag] : nullptr;
        const SpField* f = step ? step->field : nullptr;
        // An even slot above zero holds the value itself, stored as (value + 1) * 2, so 12 gives
        // 5. An unknown tag is passed over without touching the data entries.
        if (v != 0)
        {
            if (!f)
                continue;
            if (step->code == SpType::FieldCode::PlainInteger)
                values[step->index].InitInteger(v / 2 - 1);
            else
                InlineOther(type, *f, v / 2 - 1, values[step->index]);
            continue;
        }
        // A zero slot takes the next data entry, a 4-byte length and its payload. The entries lie
        // in the order of the zero slots.
        if (left < 4)
            Fail(type, f, fmt::format("a data entry runs past the end (tag {0})", tag));
        const std::size_t length = spwire::Load32(data);
        // Comparing with left - 4 instead of adding 4 to the length avoids any wrap, as left is at
        // least 4 here.
        if (length > left - 4)
            Fail(type, f, fmt::format("a data entry of {0} bytes runs past the end ({1} left)", length, left - 4));
        const std::uint8_t* payload = data + 4;
        data += 4 + length;
        left -= 4 + length;
        // An unknown field's entry must be stepped over before this point, or the next zero slot
        // would read the wrong entry.
        if (!f)
            continue;
        if (step->code == SpType::FieldCode::String)
            values[step->index].InitString(payload, length);
        else if (step->code == SpType::FieldCode::Record)
            Record(f->Type, payload, length, depth + 1, values[step->index]);
        else
            Value(type, *f, payload, length, depth, values[step->index]);
    }
    // Header and entries consumed; bytes after the last entry are not counted.
    return static_cast<std::size_t>(data - p);
}

void SpDecoder::InlineOther(const SpType* owner, const SpField& f, std::int64_t value, SpObject& out) const
{
    // Must come before the type's kind is read and before Integer indexes POW10 with the field's
    // decimals.
    CheckField(owner, f);
    if (!f.IsArray && f.Type->Kind() == SpTypeKind::Integer)
        out = Integer(f, value);
    else if (!f.IsArray && f.Type->Kind() == SpTypeKind::Boolean)
        out = SpObject(value != 0);
    else
        Fail(owner, &f, "an inline value for a field that holds no integer or boolean");
}

void SpDecoder::Value(const SpType* owner, const SpField& f, const std::uint8_t* p, std::size_t n, int depth,
                      SpObject& out)
{
    CheckField(owner, f);
    if (f.IsArray)
    {
        Array(owner, f, p, n, depth, out);
        return;
    }
    switch (f.Type->Kind())
    {
    case SpTypeKind::Integer:
    case SpTypeKind::Boolean:
    {
        std::int64_t value = 0;
        // The cast to a signed 32-bit value extends the sign: 0xFFFFFFFF becomes -1, not
        // 4294967295.
        if (n == 4)
            value = static_cast<std::int32_t>(spwire::Load32(p));
        else if (n == 8)
            value = static_cast<std::int64_t>(spwire::Load64(p));
        else
            Fail(owner, &f, fmt::format("an integer of {0} bytes", n));
        out = f.Type->Kind() == SpTypeKind::Boolean ? SpObject(value != 0) : Integer(f, value);
        break;
    }
    case SpTypeKind::Double:
        if (n != 8)
            Fail(owner, &f, fmt::format("a double of {0} bytes", n));
        out = SpObject(std::bit_cast<double>(spwire::Load64(p)));
        break;
    case SpTypeKind::String:
        out = SpObject(std::string(reinterpret_cast<const char*>(p), n));
        break;
    case SpTypeKind::Binary:
        out = SpObject(SpBytes(p, p + n));
        break;
    case SpTypeKind::Record:
        Record(f.Type, p, n, depth + 1, out);
        break;
    }
}

void SpDecoder::Array(const SpType* owner, const SpField& f, const std::uint8_t* p, std::size_t n, int depth,
                      SpObject& out)
{
    // Made first, so that an empty payload gives an empty array and not a null.
    SpArray& array = out.MakeArray(0);
    const SpTypeKind kind = f.Type->Kind();
    if (kind == SpTypeKind::Integer || kind == SpTypeKind::Double)
    {
        // An empty array has no size byte; a lone size byte is read as empty too.
        if (n > 1)
        {
            const std::size_t width = p[0];
            // This also keeps a zero width away from the modulo and the division below.
            if (kind == SpTypeKind::Double ? width != 8 : width != 4 && width != 8)
                Fail(owner, &f, fmt::format("an array element size of {0}", width));
            if ((n - 1) % width != 0)
                Fail(owner, &f, fmt::format("{0} bytes are no whole number of {1}-byte elements", n - 1, width));
            // A payload of 9 bytes with width 4 holds (9 - 1) / 4 = 2 elements.
            const std::size_t count = (n - 1) / width;
            // The limit is tested before reserve asks for the memory.
            Spend(count);
            array.reserve(count);
            for (const std::uint8_t* e = p + 1; e < p + n; e += width)
            {
                if (kind == SpTypeKind::Double)
                    array.emplace_back(std::bit_cast<double>(spwire::Load64(e)));
                else if (width == 4)
                    array.push_back(Integer(f, static_cast<std::int32_t>(spwire::Load32(e))));
                else
                    array.push_back(Integer(f, static_cast<std::int64_t>(spwire::Load64(e))));
            }
        }
    }
    else if (kind == SpTypeKind::Boolean)
    {
        // Booleans have no size byte: one byte per element, with anything but zero read as true.
        Spend(n);
        array.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            array.emplace_back(p[i] != 0);
    }
    else
    {
        // Count the elements first so that the array is allocated once.
        std::size_t count = 0;
        for (std::size_t at = 0; at < n; ++count)
        {
            if (n - at < 4)
                Fail(owner, &f, "an array element runs past the end");
            const std::size_t length = spwire::Load32(p + at);
            if (length > n - at - 4)
                Fail(owner, &f,
                     fmt::format("an array element of {0} bytes runs past the end ({1} left)", length, n - at - 4));
            at += 4 + length;
        }
        // Record elements are charged again in Body for themselves and their fields.
        Spend(count);
        array.reserve(count);
        // Type and depth are checked once for all elements, which then go straight to Body. An
        // empty array needs neither check.
        const SpType* type = kind == SpTypeKind::Record && count > 0 ? Ready(f.Type) : nullptr;
        if (type && depth + 1 > SpCodec::MAX_DEPTH)
            Fail(type, nullptr, "The table is too deep");
        const SpType::FieldLayout* layout = type ? &type->Layout() : nullptr;
        // The counting pass has checked these lengths, so they are used here without further
        // tests.
        while (n > 0)
        {
            const std::size_t length = spwire::Load32(p);
            const std::uint8_t* e = p + 4;
            p += 4 + length;
            n -= 4 + length;
            if (layout)
            {
                Body(type, *layout, e, length, depth + 1, array.emplace_back());
                continue;
            }
            if (kind == SpTypeKind::String)
                array.emplace_back(std::string(reinterpret_cast<const char*>(e), length));
            else
                array.emplace_back(SpBytes(e, e + length));
        }
    }
}
} // namespace hk
