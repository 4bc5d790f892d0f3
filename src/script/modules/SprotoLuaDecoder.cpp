// Decodes outside bytes: every length is checked against what is left before it is used, and
// nesting is limited to SpCodec::MAX_DEPTH (the Lua stack is grown per level).

#include "net/sproto/SpCodec.h"
#include "net/sproto/SpWire.h"
#include "script/modules/SprotoFieldNames.h"
#include "script/modules/SprotoLuaCodec.h"

#include <bit>

namespace hk::sprotolua
{
namespace
{
[[noreturn]] void Malformed()
{
    throw CodecError{"decode error"};
}

// Walks the bytes depth first, each method leaving its finished value on top of the Lua stack for
// its caller to store. Value and Array get a range that Record has already checked to lie inside
// its own.
class Decoder
{
public:
    explicit Decoder(lua_State* L) : m_L(L), m_names(L) {}

    // Pushes the record (or fills the table at target) and returns the bytes it took. names:
    // the index of the type's field names (see FieldNames), 0 to look them up.
    std::size_t Record(const SpType& type, const std::uint8_t* p, std::size_t n, int depth, int target, int names = 0)
    {
        // The slot count alone takes two bytes, so even a record without fields cannot be shorter.
        if (depth > SpCodec::MAX_DEPTH || n < 2)
            Malformed();
        luaL_checkstack(m_L, 8, "sproto decode");
        const std::size_t slots = spwire::Load16(p);
        // Two bytes of count and two per slot: with 3 slots the data part starts at offset 8.
        const std::size_t header = 2 + 2 * slots;
        if (header > n)
            Malformed();
        // A caller's table is pushed again, so in both cases the result is on top and has an
        // absolute index.
        if (target)
            lua_pushvalue(m_L, target);
        else
            lua_createtable(m_L, 0, static_cast<int>(type.OrderedFields().size()));
        const int table = lua_gettop(m_L);
        const bool ownNames = names == 0;
        if (ownNames)
        {
            m_names.Push(type);
            names = table + 1;
        }
        // Fresh tables take their fields raw; a caller's table through its metamethods.
        auto set = [&] { target ? lua_settable(m_L, table) : lua_rawset(m_L, table); };
        // This list is indexed by tag and can hold null, unlike OrderedFields, which the names
        // array follows through Index + 1.
        const std::vector<std::unique_ptr<SpField>>& fields = type.Fields();
        const std::uint8_t* data = p + header;
        std::size_t left = n - header;
        // Skips add up to 32768 tags per slot, so the counter needs more than 32 bits.
        std::int64_t tag = -1;
        for (std::size_t i = 0; i < slots; ++i)
        {
            const std::uint16_t v = spwire::Load16(p + 2 + 2 * i);
            // An odd slot only skips tags: after tag 1, v = 5 adds 3 and makes it 4, so the next
            // even slot is for tag 5.
            if (v & 1)
            {
                tag += (v + 1) / 2;
                continue;
            }
            ++tag;
            const SpField* f =
                static_cast<std::uint64_t>(tag) < fields.size() ? fields[static_cast<std::size_t>(tag)].get() : nullptr;
            if (f && !f->Type)
                Malformed();
            // An even slot above zero holds the value itself as v / 2 - 1, so 84 means 41, and
            // uses nothing of the data part. A tag that is not declared needs no more than to be
            // passed over.
            if (v != 0)
            {
                if (!f)
                    continue;
                if (f->IsArray)
                    Malformed();
                // The key is pushed before the value, the order in which set() takes them.
                lua_rawgeti(m_L, names, f->Index + 1);
                if (f->Type->Kind() == SpTypeKind::Integer)
                    PushInteger(*f, v / 2 - 1);
                else if (f->Type->Kind() == SpTypeKind::Boolean)
                    lua_pushboolean(m_L, v != 2);
                else
                    Malformed();
                set();
                continue;
            }
            // A zero slot has its value in the data part: a 4-byte length, then the payload, in
            // the order of the slots.
            if (left < 4)
                Malformed();
            const std::size_t length = spwire::Load32(data);
            // left is at least 4 here, so the subtraction cannot wrap, whereas length + 4 could
            // where size_t has 32 bits.
            if (length > left - 4)
                Malformed();
            const std::uint8_t* payload = data + 4;
            // Moving on before f is tested lets an undeclared field be skipped together with its
            // bytes.
            data += 4 + length;
            left -= 4 + length;
            if (!f)
                continue;
            lua_rawgeti(m_L, names, f->Index + 1);
            if (f->IsArray)
                Array(*f, payload, length, depth);
            else
                Value(*f, payload, length, depth);
            set();
        }
        if (ownNames)
            lua_pop(m_L, 1);
        // The header and the data the slots used, without trailing bytes.
        return static_cast<std::size_t>(data - p);
    }

private:
    // With Decimal at 0 or above the wire holds the number times a power of ten: 1234 with Decimal
    // 2 becomes 12.34.
    void PushInteger(const SpField& f, std::int64_t value)
    {
        if (f.Decimal >= 0)
            lua_pushnumber(m_L, static_cast<lua_Number>(static_cast<double>(value) / spwire::POW10[f.Decimal]));
        else
            lua_pushnumber(m_L, static_cast<lua_Number>(value));
    }

    static std::int64_t LoadInteger(const std::uint8_t* p, std::size_t width)
    {
        // Four bytes go through int32_t to keep their sign: FF FF FF FF is -1, not 4294967295.
        return width == 4 ? static_cast<std::int32_t>(spwire::Load32(p)) : static_cast<std::int64_t>(spwire::Load64(p));
    }

    void Value(const SpField& f, const std::uint8_t* p, std::size_t n, int depth)
    {
        switch (f.Type->Kind())
        {
        case SpTypeKind::Integer:
        case SpTypeKind::Boolean:
            // The payload's length is the integer's width, so no other size can be read.
            if (n != 4 && n != 8)
                Malformed();
            if (f.Type->Kind() == SpTypeKind::Boolean)
                lua_pushboolean(m_L, LoadInteger(p, n) != 0);
            else
                PushInteger(f, LoadInteger(p, n));
            break;
        case SpTypeKind::Double:
            if (n != 8)
                Malformed();
            lua_pushnumber(m_L, static_cast<lua_Number>(std::bit_cast<double>(spwire::Load64(p))));
            break;
        case SpTypeKind::String:
        case SpTypeKind::Binary:
            lua_pushlstring(m_L, reinterpret_cast<const char*>(p), n);
            break;
        case SpTypeKind::Record:
            // The bytes used are not needed here, as the caller moves on by the payload's full
            // length.
            Record(*f.Type, p, n, depth + 1, 0);
            break;
        }
    }

    void Array(const SpField& f, const std::uint8_t* p, std::size_t n, int depth)
    {
        // Three layouts follow: numbers behind one width byte, booleans as one byte each, and
        // strings or records each behind its own 4-byte length.
        const SpTypeKind kind = f.Type->Kind();
        if (kind == SpTypeKind::Integer || kind == SpTypeKind::Double)
        {
            // An empty array has no size byte; a lone size byte is read as empty too.
            if (n <= 1)
            {
                lua_createtable(m_L, 0, 0);
                return;
            }
            const std::size_t width = p[0];
            // The width is tested before it divides, so a zero never reaches the remainder. With
            // width 4, n = 13 gives 3 elements, while n = 12 leaves a remainder of 3 and is
            // malformed.
            if ((kind == SpTypeKind::Double ? width != 8 : width != 4 && width != 8) || (n - 1) % width != 0)
                Malformed();
            const std::size_t count = (n - 1) / width;
            lua_createtable(m_L, static_cast<int>(count), 0);
            for (std::size_t i = 0; i < count; ++i)
            {
                const std::uint8_t* e = p + 1 + i * width;
                if (kind == SpTypeKind::Double)
                    lua_pushnumber(m_L, static_cast<lua_Number>(std::bit_cast<double>(spwire::Load64(e))));
                else
                    PushInteger(f, LoadInteger(e, width));
                lua_rawseti(m_L, -2, static_cast<int>(i + 1));
            }
            return;
        }
        if (kind == SpTypeKind::Boolean)
        {
            lua_createtable(m_L, static_cast<int>(n), 0);
            for (std::size_t i = 0; i < n; ++i)
            {
                lua_pushboolean(m_L, p[i] != 0);
                lua_rawseti(m_L, -2, static_cast<int>(i + 1));
            }
            return;
        }
        // Check the elements' lengths first, so that the table is made at its size.
        int count = 0;
        for (std::size_t at = 0; at < n; ++count)
        {
            // The first test keeps n - at - 4 from wrapping in the second.
            if (n - at < 4 || spwire::Load32(p + at) > n - at - 4)
                Malformed();
            at += 4 + spwire::Load32(p + at);
        }
        const bool keyed = kind == SpTypeKind::Record && (f.IsMap || f.KeyTag >= 0);
        lua_createtable(m_L, keyed ? 0 : count, keyed ? count : 0);
        const int array = lua_gettop(m_L);
        // Every element of a record array shares the names of the one element type.
        const int names = kind == SpTypeKind::Record ? array + 1 : 0;
        if (names)
            m_names.Push(*f.Type);
        // The counting pass has checked these lengths, so they are used here without another test.
        for (int i = 1; i <= count; ++i)
        {
            const std::size_t length = spwire::Load32(p);
            const std::uint8_t* e = p + 4;
            p += 4 + length;
            if (kind != SpTypeKind::Record)
                lua_pushlstring(m_L, reinterpret_cast<const char*>(e), length);
            else
                Record(*f.Type, e, length, depth + 1, 0, names);
            // In a keyed table a later element with the same key replaces the earlier one.
            if (keyed)
                SetKeyed(f, array);
            else
                lua_rawseti(m_L, array, i);
        }
        if (names)
            lua_pop(m_L, 1);
    }

    // The element on top goes into the map at `map`: *T(key) keyed by its key field, *T() as
    // key field -> value field.
    void SetKeyed(const SpField& f, int map)
    {
        // Either branch takes the element off the stack, as lua_rawseti does for plain arrays.
        const int element = lua_gettop(m_L);
        if (!f.IsMap)
        {
            const SpField* key = f.Type->GetFieldByTag(f.KeyTag);
            lua_getfield(m_L, element, key ? key->Name.c_str() : "");
            // Lua does not accept nil as a table key, so the element must have its key field set.
            if (lua_isnil(m_L, -1))
                throw CodecError{"Can't find main index"};
            lua_pushvalue(m_L, element);
            lua_rawset(m_L, map);
            lua_pop(m_L, 1);
            return;
        }
        const std::vector<SpField*>& pair = f.Type->OrderedFields();
        lua_getfield(m_L, element, pair[0]->Name.c_str());
        if (lua_isnil(m_L, -1))
            throw CodecError{"Can't find key field"};
        // Key and value now lie in the order lua_rawset takes them; it pops both and leaves the
        // element for the last pop.
        lua_getfield(m_L, element, pair[1]->Name.c_str());
        if (lua_isnil(m_L, -1))
            throw CodecError{"Can't find value field"};
        lua_rawset(m_L, map);
        lua_pop(m_L, 1);
    }

    lua_State* m_L;
    FieldNames m_names;
};
} // namespace

std::size_t Decode(lua_State* L, const SpType& type, std::span<const std::uint8_t> data, int target)
{
    // Made absolute before Decoder pushes its cache: with 5 values on the stack, -1 becomes 5.
    // Zero stays zero and asks for a new table.
    if (target < 0)
        target = lua_gettop(L) + target + 1;
    // The name cache stays on the stack beneath the result.
    return Decoder(L).Record(type, data.data(), data.size(), 1, target);
}
} // namespace hk::sprotolua
