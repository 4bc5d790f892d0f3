/*
 * Writes an object as a record: a header of 16-bit slots, then the length-prefixed data entries of
 * the values that do not fit in a slot. Body reserves the largest header the type can need, lets
 * Fields fill in slots while FieldValue appends entries behind it, and then closes the gap left by
 * unused slots. Nested records and arrays come back to Record or Body one level deeper. The buffer
 * may move when the stream grows, so places that must outlast a nested write are kept as offsets.
 * Errors are thrown and end up in mError.
 */
#include "net/sproto/SpEncoder.h"

#include "net/sproto/SpCodec.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpType.h"
#include "net/sproto/SpTypeManager.h"
#include "net/sproto/SpWire.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <stdexcept>

namespace hk
{
namespace
{

// Not derived from std::exception, so Encode catches it in a handler of its own, apart from what
// the libraries throw.
struct EncodeError
{
    std::string text;
};

const char* KindName(const SpField& f)
{
    switch (f.Type->Kind())
    {
    case SpTypeKind::Integer:
        return f.Decimal >= 0 ? "decimal" : "integer";
    case SpTypeKind::Boolean:
        return "boolean";
    case SpTypeKind::String:
        return "string";
    case SpTypeKind::Binary:
        return "binary";
    case SpTypeKind::Double:
        return "double";
    case SpTypeKind::Record:
        break;
    }
    return "record";
}

bool FitsInt64(double d)
{
    // 2^63 itself is out of range; every double below it converts exactly after truncation.
    return std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

bool FitsInt32(std::int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Types with more fields than this look their values up through a heap buffer.
constexpr std::size_t LOCAL_FIELDS = 32;

// Byte order, as table keys are sorted.
int CompareNames(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    // Bytes are compared as unsigned, since a signed char would put those above 127 before the
    // letters. When one name begins the other, the shorter sorts first: "ab" before "abc".
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The table's value of each field, by field index. Table keys and the type's fields by name are
// both in byte order, so one merging pass finds them all; their name words settle nearly every
// step without reading the names.
void MatchTable(const SpTable& table, const SpType::FieldLayout& layout, const SpObject** values)
{
    // Both lists are walked once. With table keys a and c and fields b and c, a is skipped as
    // unknown, b gets nullptr and c gets its value. The results go through byNameIndex because
    // values is in field order, not name order.
    const std::size_t fields = layout.byName.size();
    const std::uint64_t* fieldWords = layout.byNameWords.data();
    const std::size_t count = table.size();
    std::size_t e = 0;
    std::size_t k = 0;
    while (e < count && k < fields)
    {
        const std::uint64_t a = table.NameWordAt(e);
        const std::uint64_t b = fieldWords[k];
        int order;
        // Equal words prove equal names only when their low byte is below 8. If the upper 56 bits
        // differ, they decide the order alone; in the remaining cases the names themselves are
        // compared.
        if (a == b && (a & 0xff) < 8)
            order = 0;
        else if ((a >> 8) != (b >> 8))
            order = a < b ? -1 : 1;
        else
            order = CompareNames(table.At(e).first, layout.byName[k]->Name);
        // A table key that sorts before the current field matches no field and is passed over
        // without an error.
        if (order < 0)
            ++e;
        else if (order > 0)
            values[layout.byNameIndex[k++]] = nullptr;
        else
            values[layout.byNameIndex[k++]] = &table.At(e++).second;
    }
    // The table ran out of keys first, so the fields left are absent.
    for (; k < fields; ++k)
        values[layout.byNameIndex[k]] = nullptr;
}
} // namespace

bool SpEncoder::Encode(const SpType* type, const SpObject& obj)
{
    // The size limit counts from here, so what the stream already held does not use it up.
    mStart = mOut.Position();
    try
    {
        if (!type)
            throw EncodeError{"the type is null"};
        Record(type, obj, 1);
        // Claims within the stream's room skip the size check; this catches what they wrote.
        if (mOut.Position() - mStart > SpCodec::MAX_SIZE)
            TooLarge();
        return true;
    }
    catch (const EncodeError& e)
    {
        mError = e.text;
    }
    catch (const std::exception& e)
    {
        mError = e.what();
    }
    // The position is left where the error struck; the caller has to put it back.
    return false;
}

void SpEncoder::Fail(const SpType* owner, const SpField* f, const std::string& what) const
{
    if (f)
        throw EncodeError{fmt::format("{0}.{1}: {2}", owner->Name, f->Name, what)};
    throw EncodeError{fmt::format("{0}: {1}", owner->Name, what)};
}

const SpType* SpEncoder::Resolve(const SpType* type) const
{
    // The manager has to return the same object for this name, so a missing manager or another
    // type of the same name fails here.
    const SpType* resolved = mTypeManager ? mTypeManager->GetType(type->Name) : nullptr;
    if (resolved != type)
        throw EncodeError{fmt::format("{0}: the type is incomplete", type->Name)};
    return resolved;
}

void SpEncoder::Reserve(long long count)
{
    // Summed as long long so that a large count cannot wrap an int. This only checks the limit and
    // takes no room.
    if (mOut.Position() - static_cast<long long>(mStart) + count > SpCodec::MAX_SIZE)
        TooLarge();
}

void SpEncoder::TooLarge()
{
    throw EncodeError{fmt::format("the encoding needs more than MAX_SIZE ({0} bytes)", SpCodec::MAX_SIZE)};
}

void SpEncoder::PatchLength(int lengthAt)
{
    // The length leaves out its own 4 bytes: with lengthAt 10 and the position at 20 it is 6. The
    // content must be complete by now, its header gap closed.
    const int length = mOut.Position() - lengthAt - 4;
    spwire::Store32(mOut.Buffer().data() + lengthAt, static_cast<std::uint32_t>(length));
}

void SpEncoder::Record(const SpType* type, const SpObject& obj, int depth)
{
    // The layout may be asked for only once the type is ready. The top-level record has depth 1,
    // so MAX_DEPTH levels pass.
    type = Ready(type);
    if (depth > SpCodec::MAX_DEPTH)
        Fail(type, nullptr, "The table is too deep");
    Body(type, type->Layout(), obj, depth);
}

void SpEncoder::Body(const SpType* type, const SpType::FieldLayout& layout, const SpObject& obj, int depth)
{
    // How many slots are needed is known only after the fields are visited, while the entries have
    // to go behind the header. Hence room for maxSlots is taken first.
    const int maxSlots = layout.maxSlots;
    const int headerAt = mOut.Position();
    int slots = 0;
    // The steps' field indexes run 0..n-1, so the i-th step's value is the i-th value.
    const std::size_t count = layout.steps.size();
    if (const SpDict* dict = obj.AsSpDict())
    {
        Claim(2 + 2LL * maxSlots);
        // Equal name lists share one key array, so comparing pointers is enough to know that the
        // values lie in field order. A table with other keys is still accepted, but each field is
        // looked up by name.
        if (dict->keys == layout.keys && dict->values.size() == count)
        {
            const SpObject* values = dict->values.data();
            slots =
                Fields(type, layout, headerAt, depth, [values](std::size_t i, const SpField&) { return values + i; });
        }
        else
            slots = Fields(type, layout, headerAt, depth,
                           [dict](std::size_t, const SpField& f) { return dict->Find(f.Name); });
    }
    else if (const SpTable* table = obj.AsTable())
    {
        // Left unset here, as MatchTable writes a pointer or nullptr for the fields. The array
        // must live until Fields returns, because the lambda reads from it.
        const SpObject* local[LOCAL_FIELDS];
        std::unique_ptr<const SpObject*[]> heap;
        const SpObject** matched = local;
        if (count > LOCAL_FIELDS)
        {
            heap = std::make_unique<const SpObject*[]>(count);
            matched = heap.get();
        }
        MatchTable(*table, layout, matched);
        Claim(2 + 2LL * maxSlots);
        slots = Fields(type, layout, headerAt, depth, [matched](std::size_t i, const SpField&) { return matched[i]; });
    }
    else
        Fail(type, nullptr, fmt::format("expects a table, got {0}", ArgTypeName(obj.Type())));

    // Fetched again because Fields may have grown the stream.
    std::uint8_t* buffer = mOut.Buffer().data();
    spwire::Store16(buffer + headerAt, static_cast<std::uint16_t>(slots));
    // With headerAt 0, maxSlots 5 and 3 slots used, the entries start at 12 and move down by 4 to
    // offset 8, right behind the third slot. Source and target can overlap, hence memmove. Moving
    // the position back lets the next write follow directly.
    if (slots < maxSlots)
    {
        const int dataAt = headerAt + 2 + 2 * maxSlots;
        const int shift = 2 * (maxSlots - slots);
        std::memmove(buffer + dataAt - shift, buffer + dataAt, static_cast<std::size_t>(mOut.Position() - dataAt));
        mOut.SetPosition(mOut.Position() - shift);
    }
}

// Writes the slots of the present fields and returns how many it wrote, skip slots included.
// valueOf gives a field's value, or nullptr if there is none. The steps have to come in rising tag
// order, as the gaps are worked out from the previous tag.
template <typename ValueOf>
int SpEncoder::Fields(const SpType* type, const SpType::FieldLayout& layout, int headerAt, int depth, ValueOf valueOf)
{
    // Where the next slot goes; found again after every value that may have grown the stream.
    std::uint8_t* slot = mOut.Buffer().data() + headerAt + 2;
    int slots = 0;
    int last = -1;
    const std::size_t count = layout.steps.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const SpType::FieldStep& step = layout.steps[i];
        const SpObject* v = valueOf(i, *step.field);
        // An absent field and a null one are written alike, as a skipped tag.
        if (!v || v->IsNull())
            continue;
        // The bound also keeps the skip slot within 16 bits: the widest gap, 32766, gives 65531.
        if (step.tag > spwire::MAX_INLINE)
            Fail(type, step.field, "the tag is larger than 32766");
        // From tag 1 to tag 4 the gap is 2, written as 2 * 2 - 1 = 3; the decoder gets it back as
        // (3 + 1) / 2 = 2.
        const int gap = step.tag - last - 1;
        last = step.tag;
        if (gap > 0)
        {
            spwire::Store16(slot, static_cast<std::uint16_t>(2 * gap - 1));
            slot += 2;
            ++slots;
        }
        std::uint16_t inlined = 0;
        if (step.code == SpType::FieldCode::PlainInteger && InlineInteger(*v, inlined))
            spwire::Store16(slot, inlined);
        else
        {
            // Zero means that FieldValue appended a data entry; any other result is the value
            // itself. Entries have to be appended in slot order, since the decoder pairs them up
            // by order alone.
            const std::uint16_t value = FieldValue(type, *step.field, *v, depth);
            slot = mOut.Buffer().data() + headerAt + 2 + 2 * slots;
            spwire::Store16(slot, value);
        }
        slot += 2;
        ++slots;
    }
    return slots;
}

std::uint16_t SpEncoder::FieldValue(const SpType* owner, const SpField& f, const SpObject& v, int depth)
{
    if (!f.Type)
        Fail(owner, &f, "the field's type is not resolved");
    if (f.IsArray)
    {
        Array(owner, f, v, depth);
        return 0;
    }
    switch (f.Type->Kind())
    {
    case SpTypeKind::Integer:
    {
        const std::int64_t x = ToInteger(owner, f, v);
        // The added 1 keeps slot value 0 free to mean "see the data entry": 0 becomes 2, 5 becomes
        // 12, and 32766 becomes 65534, which still fits in 16 bits.
        if (x >= 0 && x <= spwire::MAX_INLINE)
            return static_cast<std::uint16_t>((x + 1) * 2);
        Integer(x);
        return 0;
    }
    case SpTypeKind::Boolean:
        if (!v.IsBoolean())
            Fail(owner, &f, fmt::format("expects boolean, got {0}", ArgTypeName(v.Type())));
        // The same form as an inline integer: true is 1 and gives 4, false is 0 and gives 2.
        return v.AsBoolean() ? 4 : 2;
    case SpTypeKind::String:
    case SpTypeKind::Binary:
        Blob(owner, f, v);
        return 0;
    case SpTypeKind::Double:
    {
        // 4 bytes of length and 8 of the double's bit pattern.
        std::uint8_t* p = Claim(12);
        spwire::Store32(p, 8);
        spwire::Store64(p + 4, std::bit_cast<std::uint64_t>(ToDouble(owner, f, v)));
        return 0;
    }
    case SpTypeKind::Record:
    {
        // The length is unknown until the nested record is written, so its 4 bytes are claimed now
        // and patched afterwards.
        const int lengthAt = mOut.Position();
        Claim(4);
        Record(f.Type, v, depth + 1);
        PatchLength(lengthAt);
        return 0;
    }
    }
    return 0;
}

void SpEncoder::Integer(std::int64_t value)
{
    // The entry's length tells the decoder the width: 40000 takes 4 + 4 bytes, 3000000000 takes 4
    // + 8.
    if (FitsInt32(value))
    {
        std::uint8_t* p = Claim(8);
        spwire::Store32(p, 4);
        spwire::Store32(p + 4, static_cast<std::uint32_t>(value));
        return;
    }
    std::uint8_t* p = Claim(12);
    spwire::Store32(p, 8);
    spwire::Store64(p + 4, static_cast<std::uint64_t>(value));
}

void SpEncoder::Blob(const SpType* owner, const SpField& f, const SpObject& v)
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // A string field takes bytes and a binary field takes a string; the bytes are copied as they
    // are in both cases.
    if (v.IsString())
    {
        data = reinterpret_cast<const std::uint8_t*>(v.AsString().data());
        size = v.AsString().size();
    }
    else if (v.IsBytes())
    {
        data = v.AsBytes().data();
        size = v.AsBytes().size();
    }
    else
        Fail(owner, &f, fmt::format("expects {0}, got {1}", KindName(f), ArgTypeName(v.Type())));
    std::uint8_t* p = Claim(4 + static_cast<long long>(size));
    spwire::Store32(p, static_cast<std::uint32_t>(size));
    // An empty byte list may have a null data pointer, which memcpy must not be given even for
    // size 0.
    if (size > 0)
        std::memcpy(p + 4, data, size);
}

std::int64_t SpEncoder::ConvertToInteger(const SpType* owner, const SpField& f, const SpObject& v) const
{
    // A decimal field is sent as a scaled integer. With one decimal, 1.25 becomes 12.5 and is sent
    // as 13; -1.25 is sent as -13.
    if (f.Decimal >= 0)
    {
        if (f.Decimal >= static_cast<int>(std::size(spwire::POW10)))
            Fail(owner, &f, "more than 9 decimal digits");
        // round() halves away from zero, as the standard asks.
        const double scaled = std::round(ToDouble(owner, f, v) * spwire::POW10[f.Decimal]);
        // Casting a NaN, an infinity or a value out of range would be undefined, so they are
        // refused first.
        if (!FitsInt64(scaled))
            Fail(owner, &f, "the decimal is out of range");
        return static_cast<std::int64_t>(scaled);
    }
    if (v.IsInt() || v.IsLong())
        return v.AsLong();
    // A double in a plain integer field loses its fraction instead of being rounded: 2.9 gives 2
    // and -2.9 gives -2.
    if (v.IsDouble() && FitsInt64(v.AsDouble()))
        return static_cast<std::int64_t>(v.AsDouble());
    Fail(owner, &f,
         fmt::format("expects integer, got {0}", v.IsDouble() ? "a double out of range" : ArgTypeName(v.Type())));
}

double SpEncoder::ToDouble(const SpType* owner, const SpField& f, const SpObject& v) const
{
    if (v.IsDouble() || v.IsInt() || v.IsLong())
        return v.AsDouble();
    Fail(owner, &f, fmt::format("expects {0}, got {1}", KindName(f), ArgTypeName(v.Type())));
}

void SpEncoder::Array(const SpType* owner, const SpField& f, const SpObject& v, int depth)
{
    const SpArray* array = v.AsArray();
    if (!array)
        Fail(owner, &f, fmt::format("expects an array, got {0}", ArgTypeName(v.Type())));
    const std::size_t n = array->size();
    // The array format has no mark for a missing element, and leaving one out would shift those
    // after it, so a null is an error.
    for (std::size_t i = 0; i < n; ++i)
        if ((*array)[i].IsNull())
            Fail(owner, &f, fmt::format("element {0} is null", i));
    // Claimed for an empty array too, which ends up as an entry of length 0.
    const int lengthAt = mOut.Position();
    Claim(4);
    const auto count = static_cast<long long>(n);
    switch (f.Type->Kind())
    {
    case SpTypeKind::Integer:
    {
        if (n == 0)
            break;
        // One width for every element: 8 bytes as soon as one value needs them.
        bool wide = false;
        // Once wide is set, the || skips further conversions, so a later element of the wrong kind
        // is found only by the writing loop.
        for (const SpObject& e : *array)
            wide = wide || !FitsInt32(ToInteger(owner, f, e));
        const int width = wide ? 8 : 4;
        // Size byte and elements are claimed together, so p stays valid through the loop, where
        // nothing else is claimed. Three narrow elements take 1 + 3 * 4 = 13 bytes.
        std::uint8_t* p = Claim(1 + count * width);
        *p++ = static_cast<std::uint8_t>(width);
        for (const SpObject& e : *array)
        {
            const std::int64_t x = ToInteger(owner, f, e);
            if (wide)
                spwire::Store64(p, static_cast<std::uint64_t>(x));
            else
                spwire::Store32(p, static_cast<std::uint32_t>(x));
            p += width;
        }
        break;
    }
    case SpTypeKind::Double:
    {
        if (n == 0)
            break;
        std::uint8_t* p = Claim(1 + count * 8);
        *p++ = 8;
        for (const SpObject& e : *array)
        {
            spwire::Store64(p, std::bit_cast<std::uint64_t>(ToDouble(owner, f, e)));
            p += 8;
        }
        break;
    }
    case SpTypeKind::Boolean:
    {
        // One byte per element and no size byte, so an empty array needs no case of its own.
        std::uint8_t* p = Claim(count);
        for (const SpObject& e : *array)
        {
            if (!e.IsBoolean())
                Fail(owner, &f, fmt::format("expects boolean elements, got {0}", ArgTypeName(e.Type())));
            *p++ = e.AsBoolean() ? 1 : 0;
        }
        break;
    }
    case SpTypeKind::String:
    case SpTypeKind::Binary:
        // Blob gives each element its own 4-byte length.
        for (const SpObject& e : *array)
            Blob(owner, f, e);
        break;
    case SpTypeKind::Record:
    {
        if (n == 0)
            break;
        // Checked once for the whole array, so the elements can skip Record and go to Body. An
        // empty array has left before this and needs no complete type.
        const SpType* type = Ready(f.Type);
        if (depth + 1 > SpCodec::MAX_DEPTH)
            Fail(type, nullptr, "The table is too deep");
        const SpType::FieldLayout& layout = type->Layout();
        for (const SpObject& e : *array)
        {
            const int elementAt = mOut.Position();
            Claim(4);
            Body(type, layout, e, depth + 1);
            // Body has closed its header gap by now, so the length covers just the bytes that
            // stay.
            PatchLength(elementAt);
        }
        break;
    }
    }
    // Covers the size byte and the elements' own length prefixes as well.
    PatchLength(lengthAt);
}
} // namespace hk
