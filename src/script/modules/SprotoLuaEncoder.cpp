// The header of a record has one slot per present field plus a skip slot per gap, so its size
// is known only at the end: the encoder reserves the type's largest header, writes the data
// part behind it and slides the data down over the unused slots (see SpEncoder, which does
// the same for SpObject values).

#include "net/sproto/SpCodec.h"
#include "net/sproto/SpWire.h"
#include "script/modules/SprotoFieldNames.h"
#include "script/modules/SprotoLuaCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace hk::sprotolua
{
namespace
{
bool FitsInt32(std::int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Lua numbers are doubles: -2^63 and 2^63 bound what a 64-bit integer can take, and 2^63
// itself is the double that 2^63 - 1 rounds to.
bool ToInt64(double d, std::int64_t& out)
{
    constexpr double TWO_63 = 9223372036854775808.0;
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well.
    if (!(d >= -TWO_63 && d <= TWO_63))
        return false;
    // 2^63 is outside what the cast can take, so it becomes the largest integer. The cast drops
    // the fraction: -2.7 gives -2.
    out = d == TWO_63 ? INT64_MAX : static_cast<std::int64_t>(d);
    return true;
}

// Appends to the caller's vector, using m_size as the end of the written bytes; the vector itself
// can be longer meanwhile. Places to be filled in later are kept as offsets, because growing the
// vector can move its memory.
class Encoder
{
public:
    Encoder(lua_State* L, std::vector<std::uint8_t>& out) : m_L(L), m_out(out), m_names(L) {}

    void Run(const SpType& type, int index)
    {
        m_size = 0;
        Record(type, index, 1);
        // The vector keeps its spare length during the work and is cut to the written bytes only
        // here, so its contents mean nothing if Record throws.
        m_out.resize(m_size);
    }

private:
    // Names a value in messages: "Person.age", "Person.phone[2]".
    struct Where
    {
        const SpType& owner;
        const SpField& field;
        int element; // 1-based, 0 for the field itself
    };

    // Reads the Lua type at index for the message, so the offending value must still be on the
    // stack.
    [[noreturn]] void Fail(const Where& w, const char* expected, int index) const
    {
        const std::string element = w.element > 0 ? fmt::format("[{}]", w.element) : std::string();
        throw CodecError{fmt::format("{}.{}{} is not {} (Is a {})", w.owner.Name, w.field.Name, element, expected,
                                     luaL_typename(m_L, index))};
    }

    // Reserves count bytes at the end and returns their offset. A pointer got from At before this
    // call must not be used after it, as the resize can reallocate.
    std::size_t Claim(std::size_t count)
    {
        const std::size_t at = m_size;
        // m_size never passes MAX_SIZE, so the subtraction cannot wrap, and no sum is formed that
        // a huge count could overflow.
        if (count > static_cast<std::size_t>(SpCodec::MAX_SIZE) - m_size)
            throw CodecError{fmt::format("object is too large (the encoding needs more than MAX_SIZE, {} bytes)",
                                         SpCodec::MAX_SIZE)};
        m_size += count;
        // Growing to at least double keeps reallocations few when many small values are added.
        if (m_size > m_out.size())
            m_out.resize(std::max(m_size, m_out.size() * 2));
        return at;
    }
    std::uint8_t* At(std::size_t at) { return m_out.data() + at; }
    // Fills in a length claimed ahead of its payload, without counting its own 4 bytes: lengthAt
    // 10 and m_size 30 store 16.
    void PatchLength(std::size_t lengthAt)
    {
        spwire::Store32(At(lengthAt), static_cast<std::uint32_t>(m_size - lengthAt - 4));
    }

    // names: the index of the type's field names (see FieldNames), 0 to look them up.
    void Record(const SpType& type, int index, int depth, int names = 0)
    {
        if (depth > SpCodec::MAX_DEPTH)
            throw CodecError{"The table is too deep"};
        luaL_checkstack(m_L, 8, "sproto encode");
        const std::vector<SpField*>& fields = type.OrderedFields();
        const int maxSlots = type.MaxSlots();
        // Room for the largest header comes first, so the fields' data can be appended while the
        // slots are still being counted.
        const std::size_t headerAt = Claim(2 + 2 * static_cast<std::size_t>(maxSlots));
        const std::size_t dataAt = m_size;
        int slots = 0;
        int last = -1;
        // Calls At anew for every slot, since writing a field's data may have moved the buffer.
        auto setSlot = [&](std::uint16_t value) { spwire::Store16(At(headerAt + 2 + 2 * slots++), value); };
        const bool ownNames = names == 0;
        if (ownNames)
        {
            m_names.Push(type);
            names = lua_gettop(m_L);
        }
        // Each turn pushes the name, which lua_gettable replaces with the value, and pops it at
        // the end, so the value is at this index every time.
        const int value = lua_gettop(m_L) + 1;
        for (std::size_t i = 0; i < fields.size(); ++i)
        {
            const SpField* f = fields[i];
            lua_rawgeti(m_L, names, static_cast<int>(i + 1));
            // Follows the table's metamethods, and index must be absolute because the name now
            // lies on top.
            lua_gettable(m_L, index);
            const int luaType = lua_type(m_L, value);
            if (luaType == LUA_TNIL)
            {
                lua_pop(m_L, 1);
                continue;
            }
            // Only a field with a value gets this far, so a type with such a field can still be
            // encoded while the field is nil.
            if (f->Tag > spwire::MAX_INLINE || !f->Type)
                throw CodecError{fmt::format("{}.{} cannot be encoded", type.Name, f->Name)};
            // Relies on the fields coming in rising order of tag. After tag 0, tag 4 leaves a gap
            // of 3 and gets the skip slot 5, which the decoder turns back into (5 + 1) / 2 = 3.
            const int gap = f->Tag - last - 1;
            if (gap > 0)
                setSlot(static_cast<std::uint16_t>(2 * gap - 1));
            last = f->Tag;
            // FieldValue appends any data first and then gives the slot, so the data blocks follow
            // each other in slot order.
            setSlot(FieldValue(type, *f, value, luaType, depth));
            lua_pop(m_L, 1);
        }
        if (ownNames)
            lua_pop(m_L, 1);
        spwire::Store16(At(headerAt), static_cast<std::uint16_t>(slots));
        if (slots < maxSlots)
        {
            // With 5 slots reserved and 3 used, the data moves down 4 bytes; memmove is needed
            // because the two ranges can overlap. This happens before Nested patches its length,
            // so the length counts the shortened record.
            const std::size_t shift = 2 * static_cast<std::size_t>(maxSlots - slots);
            std::memmove(At(dataAt - shift), At(dataAt), m_size - dataAt);
            m_size -= shift;
        }
    }

    // The value at index, of Lua type luaType.
    std::uint16_t FieldValue(const SpType& owner, const SpField& f, int index, int luaType, int depth)
    {
        // The result is the field's slot: 0 when the value went to the data part, otherwise the
        // value itself in a nonzero even number.
        const Where w{owner, f, 0};
        if (f.IsArray)
        {
            Array(w, index, depth);
            return 0;
        }
        switch (f.Type->Kind())
        {
        case SpTypeKind::Integer:
        {
            const std::int64_t x = ToInteger(w, index, luaType);
            // Small values save the data block: 41 becomes slot 84. Adding 1 keeps the value 0
            // apart from the slot 0 that announces data, and doubling keeps the slot even, so it
            // is not read as a skip.
            if (x >= 0 && x <= spwire::MAX_INLINE)
                return static_cast<std::uint16_t>((x + 1) * 2);
            Integer(x);
            return 0;
        }
        case SpTypeKind::Boolean:
            if (luaType != LUA_TBOOLEAN)
                Fail(w, "a boolean", index);
            // The inline forms of 1 and 0: (1 + 1) * 2 and (0 + 1) * 2.
            return lua_toboolean(m_L, index) ? 4 : 2;
        case SpTypeKind::String:
        case SpTypeKind::Binary:
            Blob(w, index, luaType);
            return 0;
        case SpTypeKind::Double:
        {
            // A 4-byte length and the 8 bytes of the double. lua_tonumber gives 0 for what does
            // not convert, so the value's Lua type is not tested.
            const std::size_t at = Claim(12);
            spwire::Store32(At(at), 8);
            spwire::Store64(At(at + 4), std::bit_cast<std::uint64_t>(static_cast<double>(lua_tonumber(m_L, index))));
            return 0;
        }
        case SpTypeKind::Record:
            Nested(w, *f.Type, index, luaType, depth);
            return 0;
        }
        return 0;
    }

    void Nested(const Where& w, const SpType& type, int index, int luaType, int depth, int names = 0)
    {
        if (luaType != LUA_TTABLE)
            Fail(w, "a table", index);
        // The length is known only after the nested record has been written and its header closed
        // up, so its place is claimed now and filled in last.
        const std::size_t lengthAt = Claim(4);
        Record(type, index, depth + 1, names);
        PatchLength(lengthAt);
    }

    std::int64_t ToInteger(const Where& w, int index, int luaType) const
    {
        std::int64_t x = 0;
        if (w.field.Decimal >= 0)
        {
            // round() halves away from zero, as the standard asks.
            const double scaled =
                std::round(static_cast<double>(lua_tonumber(m_L, index)) * spwire::POW10[w.field.Decimal]);
            // What is no number counts as 0 here, so only a result outside 64 bits, or NaN, fails.
            // With Decimal 2, 0.125 scales to 12.5 and is stored as 13, and -0.125 as -13.
            if (!ToInt64(scaled, x))
                Fail(w, "a decimal in range", index);
            return x;
        }
        // Numbers, and strings that convert to one.
        if ((luaType != LUA_TNUMBER && !lua_isnumber(m_L, index)) ||
            !ToInt64(static_cast<double>(lua_tonumber(m_L, index)), x))
            Fail(w, "an integer", index);
        return x;
    }

    void Integer(std::int64_t value)
    {
        // The length written tells the decoder the width: -1 takes 4 bytes of payload, 2^31 takes
        // 8.
        if (FitsInt32(value))
        {
            const std::size_t at = Claim(8);
            spwire::Store32(At(at), 4);
            spwire::Store32(At(at + 4), static_cast<std::uint32_t>(value));
            return;
        }
        const std::size_t at = Claim(12);
        spwire::Store32(At(at), 8);
        spwire::Store64(At(at + 4), static_cast<std::uint64_t>(value));
    }

    void Blob(const Where& w, int index, int luaType)
    {
        // Numbers are refused before lua_tolstring, which would turn one into a string in its
        // stack slot.
        if (luaType != LUA_TSTRING)
            Fail(w, "a string", index);
        std::size_t size = 0;
        // The size comes from Lua, so zero bytes inside the string are kept. The pointer belongs
        // to Lua and holds while the string stays on the stack.
        const char* data = lua_tolstring(m_L, index, &size);
        const std::size_t at = Claim(4 + size);
        spwire::Store32(At(at), static_cast<std::uint32_t>(size));
        if (size > 0)
            std::memcpy(At(at + 4), data, size);
    }

    // Pushes element i (1-based) of the array at index and returns its Lua type: raw for a
    // plain table, through __index for anything with a metatable.
    int PushElement(int index, int i, bool raw)
    {
        // index must be absolute: the other branch pushes the number before it reads the table.
        if (raw)
            lua_rawgeti(m_L, index, i);
        else
        {
            lua_pushinteger(m_L, i);
            lua_gettable(m_L, index);
        }
        return lua_type(m_L, -1);
    }

    void Array(const Where& field, int index, int depth)
    {
        bool raw = lua_type(m_L, index) == LUA_TTABLE;
        // lua_getmetatable pushes something only when there is a metatable, so the pop belongs
        // inside this branch.
        if (raw && lua_getmetatable(m_L, index))
        {
            lua_pop(m_L, 1);
            raw = false;
        }
        else if (!raw)
        {
            // A value that is no table is accepted only with a __pairs metamethod, even where the
            // elements are then read by number.
            if (!luaL_getmetafield(m_L, index, "__pairs"))
                Fail(field, "a table", index);
            lua_pop(m_L, 1);
        }
        // Stays a length of 0 when the array has no elements.
        const std::size_t lengthAt = Claim(4);
        const SpField& f = field.field;
        if (f.Type->Kind() == SpTypeKind::Record && (f.IsMap || f.KeyTag >= 0))
            MapArray(field, index, depth);
        else
            switch (f.Type->Kind())
            {
            case SpTypeKind::Integer:
                IntegerArray(field, index, raw);
                break;
            case SpTypeKind::Double:
                for (int i = 1;; ++i)
                {
                    if (PushElement(index, i, raw) == LUA_TNIL)
                        break;
                    // The width byte is written with the first element, so an empty array has
                    // none, as the decoder expects.
                    if (i == 1)
                        *At(Claim(1)) = 8;
                    // Claim runs before At takes the address, so the pointer belongs to the buffer
                    // after any growth.
                    spwire::Store64(At(Claim(8)),
                                    std::bit_cast<std::uint64_t>(static_cast<double>(lua_tonumber(m_L, -1))));
                    lua_pop(m_L, 1);
                }
                // Takes off the nil that ended the loop, as the pops after the other loops do.
                lua_pop(m_L, 1);
                break;
            case SpTypeKind::Boolean:
                for (int i = 1;; ++i)
                {
                    const int luaType = PushElement(index, i, raw);
                    if (luaType == LUA_TNIL)
                        break;
                    if (luaType != LUA_TBOOLEAN)
                        Fail({field.owner, f, i}, "a boolean", -1);
                    *At(Claim(1)) = lua_toboolean(m_L, -1) ? 1 : 0;
                    lua_pop(m_L, 1);
                }
                lua_pop(m_L, 1);
                break;
            case SpTypeKind::String:
            case SpTypeKind::Binary:
                // top is where each element will land, as every turn removes what it pushed; Blob
                // gets an index that does not shift.
                for (int i = 1, top = lua_gettop(m_L) + 1;; ++i)
                {
                    const int luaType = PushElement(index, i, raw);
                    if (luaType == LUA_TNIL)
                        break;
                    Blob({field.owner, f, i}, top, luaType);
                    lua_pop(m_L, 1);
                }
                lua_pop(m_L, 1);
                break;
            case SpTypeKind::Record:
            {
                // Every element shares the names of the one element type.
                m_names.Push(*f.Type);
                const int names = lua_gettop(m_L);
                for (int i = 1;; ++i)
                {
                    const int luaType = PushElement(index, i, raw);
                    if (luaType == LUA_TNIL)
                        break;
                    // The element lies right above the names array, hence names + 1.
                    Nested({field.owner, f, i}, *f.Type, names + 1, luaType, depth, names);
                    lua_pop(m_L, 1);
                }
                // The closing nil and the names array.
                lua_pop(m_L, 2);
                break;
            }
            }
        PatchLength(lengthAt);
    }

    // One width for every element: 8 bytes as soon as one value needs them.
    void IntegerArray(const Where& field, int index, bool raw)
    {
        // The values are gathered first because the width byte precedes them and depends on them
        // all. No record is encoded while the list is in use, so one list serves the whole
        // encoder.
        m_integers.clear();
        for (int i = 1, top = lua_gettop(m_L) + 1;; ++i)
        {
            const int luaType = PushElement(index, i, raw);
            if (luaType == LUA_TNIL)
                break;
            m_integers.push_back(ToInteger({field.owner, field.field, i}, top, luaType));
            lua_pop(m_L, 1);
        }
        lua_pop(m_L, 1);
        if (m_integers.empty())
            return;
        // The values 1 and 2 take 1 + 2 * 4 = 9 bytes; 1 and 2^31 take 1 + 2 * 8 = 17.
        bool wide = false;
        for (std::int64_t x : m_integers)
            wide = wide || !FitsInt32(x);
        const std::size_t width = wide ? 8 : 4;
        // The whole block is claimed at once, so p stays valid throughout the loop, which claims
        // nothing more.
        std::uint8_t* p = At(Claim(1 + m_integers.size() * width));
        *p++ = static_cast<std::uint8_t>(width);
        for (std::int64_t x : m_integers)
        {
            if (wide)
                spwire::Store64(p, static_cast<std::uint64_t>(x));
            else
                spwire::Store32(p, static_cast<std::uint32_t>(x));
            p += width;
        }
    }

    // *T(key): every value of the table is an element. *T(): every key k and value v become
    // the element { [key field] = k, [value field] = v }.
    void MapArray(const Where& field, int index, int depth)
    {
        const SpField& f = field.field;
        const std::vector<SpField*>& pair = f.Type->OrderedFields();
        // Tested before the first visit, which reads both entries of pair.
        if (f.IsMap && pair.size() != 2)
            throw CodecError{fmt::format("{}.{}: the map's type has no two fields", field.owner.Name, f.Name)};
        int element = 0;
        auto visit = [&](int keyAt, int valueAt)
        {
            // The number in messages counts visits, so "[3]" is the third element met and not the
            // one with key 3.
            const Where w{field.owner, f, ++element};
            if (!f.IsMap)
            {
                Nested(w, *f.Type, valueAt, lua_type(m_L, valueAt), depth);
                return;
            }
            // A temporary table turns the pair into an ordinary record for Nested. keyAt and
            // valueAt are absolute, so the pushes do not shift them.
            lua_createtable(m_L, 0, 2);
            lua_pushvalue(m_L, keyAt);
            lua_setfield(m_L, -2, pair[0]->Name.c_str());
            lua_pushvalue(m_L, valueAt);
            lua_setfield(m_L, -2, pair[1]->Name.c_str());
            Nested(w, *f.Type, lua_gettop(m_L), LUA_TTABLE, depth);
            lua_pop(m_L, 1);
        };
        // Pushes the metamethod when there is one and nothing otherwise, so the stack is clean for
        // lua_next below.
        if (luaL_getmetafield(m_L, index, "__pairs"))
        {
            // iterator, state, control = __pairs(t); then k, v = iterator(state, control).
            lua_pushvalue(m_L, index);
            lua_call(m_L, 1, 3);
            // The three results lie in a row: the iterator, then the state at + 1 and the control
            // value at + 2.
            const int iterator = lua_gettop(m_L) - 2;
            for (;;)
            {
                lua_pushvalue(m_L, iterator);
                lua_pushvalue(m_L, iterator + 1);
                lua_pushvalue(m_L, iterator + 2);
                lua_call(m_L, 2, 2);
                if (lua_isnil(m_L, -2))
                {
                    lua_pop(m_L, 2);
                    break;
                }
                // The key becomes the control value of the next call, while the original stays
                // below the value for visit and the pop.
                lua_pushvalue(m_L, -2);
                lua_replace(m_L, iterator + 2);
                visit(lua_gettop(m_L) - 1, lua_gettop(m_L));
                lua_pop(m_L, 2);
            }
            lua_pop(m_L, 3);
            return;
        }
        lua_pushnil(m_L);
        while (lua_next(m_L, index))
        {
            visit(lua_gettop(m_L) - 1, lua_gettop(m_L));
            // Only the value goes; lua_next needs the key on top to find the next entry, and takes
            // it off itself at the end.
            lua_pop(m_L, 1);
        }
    }

    lua_State* m_L;
    std::vector<std::uint8_t>& m_out;
    // The bytes in use at the front of m_out, whose own size can be larger until Run ends.
    std::size_t m_size = 0;
    std::vector<std::int64_t> m_integers;
    FieldNames m_names;
};
} // namespace

void Encode(lua_State* L, const SpType& type, int index, std::vector<std::uint8_t>& out)
{
    // Made absolute before Encoder pushes its name cache, which would shift a negative index. The
    // cache stays on the stack afterwards.
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    Encoder(L, out).Run(type, index);
}
} // namespace hk::sprotolua
