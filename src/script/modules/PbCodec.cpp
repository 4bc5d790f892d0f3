/*
 * Converts between Lua tables and protocol-buffer wire bytes by walking the schema's MessageInfo
 * and FieldInfo records at run time. Encoding goes through the fields in schema order, looks each
 * one up in the table by name and appends to a single string; decoding goes through the bytes,
 * finds each field by number and fills a table. Both directions recurse per nested message with a
 * depth count that starts at 1, and hold table positions as absolute stack indices, because pushes
 * would shift relative ones. Table access is raw, so no metamethod takes part. Failures are thrown
 * as PbError and can leave working values on the Lua stack.
 */
#include "script/modules/PbCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <google/protobuf/descriptor.h>
#include <tuple>
#include <vector>

namespace hk::pb
{
namespace
{
namespace gp = google::protobuf;

// These powers of two are exact as doubles and serve as exclusive upper bounds. The largest
// integers themselves would not do: 2^63 - 1 has no double of its own and rounds up to 2^63.
constexpr double TWO_31 = 2147483648.0;
constexpr double TWO_32 = 4294967296.0;
constexpr double TWO_63 = 9223372036854775808.0;
constexpr double TWO_64 = 18446744073709551616.0;

// Seventeen significant digits tell any two doubles apart, so an error message shows the value
// that was really refused. The longest result is about 24 characters and fits the buffer.
std::string Number(double d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

[[noreturn]] void Fail(const FieldInfo& f, const std::string& what)
{
    throw PbError(f.qualified + ": " + what);
}

// Names the value's actual Lua type. A numeric string is reported as a string, because the callers
// test the exact type and accept no coercion.
[[noreturn]] void WrongType(lua_State* L, const FieldInfo& f, const char* want, int index)
{
    Fail(f, std::string(want) + " expected, got " + luaL_typename(L, index));
}

// ---- encoding ---------------------------------------------------------------------------

// The value of one scalar: its bits as written on the wire (zigzag and sign extension done),
// or the bytes of a string.
struct Scalar
{
    // Floating-point values are held as their IEEE bit pattern, a float in the low 32 bits.
    std::uint64_t bits = 0;
    // Borrowed from the Lua string that was read, so Write has to run before that value is popped.
    const char* data = nullptr;
    std::size_t size = 0;
};

// Appends to a string it does not own and never rolls back: after an exception the string holds a
// partial message. Positions in it are kept as offsets, since appending may move the storage.
class Encoder
{
public:
    Encoder(lua_State* L, std::string& out) : m_L(L), m_out(out) {}

    // Writes the fields of the table at absolute index `t`, without any length of its own, and
    // leaves the stack as it found it. Nested adds the length for inner messages; the outermost
    // message has none.
    void Message(const MessageInfo& m, int t, int depth)
    {
        lua_State* L = m_L;
        // The limit also ends the recursion for a table that contains itself.
        if (depth > PbSchema::MAX_DEPTH)
            throw PbError(m.fullName + ": nested more than " + std::to_string(PbSchema::MAX_DEPTH) + " levels deep");
        luaL_checkstack(L, 8, "protocol-buffer message nested too deep");
        // The names are kept as ready Lua strings in a registry table, so looking up a field
        // creates no string.
        lua_rawgeti(L, LUA_REGISTRYINDEX, m.namesRef);
        const int names = lua_gettop(L);
        int found = 0;
        // One slot per oneof, holding the first member found set, so that a second one can be
        // refused with both names in the error.
        std::vector<const FieldInfo*> oneofSet(m.oneofs.size(), nullptr);
        for (const FieldInfo& f : m.fields)
        {
            lua_rawgeti(L, names, f.nameIndex);
            lua_rawget(L, t);
            // lua_rawget replaced the name with the field's value, so the value sits just above
            // the names table.
            const int v = names + 1;
            if (lua_isnil(L, v))
            {
                lua_pop(L, 1);
                continue;
            }
            // Counted before the value is written, so a field whose zero value is left out below
            // still counts as a known key.
            ++found;
            if (f.oneof >= 0)
            {
                const FieldInfo*& other = oneofSet[static_cast<std::size_t>(f.oneof)];
                if (other)
                    throw PbError(m.fullName + ": fields '" + other->name + "' and '" + f.name +
                                  "' are members of one oneof; set only one");
                other = &f;
            }
            // Map is tested before repeated because protobuf describes a map field as a repeated
            // message field.
            if (f.map)
                Map(f, v, depth);
            else if (f.repeated)
                Repeated(f, v, depth);
            else if (f.kind == Kind::Message)
            {
                // A message that is present is written even when its table is empty: tag, then
                // length 0. That keeps "set but empty" apart from "not set".
                Put(f.tag, f.tagSize);
                Nested(f, v, depth);
            }
            else
            {
                const Scalar s = Read(f, v);
                // A field without presence is left out when zero, since a reader assumes zero for
                // it anyway. A field with presence is written even when zero, because being set
                // carries meaning.
                if (f.presence || !IsZero(f, s))
                {
                    Put(f.tag, f.tagSize);
                    Write(f, s);
                }
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        // Comparing counts finds misspelt keys without a lookup per key. With fields id and name,
        // the table {id=1, nmae="x"} gives found 1 but 2 keys, and only then does UnknownKey
        // search for the culprit.
        if (found != CountKeys(t))
            UnknownKey(m, t);
    }

private:
    void Put(const std::uint8_t* bytes, std::size_t n) { m_out.append(reinterpret_cast<const char*>(bytes), n); }

    // Seven bits per byte, lowest first, with the high bit set on each byte but the last. 300
    // becomes AC 02: the low seven bits 2C with 80 added, then 300 >> 7 = 2. A 64-bit value needs
    // at most ten bytes.
    void Varint(std::uint64_t v)
    {
        char bytes[10];
        int n = 0;
        while (v >= 0x80)
        {
            bytes[n++] = static_cast<char>(v | 0x80);
            v >>= 7;
        }
        bytes[n++] = static_cast<char>(v);
        m_out.append(bytes, static_cast<std::size_t>(n));
    }

    // Writes the low `n` bytes, lowest first, by shifting, so the result does not depend on the
    // host's byte order. `n` is at most 8.
    void Fixed(std::uint64_t v, int n)
    {
        char bytes[8];
        for (int i = 0; i < n; ++i)
            bytes[i] = static_cast<char>(v >> (8 * i));
        m_out.append(bytes, static_cast<std::size_t>(n));
    }

    // A length-delimited run: one byte is kept for its length, widened at the end if needed.
    std::size_t BeginLength()
    {
        // The returned offset is that of the first content byte; the reserved length byte lies
        // just before it. Runs may nest as long as the inner one is ended first, since widening an
        // inner length moves only bytes behind the outer start.
        m_out.push_back('\0');
        return m_out.size();
    }
    // Lengths up to 127 fit the reserved byte. For 300 bytes of content, n is 2: one byte is
    // inserted at `start`, the content moves up by one, and AC 02 is written from start - 1.
    void EndLength(std::size_t start)
    {
        std::uint64_t length = m_out.size() - start;
        char bytes[10];
        int n = 0;
        while (length >= 0x80)
        {
            bytes[n++] = static_cast<char>(length | 0x80);
            length >>= 7;
        }
        bytes[n++] = static_cast<char>(length);
        if (n > 1)
            m_out.insert(start, static_cast<std::size_t>(n - 1), '\0');
        // The address is taken after the insert, which may have moved the storage.
        std::memcpy(&m_out[start - 1], bytes, static_cast<std::size_t>(n));
    }

    void Nested(const FieldInfo& f, int v, int depth)
    {
        if (!lua_istable(m_L, v))
            WrongType(m_L, f, "table", v);
        const std::size_t start = BeginLength();
        Message(*f.message, v, depth + 1);
        EndLength(start);
    }

    // Returns a whole number within [low, high), so the callers' casts to integer types are
    // defined. The upper bound is exclusive to allow 2^63 and 2^64 as limits.
    double Integral(const FieldInfo& f, int v, double low, double high)
    {
        if (lua_type(m_L, v) != LUA_TNUMBER)
            WrongType(m_L, f, "number", v);
        const double d = lua_tonumber(m_L, v);
        // NaN is refused here because it differs from everything, itself included. The infinities
        // equal their own floor and are caught by the range check.
        if (d != std::floor(d))
            Fail(f, Number(d) + " is not an integer");
        if (!(d >= low && d < high))
            Fail(f, Number(d) + " is out of range for " + f.desc->type_name());
        return d;
    }

    // Checks the Lua value against the field's kind and prepares its wire form without writing
    // anything, so the caller can still decide to leave a zero out.
    Scalar Read(const FieldInfo& f, int v)
    {
        lua_State* L = m_L;
        Scalar s;
        switch (f.kind)
        {
        case Kind::Int32:
            // Widening through int64 extends the sign: -1 becomes 64 one-bits and takes ten varint
            // bytes, which is how protobuf writes a negative int32.
            s.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(Integral(f, v, -TWO_31, TWO_31)));
            break;
        case Kind::Int64:
        case Kind::SFixed64:
            s.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(Integral(f, v, -TWO_63, TWO_63)));
            break;
        case Kind::UInt32:
        case Kind::Fixed32:
            s.bits = static_cast<std::uint64_t>(Integral(f, v, 0, TWO_32));
            break;
        case Kind::UInt64:
        case Kind::Fixed64:
            s.bits = static_cast<std::uint64_t>(Integral(f, v, 0, TWO_64));
            break;
        case Kind::SInt32:
        {
            const auto n = static_cast<std::int32_t>(Integral(f, v, -TWO_31, TWO_31));
            // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so small negative numbers stay short. For
            // -2: FFFFFFFC xor FFFFFFFF = 3.
            s.bits = (static_cast<std::uint32_t>(n) << 1) ^ static_cast<std::uint32_t>(n >> 31);
            break;
        }
        case Kind::SInt64:
        {
            const auto n = static_cast<std::int64_t>(Integral(f, v, -TWO_63, TWO_63));
            s.bits = (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
            break;
        }
        case Kind::SFixed32:
            s.bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(Integral(f, v, -TWO_31, TWO_31)));
            break;
        case Kind::Float:
        {
            if (lua_type(L, v) != LUA_TNUMBER)
                WrongType(L, f, "number", v);
            // Any Lua number is accepted and rounded to float precision, so 0.1 does not come back
            // as the same double.
            const float x = static_cast<float>(lua_tonumber(L, v));
            std::uint32_t bits;
            std::memcpy(&bits, &x, 4);
            s.bits = bits;
            break;
        }
        case Kind::Double:
        {
            if (lua_type(L, v) != LUA_TNUMBER)
                WrongType(L, f, "number", v);
            const double x = lua_tonumber(L, v);
            std::memcpy(&s.bits, &x, 8);
            break;
        }
        case Kind::Bool:
            if (lua_type(L, v) != LUA_TBOOLEAN)
                WrongType(L, f, "boolean", v);
            s.bits = lua_toboolean(L, v) ? 1 : 0;
            break;
        case Kind::Enum:
            // The exact type decides, so the string "1" is looked up as a value name and not taken
            // as a number. Numbers need only fit 32 bits; ones the enum does not define are
            // written as they are.
            if (lua_type(L, v) == LUA_TSTRING)
            {
                const char* name = lua_tostring(L, v);
                const gp::EnumValueDescriptor* value = f.enumType->FindValueByName(name);
                if (!value)
                    Fail(f, "'" + std::string(name) + "' is no value of " + f.enumType->full_name());
                s.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(value->number()));
            }
            else if (lua_type(L, v) == LUA_TNUMBER)
                s.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(Integral(f, v, -TWO_31, TWO_31)));
            else
                WrongType(L, f, "string or number", v);
            break;
        case Kind::String:
        case Kind::Bytes:
            // The exact type check also protects the iteration in Map: lua_tolstring converts a
            // number in place, and changing a key that way would confuse lua_next.
            if (lua_type(L, v) != LUA_TSTRING)
                WrongType(L, f, "string", v);
            s.data = lua_tolstring(L, v, &s.size);
            break;
        // Callers send messages to Nested, so there is no scalar to read here.
        case Kind::Message:
            break;
        }
        return s;
    }

    // Tests the bit pattern, not the numeric value: -0.0 has its sign bit set, does not count as
    // zero and is therefore written.
    static bool IsZero(const FieldInfo& f, const Scalar& s) { return f.wire == LEN ? s.size == 0 : s.bits == 0; }

    void Write(const FieldInfo& f, const Scalar& s)
    {
        // The wire type alone picks the form, since Read has already settled everything that
        // depends on the kind. The default case is length-delimited: the size, then the bytes.
        switch (f.wire)
        {
        case VARINT:
            Varint(s.bits);
            break;
        case FIXED32:
            Fixed(s.bits, 4);
            break;
        case FIXED64:
            Fixed(s.bits, 8);
            break;
        default:
            Varint(s.size);
            m_out.append(s.data, s.size);
            break;
        }
    }

    // Writes `f`'s value at v with its tag: a scalar, or a message.
    void Element(const FieldInfo& f, int v, int depth)
    {
        // Zero values are written too: leaving one out would shorten a list.
        Put(f.tag, f.tagSize);
        if (f.kind == Kind::Message)
            Nested(f, v, depth);
        else
            Write(f, Read(f, v));
    }

    // Writes elements 1 to n, either as one packed run or each with its own tag.
    void Repeated(const FieldInfo& f, int v, int depth)
    {
        lua_State* L = m_L;
        if (!lua_istable(L, v))
            WrongType(L, f, "table", v);
        const int n = static_cast<int>(lua_objlen(L, v));
        // An empty list writes nothing at all, not even an empty packed run, so it reads back as
        // an absent field.
        if (n == 0)
            return;
        const bool packed = f.packed;
        std::size_t start = 0;
        if (packed)
        {
            // A packed run has one tag and one length, then bare values. For {1, 2, 300} the tag
            // is followed by 04 01 02 AC 02.
            Put(f.packedTag, f.packedTagSize);
            start = BeginLength();
        }
        for (int i = 1; i <= n; ++i)
        {
            lua_rawgeti(L, v, i);
            // A hole cannot be expressed on the wire, and skipping it would shift later elements.
            // If the length of {1, nil, 3} is taken as 3, the error names element 2 of 3.
            if (lua_isnil(L, -1))
                Fail(f, "element " + std::to_string(i) + " of " + std::to_string(n) + " is nil");
            if (packed)
                Write(f, Read(f, lua_gettop(L)));
            else
                Element(f, lua_gettop(L), depth);
            lua_pop(L, 1);
        }
        if (packed)
            EndLength(start);
    }

    // Orders map keys by Lua type first and then by content: strings bytewise, numbers by value,
    // booleans as 0 and 1. `text` points into the Lua string, which stays alive as a key of the
    // map being encoded.
    struct MapKey
    {
        int type;
        double number;
        std::string_view text;
        bool operator<(const MapKey& o) const
        {
            if (type != o.type)
                return type < o.type;
            return type == LUA_TSTRING ? text < o.text : number < o.number;
        }
    };

    // Writes each entry as a small message with the key as field 1 and the value as field 2.
    // lua_next gives no fixed order, so the finished runs are put in key order afterwards, and
    // equal maps give equal bytes.
    void Map(const FieldInfo& f, int v, int depth)
    {
        lua_State* L = m_L;
        if (!lua_istable(L, v))
            WrongType(L, f, "table", v);
        const MessageInfo& entry = *f.message;
        const FieldInfo& key = entry.fields[0];
        const FieldInfo& value = entry.fields[1];
        // Entries as they come from next(), then put in key order; nothing here runs Lua code.
        std::vector<std::tuple<MapKey, std::size_t, std::size_t>> runs;
        const std::size_t first = m_out.size();
        lua_pushnil(L);
        // lua_next finds its place by the key, so each pass must pop only the value and leave the
        // key unchanged on top.
        while (lua_next(L, v))
        {
            const int k = lua_gettop(L) - 1;
            const int val = k + 1;
            MapKey sortKey{lua_type(L, k), 0, {}};
            if (sortKey.type == LUA_TSTRING)
            {
                std::size_t size = 0;
                const char* text = lua_tolstring(L, k, &size);
                sortKey.text = {text, size};
            }
            else if (sortKey.type == LUA_TNUMBER)
                sortKey.number = lua_tonumber(L, k);
            else if (sortKey.type == LUA_TBOOLEAN)
                sortKey.number = lua_toboolean(L, k);
            const std::size_t begin = m_out.size();
            Put(f.tag, f.tagSize);
            const std::size_t start = BeginLength();
            // Key and value are always written, as generated code does.
            Put(key.tag, key.tagSize);
            Write(key, Read(key, k));
            Element(value, val, depth);
            EndLength(start);
            // The size is taken after EndLength, which may have lengthened the run by widening its
            // length.
            runs.emplace_back(sortKey, begin, m_out.size() - begin);
            lua_pop(L, 1);
        }
        // Maps with one entry, or whose entries already came in order, need no copy.
        if (std::is_sorted(runs.begin(), runs.end(),
                           [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); }))
            return;
        std::stable_sort(runs.begin(), runs.end(),
                         [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
        std::string sorted;
        sorted.reserve(m_out.size() - first);
        for (const auto& [sortKey, begin, size] : runs)
            sorted.append(m_out, begin, size);
        // The sorted text has exactly the length of what it replaces, so offsets held by enclosing
        // runs stay valid.
        m_out.replace(first, std::string::npos, sorted);
    }

    int CountKeys(int t)
    {
        int n = 0;
        lua_pushnil(m_L);
        while (lua_next(m_L, t))
        {
            ++n;
            lua_pop(m_L, 1);
        }
        return n;
    }

    // Names the first key that matches no field. The value is popped at once and the key kept for
    // lua_next; its type is tested before lua_tostring, which would convert a number key in place.
    [[noreturn]] void UnknownKey(const MessageInfo& m, int t)
    {
        lua_State* L = m_L;
        lua_pushnil(L);
        while (lua_next(L, t))
        {
            lua_pop(L, 1);
            if (lua_type(L, -1) != LUA_TSTRING)
                throw PbError(m.fullName + ": a " + luaL_typename(L, -1) + " key names no field");
            const char* name = lua_tostring(L, -1);
            if (!m.desc->FindFieldByName(name))
                throw PbError(m.fullName + ": no field named '" + name + "'");
        }
        // Reached only when every key does name a field, so the count mismatch has no key to
        // blame.
        throw PbError(m.fullName + ": the table changed while it was encoded");
    }

    lua_State* m_L;
    std::string& m_out;
};

// The encode buffer of this thread; a call made while it is in use gets its own.
struct EncodeBuffer
{
    // Keeps its capacity between calls, so repeated small messages need no new allocation.
    static thread_local std::string t_text;
    static thread_local bool t_busy;
};
thread_local std::string EncodeBuffer::t_text;
thread_local bool EncodeBuffer::t_busy = false;

// ---- decoding ---------------------------------------------------------------------------

class Decoder
{
public:
    // The input is borrowed and has to outlive the decoder. `defaults` decides whether each
    // message table created gets the schema's metatable.
    Decoder(lua_State* L, PbSchema& schema, const std::uint8_t* begin, bool defaults)
        : m_L(L), m_schema(schema), m_begin(begin), m_defaults(defaults)
    {
    }

    // Decodes [p, end) into the table at `target`, or pushes a new table when it is 0.
    void Message(const MessageInfo& m, const std::uint8_t* p, const std::uint8_t* end, int depth, int target)
    {
        lua_State* L = m_L;
        if (depth > PbSchema::MAX_DEPTH)
            throw PbError(m.fullName + ": nested more than " + std::to_string(PbSchema::MAX_DEPTH) + " levels deep");
        luaL_checkstack(L, 10, "protocol-buffer message nested too deep");
        // A new table stays on the stack as the result, one value above where the call began. With
        // a target, the stack ends at its starting height. Callers count on both.
        const int t = target ? target : NewMessage(m);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m.namesRef);
        const int names = lua_gettop(L);
        while (p < end)
        {
            // The key packs the field number above three bits of wire type: 12 hex is field 2,
            // wire type 2.
            const std::uint64_t key = Varint(m, nullptr, p, end);
            const std::uint32_t number = static_cast<std::uint32_t>(key >> 3);
            const auto wire = static_cast<std::uint8_t>(key & 7);
            // Refusing keys beyond 32 bits also means the narrowing of `number` has lost nothing
            // when it is used.
            if (number == 0 || key >> 32)
                Malformed(m, nullptr, p, "field number " + std::to_string(key >> 3) + " is out of range");
            const FieldInfo* f = m.Field(number);
            // A list of scalars may arrive packed or one by one, whatever the schema declares, and
            // both are accepted. Strings and messages are excluded because length-delimited is
            // their own wire type, so each one is a single element.
            const bool packedRun = f && f->repeated && wire == LEN && f->wire != LEN;
            // Unknown fields, and known ones with an unexpected wire type, are passed over, so
            // data written with a newer schema still decodes.
            if (!f || (wire != f->wire && !packedRun))
            {
                Skip(m, number, wire, p, end, depth);
                continue;
            }
            if (f->map)
                MapEntry(m, *f, names, t, p, end, depth);
            else if (f->repeated)
                RepeatedValue(m, *f, names, t, p, end, depth, packedRun);
            else
            {
                // The name is pushed first and waits under the value, the order lua_rawset needs.
                lua_rawgeti(L, names, f->nameIndex);
                if (f->kind == Kind::Message)
                {
                    // A message that comes again merges into the first.
                    lua_pushvalue(L, -1);
                    lua_rawget(L, t);
                    const std::span<const std::uint8_t> bytes = Length(m, f, p, end);
                    // The table already belongs to `t`, so only it and the name are popped. Other
                    // oneof members need no clearing: had one been set since, it would have
                    // removed this table.
                    if (lua_istable(L, -1))
                    {
                        Message(*f->message, bytes.data(), bytes.data() + bytes.size(), depth + 1, lua_gettop(L));
                        lua_pop(L, 2);
                        continue;
                    }
                    lua_pop(L, 1);
                    Message(*f->message, bytes.data(), bytes.data() + bytes.size(), depth + 1, 0);
                }
                else
                    Value(m, *f, p, end);
                lua_rawset(L, t);
                // The last member of a oneof on the wire wins. If a arrives and then b, b is
                // stored and a is set to nil.
                if (f->oneof >= 0)
                    for (const int other : m.oneofs[static_cast<std::size_t>(f->oneof)])
                        if (&m.fields[static_cast<std::size_t>(other)] != f)
                        {
                            lua_rawgeti(L, names, m.fields[static_cast<std::size_t>(other)].nameIndex);
                            lua_pushnil(L);
                            lua_rawset(L, t);
                        }
            }
        }
        lua_pop(L, 1);
    }

private:
    // Leaves the new table on top and returns its absolute index, which stays right while values
    // are pushed above it.
    int NewMessage(const MessageInfo& m)
    {
        lua_createtable(m_L, 0, static_cast<int>(m.fields.size()));
        if (m_defaults)
        {
            m_schema.PushDefaults(m_L, m);
            lua_setmetatable(m_L, -2);
        }
        return lua_gettop(m_L);
    }

    // `at` is where reading stopped, often just past the offending bytes. The offset counts from
    // the start of the whole input, even inside nested messages.
    [[noreturn]] void Malformed(const MessageInfo& m, const FieldInfo* f, const std::uint8_t* at,
                                const std::string& what)
    {
        throw PbError((f ? f->qualified : m.fullName) + ": malformed bytes at offset " + std::to_string(at - m_begin) +
                      ": " + what);
    }

    // Moves `p` past the value. The tenth byte is shifted by 63, so only its lowest bit still
    // counts; if it too asks for another byte, the input is refused.
    std::uint64_t Varint(const MessageInfo& m, const FieldInfo* f, const std::uint8_t*& p, const std::uint8_t* end)
    {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 70; shift += 7)
        {
            if (p >= end)
                Malformed(m, f, p, "the bytes end inside a varint");
            const std::uint8_t b = *p++;
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
        }
        Malformed(m, f, p, "a varint longer than 10 bytes");
    }

    std::uint64_t Fixed(const MessageInfo& m, const FieldInfo* f, const std::uint8_t*& p, const std::uint8_t* end,
                        int n)
    {
        // Compares the bytes left, since forming p + n beyond the input would not be valid.
        if (end - p < n)
            Malformed(m, f, p, "the bytes end inside a fixed-size value");
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        p += n;
        return v;
    }

    // Returns a view into the input and moves `p` past it.
    std::span<const std::uint8_t> Length(const MessageInfo& m, const FieldInfo* f, const std::uint8_t*& p,
                                         const std::uint8_t* end)
    {
        const std::uint64_t n = Varint(m, f, p, end);
        // Checked unsigned and before `p` moves, so even a length near 2^64 cannot wrap round.
        if (n > static_cast<std::uint64_t>(end - p))
            Malformed(m, f, p, "a length of " + std::to_string(n) + " runs past the end");
        const std::span<const std::uint8_t> out(p, static_cast<std::size_t>(n));
        p += n;
        return out;
    }

    // Refuses a 64-bit value that a double would round. 9007199254740992 (2^53) passes;
    // 9007199254740993 turns into the former as a double, no longer matches and fails.
    void Exact(const FieldInfo& f, double d, bool exact, const std::string& text)
    {
        if (!exact)
            Fail(f, "the 64-bit value " + text + " does not fit a Lua number");
        lua_pushnumber(m_L, d);
    }

    void Signed64(const FieldInfo& f, std::int64_t v)
    {
        const double d = static_cast<double>(v);
        // The bound has to be tested before the cast back: the largest int64 rounds to 2^63, and
        // converting that to int64 is undefined.
        Exact(f, d, d < TWO_63 && static_cast<std::int64_t>(d) == v, std::to_string(v));
    }

    void Unsigned64(const FieldInfo& f, std::uint64_t v)
    {
        const double d = static_cast<double>(v);
        // As for signed values, the largest uint64 rounds to 2^64, which must not reach the cast.
        Exact(f, d, d < TWO_64 && static_cast<std::uint64_t>(d) == v, std::to_string(v));
    }

    // Pushes the scalar or enum of `f` at p (its tag already read).
    void Value(const MessageInfo& m, const FieldInfo& f, const std::uint8_t*& p, const std::uint8_t* end)
    {
        lua_State* L = m_L;
        switch (f.kind)
        {
        case Kind::Int32:
            // Keeps the low 32 bits, which undoes the sign extension: the ten-byte form of -1
            // becomes FFFFFFFF and then -1.
            lua_pushnumber(L, static_cast<std::int32_t>(Varint(m, &f, p, end)));
            break;
        case Kind::Int64:
            Signed64(f, static_cast<std::int64_t>(Varint(m, &f, p, end)));
            break;
        case Kind::UInt32:
            lua_pushnumber(L, static_cast<std::uint32_t>(Varint(m, &f, p, end)));
            break;
        case Kind::UInt64:
            Unsigned64(f, Varint(m, &f, p, end));
            break;
        case Kind::SInt32:
        {
            const auto u = static_cast<std::uint32_t>(Varint(m, &f, p, end));
            // Reverses zigzag: the lowest bit gives a mask of all zeros or all ones. For 3: 1 xor
            // FFFFFFFF = FFFFFFFE, which is -2.
            lua_pushnumber(L, static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1))));
            break;
        }
        case Kind::SInt64:
        {
            const std::uint64_t u = Varint(m, &f, p, end);
            Signed64(f, static_cast<std::int64_t>((u >> 1) ^ (0ull - (u & 1))));
            break;
        }
        case Kind::Fixed32:
            lua_pushnumber(L, static_cast<std::uint32_t>(Fixed(m, &f, p, end, 4)));
            break;
        case Kind::SFixed32:
            lua_pushnumber(L, static_cast<std::int32_t>(static_cast<std::uint32_t>(Fixed(m, &f, p, end, 4))));
            break;
        case Kind::Fixed64:
            Unsigned64(f, Fixed(m, &f, p, end, 8));
            break;
        case Kind::SFixed64:
            Signed64(f, static_cast<std::int64_t>(Fixed(m, &f, p, end, 8)));
            break;
        case Kind::Float:
        {
            const auto bits = static_cast<std::uint32_t>(Fixed(m, &f, p, end, 4));
            float x;
            std::memcpy(&x, &bits, 4);
            lua_pushnumber(L, x);
            break;
        }
        case Kind::Double:
        {
            const std::uint64_t bits = Fixed(m, &f, p, end, 8);
            double x;
            std::memcpy(&x, &bits, 8);
            lua_pushnumber(L, x);
            break;
        }
        case Kind::Bool:
            lua_pushboolean(L, Varint(m, &f, p, end) != 0 ? 1 : 0);
            break;
        case Kind::Enum:
        {
            const auto number = static_cast<std::int32_t>(Varint(m, &f, p, end));
            // A number the enum does not define is pushed as a number. The encoder accepts names
            // and numbers, so either form can be encoded again.
            if (const gp::EnumValueDescriptor* value = f.enumType->FindValueByNumber(number))
                lua_pushlstring(L, value->name().data(), value->name().size());
            else
                lua_pushnumber(L, number);
            break;
        }
        case Kind::String:
        case Kind::Bytes:
        {
            const std::span<const std::uint8_t> bytes = Length(m, &f, p, end);
            lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
            break;
        }
        case Kind::Message:
            // Messages are read where their nesting depth is known.
            Fail(f, "a message read as a scalar");
        }
    }

    // Pushes t[name of f], made an empty table first when it is none.
    void Container(const FieldInfo& f, int names, int t)
    {
        // The raw lookup sees only what the message itself holds, not what a metatable might
        // supply. The container ends up on top of the stack whether it was found or created.
        lua_State* L = m_L;
        lua_rawgeti(L, names, f.nameIndex);
        lua_rawget(L, t);
        if (lua_istable(L, -1))
            return;
        lua_pop(L, 1);
        lua_newtable(L);
        lua_rawgeti(L, names, f.nameIndex);
        lua_pushvalue(L, -2);
        lua_rawset(L, t);
    }

    // Appends to whatever the list already holds, since its elements may be scattered through the
    // message. A packed run 1, 2 followed later by a single 3 gives {1, 2, 3}.
    void RepeatedValue(const MessageInfo& owner, const FieldInfo& f, int names, int t, const std::uint8_t*& p,
                       const std::uint8_t* end, int depth, bool packedRun)
    {
        lua_State* L = m_L;
        Container(f, names, t);
        const int array = lua_gettop(L);
        int n = static_cast<int>(lua_objlen(L, array));
        if (packedRun)
        {
            const std::span<const std::uint8_t> run = Length(owner, &f, p, end);
            const std::uint8_t* q = run.data();
            const std::uint8_t* runEnd = q + run.size();
            while (q < runEnd)
            {
                // Bounded by the run's end, so a value that crosses it is an error even if more
                // input follows.
                Value(owner, f, q, runEnd);
                lua_rawseti(L, array, ++n);
            }
        }
        else if (f.kind == Kind::Message)
        {
            const std::span<const std::uint8_t> bytes = Length(owner, &f, p, end);
            Message(*f.message, bytes.data(), bytes.data() + bytes.size(), depth + 1, 0);
            lua_rawseti(L, array, ++n);
        }
        else
        {
            Value(owner, f, p, end);
            lua_rawseti(L, array, ++n);
        }
        lua_pop(L, 1);
    }

    // Builds the key at map + 1 and the value at map + 2, overwrites them as the entry's fields
    // arrive in either order, then stores the pair. A key that comes again replaces the earlier
    // entry.
    void MapEntry(const MessageInfo& owner, const FieldInfo& f, int names, int t, const std::uint8_t*& p,
                  const std::uint8_t* end, int depth)
    {
        lua_State* L = m_L;
        const MessageInfo& entry = *f.message;
        const FieldInfo& key = entry.fields[0];
        const FieldInfo& value = entry.fields[1];
        const std::span<const std::uint8_t> bytes = Length(owner, &f, p, end);
        Container(f, names, t);
        const int map = lua_gettop(L);
        // The defaults of a missing key or value first.
        PushZero(key);
        // A message value starts as an empty table that is decoded into in place, so a value given
        // in several pieces merges.
        if (value.kind == Kind::Message)
            NewMessage(*value.message);
        else
            PushZero(value);
        const int keyIndex = map + 1;
        const int valueIndex = map + 2;
        const std::uint8_t* q = bytes.data();
        const std::uint8_t* qEnd = q + bytes.size();
        while (q < qEnd)
        {
            const std::uint64_t tag = Varint(entry, nullptr, q, qEnd);
            const auto number = static_cast<std::uint32_t>(tag >> 3);
            const auto wire = static_cast<std::uint8_t>(tag & 7);
            const FieldInfo* which = number == 1 ? &key : number == 2 ? &value : nullptr;
            if (!which || wire != which->wire)
            {
                Skip(entry, number, wire, q, qEnd, depth + 1);
                continue;
            }
            if (which == &value && value.kind == Kind::Message)
            {
                const std::span<const std::uint8_t> sub = Length(entry, &value, q, qEnd);
                Message(*value.message, sub.data(), sub.data() + sub.size(), depth + 2, valueIndex);
                continue;
            }
            Value(entry, *which, q, qEnd);
            // Pops the new value into its slot, so the stack keeps its shape and the last
            // occurrence wins.
            lua_replace(L, which == &key ? keyIndex : valueIndex);
        }
        // Takes the top two values as key and value, which is why the two slots lie in that order.
        lua_rawset(L, map);
        lua_pop(L, 1);
    }

    // Gives what an absent key or value stands for, in the form Value would push it: an enum as
    // the name of its value 0, or the number 0 when it has none. Message values are handled by the
    // caller.
    void PushZero(const FieldInfo& f)
    {
        switch (f.kind)
        {
        case Kind::Bool:
            lua_pushboolean(m_L, 0);
            break;
        case Kind::String:
        case Kind::Bytes:
            lua_pushliteral(m_L, "");
            break;
        case Kind::Enum:
        {
            const gp::EnumValueDescriptor* zero = f.enumType->FindValueByNumber(0);
            if (zero)
                lua_pushlstring(m_L, zero->name().data(), zero->name().size());
            else
                lua_pushnumber(m_L, 0);
            break;
        }
        default:
            lua_pushnumber(m_L, 0);
            break;
        }
    }

    // Moves `p` past one value whose key has been read. It uses the same readers as real fields,
    // so truncated input is noticed in skipped fields too.
    void Skip(const MessageInfo& m, std::uint32_t number, std::uint8_t wire, const std::uint8_t*& p,
              const std::uint8_t* end, int depth)
    {
        switch (wire)
        {
        case VARINT:
            Varint(m, nullptr, p, end);
            return;
        case FIXED64:
            Fixed(m, nullptr, p, end, 8);
            return;
        case LEN:
            Length(m, nullptr, p, end);
            return;
        case FIXED32:
            Fixed(m, nullptr, p, end, 4);
            return;
        case START_GROUP:
            if (depth > PbSchema::MAX_DEPTH)
                Malformed(m, nullptr, p, "groups nested too deep");
            // A group has no length, so its fields are skipped one by one until its end tag;
            // groups inside it recurse and consume their own end tags.
            while (true)
            {
                const std::uint64_t key = Varint(m, nullptr, p, end);
                const auto inner = static_cast<std::uint8_t>(key & 7);
                if (inner == END_GROUP)
                {
                    if ((key >> 3) != number)
                        Malformed(m, nullptr, p, "a group ends with the wrong field number");
                    return;
                }
                Skip(m, static_cast<std::uint32_t>(key >> 3), inner, p, end, depth + 1);
            }
        // Covers an end tag with no open group and the wire types 6 and 7.
        default:
            Malformed(m, nullptr, p, "wire type " + std::to_string(wire) + " is not valid here");
        }
    }

    lua_State* m_L;
    PbSchema& m_schema;
    const std::uint8_t* m_begin;
    bool m_defaults;
};
} // namespace

// Pushes the encoded bytes as one Lua string. `index` must be absolute, because the encoder uses
// it again after pushing values of its own.
void Encode(lua_State* L, const MessageInfo& m, int index)
{
    if (!lua_istable(L, index))
        throw PbError(m.fullName + ": table expected, got " + luaL_typename(L, index));
    // Pushing the result may run finalizers that encode: they find the buffer claimed.
    struct Claim
    {
        // Initialised before the constructor body sets the flag, so it records whether the buffer
        // was free. A nested call sees false and writes to `own`.
        bool shared = !EncodeBuffer::t_busy;
        std::string own;
        Claim() { EncodeBuffer::t_busy = true; }
        // Only the claim that took the shared buffer gives it back, on a thrown error as well.
        // Swapping with an empty string frees the storage, which clear() would keep.
        ~Claim()
        {
            if (!shared)
                return;
            EncodeBuffer::t_busy = false;
            // Large messages are rare: their buffers are not kept.
            if (EncodeBuffer::t_text.capacity() > 64 * 1024)
                std::string().swap(EncodeBuffer::t_text);
        }
        std::string& Text() { return shared ? EncodeBuffer::t_text : own; }
    } claim;
    std::string& out = claim.Text();
    // Drops what an earlier call left, a failed one included, while keeping the capacity.
    out.clear();
    Encoder(L, out).Message(m, index, 1);
    lua_pushlstring(L, out.data(), out.size());
}

// Pushes one table; empty input gives a table with no fields of its own. `bytes` is read in place
// and must stay valid throughout the call.
void Decode(lua_State* L, PbSchema& schema, const MessageInfo& m, std::span<const std::uint8_t> bytes, bool defaults)
{
    Decoder decoder(L, schema, bytes.data(), defaults);
    decoder.Message(m, bytes.data(), bytes.data() + bytes.size(), 1, 0);
}
} // namespace hk::pb
