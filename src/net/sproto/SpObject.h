#pragma once
// The codec's dynamic value. A value type: copying copies the whole tree (fixed-key tables keep
// sharing their key array), so a decoded record can be handed around and changed safely.

#include "net/sproto/ArgType.h"
#include "net/sproto/SpDict.h"
#include "net/sproto/SpTable.h"

#include <concepts>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hk
{
using SpBytes = std::vector<std::uint8_t>;
// Every value an SpObject can hold, for generic access through Value and SetValue (both table
// forms are ArgType Table).
using SpValue = std::variant<std::monostate, SpTable, SpDict, SpArray, bool, std::string, std::int32_t, std::int64_t,
                             SpBytes, double>;

class SpObject
{
public:
    SpObject() noexcept {}
    // One value; the kind follows the C++ type (integers of up to 32 signed bits are Int).
    SpObject(bool value) noexcept { SetScalar(Tag::Boolean, value); }
    template <std::integral T>
    requires(!std::same_as<T, bool>) SpObject(T value)
    noexcept
    {
        if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>))
            SetScalar(Tag::Int, static_cast<std::int32_t>(value));
        else
            SetScalar(Tag::Long, static_cast<std::int64_t>(value));
    }
    SpObject(double value) noexcept { SetScalar(Tag::Double, value); }
    SpObject(const char* value) : SpObject(std::string(value)) {}
    SpObject(std::string value) : mTag(Tag::String) { new (&mStorage.s) std::string(std::move(value)); }
    SpObject(std::string_view value) : SpObject(std::string(value)) {}
    SpObject(SpBytes value) : mTag(Tag::Bytes) { new (&mStorage.bytes) SpBytes(std::move(value)); }
    SpObject(SpArray value) : mTag(Tag::Array) { new (&mStorage.array) SpArray(std::move(value)); }
    SpObject(SpTable value) : mTag(Tag::Table) { new (&mStorage.table) SpTable(std::move(value)); }
    SpObject(SpDict value) : mTag(Tag::Dict) { new (&mStorage.dict) SpDict(std::move(value)); }
    SpObject(const SpObject& other)
    {
        if (!CopyScalar(other))
            CopyOwned(other);
    }
    SpObject(SpObject&& other) noexcept { MoveFrom(std::move(other)); }
    SpObject& operator=(const SpObject& other);
    SpObject& operator=(SpObject&& other) noexcept
    {
        if (this != &other)
        {
            Destroy();
            MoveFrom(std::move(other));
        }
        return *this;
    }
    ~SpObject()
    {
        if (mTag >= Tag::String)
            DestroyOwned();
    }

    // A kind and its arguments: Table takes alternating keys and values, Array its elements,
    // a scalar kind its one value converted to that kind; no arguments give the kind's empty value.
    SpObject(ArgType type, std::initializer_list<SpObject> args);
    explicit SpObject(ArgType type) : SpObject(type, {}) {}

    // A fixed-key table with every value null.
    static SpObject CreateWithKeys(SpKeysPtr keys);
    // An empty array with room for count elements.
    static SpObject CreateArrayWithCount(int count);

    ArgType Type() const;
    // A copy of the held value.
    SpValue Value() const;
    void SetValue(SpValue value);

    // Makes a non-table value an empty table first; a fixed-key table takes only its own keys.
    void Insert(std::string_view key, SpObject value);
    // Makes a non-array value an empty array first.
    void Append(SpObject value);
    // Replace the value in place with a fixed-key table of null values, or with an empty array
    // with room for count elements, and return it (the decoder's way to build records).
    SpDict& MakeSpDict(SpKeysPtr keys)
    {
        Destroy();
        new (&mStorage.dict) SpDict(keys);
        mTag = Tag::Dict;
        return mStorage.dict;
    }
    SpArray& MakeArray(std::size_t count)
    {
        Destroy();
        new (&mStorage.array) SpArray();
        mTag = Tag::Array;
        mStorage.array.reserve(count);
        return mStorage.array;
    }
    // nullptr for a missing key or index and for a null value.
    SpObject* operator[](std::string_view key);
    const SpObject* operator[](std::string_view key) const;
    SpObject* operator[](int index);
    const SpObject* operator[](int index) const;
    // Elements of an array or entries of a table, 0 for other kinds.
    int Count() const;

    bool IsNull() const { return mTag == Tag::Null; }
    bool IsTable() const { return mTag == Tag::Table || mTag == Tag::Dict; }
    bool IsArray() const { return mTag == Tag::Array; }
    bool IsBoolean() const { return mTag == Tag::Boolean; }
    bool IsString() const { return mTag == Tag::String; }
    bool IsInt() const { return mTag == Tag::Int; }
    bool IsLong() const { return mTag == Tag::Long; }
    bool IsBytes() const { return mTag == Tag::Bytes; }
    bool IsDouble() const { return mTag == Tag::Double; }

    // The string-keyed form of a table (nullptr for a fixed-key table or another kind).
    SpTable* AsTable() { return mTag == Tag::Table ? &mStorage.table : nullptr; }
    const SpTable* AsTable() const { return mTag == Tag::Table ? &mStorage.table : nullptr; }
    SpDict* AsSpDict() { return mTag == Tag::Dict ? &mStorage.dict : nullptr; }
    const SpDict* AsSpDict() const { return mTag == Tag::Dict ? &mStorage.dict : nullptr; }
    SpArray* AsArray() { return mTag == Tag::Array ? &mStorage.array : nullptr; }
    const SpArray* AsArray() const { return mTag == Tag::Array ? &mStorage.array : nullptr; }
    // Numbers and booleans convert into each other (doubles saturate); other kinds give 0/false.
    std::int32_t AsInt() const;
    std::int64_t AsLong() const
    {
        if (mTag == Tag::Long)
            return mStorage.l;
        if (mTag == Tag::Int)
            return mStorage.i;
        return ConvertToLong();
    }
    bool AsBoolean() const;
    double AsDouble() const;
    // The text of a String and the bytes of a Bytes value; empty for other kinds.
    const std::string& AsString() const { return mTag == Tag::String ? mStorage.s : EmptyString(); }
    const SpBytes& AsBytes() const { return mTag == Tag::Bytes ? mStorage.bytes : EmptyBytes(); }

    // A copy of the same kind: arrays, tables and bytes are copied, fixed-key tables keep their
    // key array.
    SpObject DeepClone() const { return *this; }

    // obj[key] converted to the kind when present and not null, else def; a missing key is logged
    // as an error when log is set.
    static std::int32_t AsInt(const SpObject* obj, std::string_view key, std::int32_t def, bool log);
    static std::string AsString(const SpObject* obj, std::string_view key, std::string_view def, bool log);
    static bool AsBoolean(const SpObject* obj, std::string_view key, bool def, bool log);
    static std::int64_t AsLong(const SpObject* obj, std::string_view key, std::int64_t def, bool log);
    static double AsDouble(const SpObject* obj, std::string_view key, double def, bool log);
    // The array at obj[key], or an empty array.
    static const SpArray& AsArray(const SpObject* obj, std::string_view key, bool log);

private:
    // Scalars first: everything from String on owns memory.
    enum class Tag : std::uint8_t
    {
        Null,
        Boolean,
        Int,
        Long,
        Double,
        String,
        Bytes,
        Array,
        Table,
        Dict,
    };
    union Storage
    {
        Storage() noexcept : l(0) {}
        ~Storage() {}
        bool b;
        std::int32_t i;
        std::int64_t l;
        double d;
        std::string s;
        SpBytes bytes;
        SpArray array;
        SpTable table;
        SpDict dict;
    };

    // The slow paths of the accessors above: other kinds and the shared empty values.
    std::int64_t ConvertToLong() const;
    static const std::string& EmptyString();
    static const SpBytes& EmptyBytes();

    void Destroy() noexcept
    {
        if (mTag >= Tag::String)
            DestroyOwned();
        mTag = Tag::Null;
    }
    void DestroyOwned() noexcept;
    void CopyOwned(const SpObject& other);
    // Copies a scalar (or null); false for a value that owns memory. The storage's first eight
    // bytes hold any scalar and are always initialised (see Storage), so they are copied whole.
    // (GCC's sanitizer builds cannot see that and warn, as they do for std::optional.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    bool CopyScalar(const SpObject& other) noexcept
    {
        if (other.mTag >= Tag::String)
            return false;
        std::memcpy(static_cast<void*>(&mStorage), static_cast<const void*>(&other.mStorage), sizeof(std::int64_t));
        mTag = other.mTag;
        return true;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // Writes all eight bytes of the storage at once: a narrower store followed by CopyScalar's
    // eight-byte load of the same bytes (every move of a fresh value) stalls the CPU.
    template <typename T> void SetScalar(Tag tag, T value) noexcept
    {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, &value, sizeof(T));
        std::memcpy(static_cast<void*>(&mStorage), &bytes, sizeof(bytes));
        mTag = tag;
    }
    // The decoder's store of a wire integer: Int when it fits 32 bits, else Long.
    friend class SpDecoder;
    void SetInteger(std::int64_t value) noexcept
    {
        Destroy();
        InitInteger(value);
    }
    // The decoder's stores into a record's values, which it has just made null: nothing to
    // destroy first.
    void InitInteger(std::int64_t value) noexcept
    {
        if (value >= INT32_MIN && value <= INT32_MAX)
            SetScalar(Tag::Int, static_cast<std::int32_t>(value));
        else
            SetScalar(Tag::Long, value);
    }
    void InitString(const std::uint8_t* data, std::size_t size)
    {
        new (&mStorage.s) std::string(reinterpret_cast<const char*>(data), size);
        mTag = Tag::String;
    }
    void MoveFrom(SpObject&& other) noexcept
    {
        if (!CopyScalar(other))
            MoveOwned(std::move(other));
    }
    void MoveOwned(SpObject&& other) noexcept;

    Tag mTag = Tag::Null;
    Storage mStorage;
};
// Defined here, where the values' type is complete: every decoded record makes one.
inline SpDict::SpDict(SpKeysPtr keyArray) : keys(keyArray), values(keys ? keys->size() : 0) {}

struct SpTable::Entry
{
    value_type pair;
    std::uint64_t word;
};

inline SpTable::iterator SpTable::begin()
{
    return iterator(mEntries.data());
}
inline SpTable::iterator SpTable::end()
{
    return iterator(mEntries.data() + mEntries.size());
}
inline SpTable::const_iterator SpTable::begin() const
{
    return const_iterator(mEntries.data());
}
inline SpTable::const_iterator SpTable::end() const
{
    return const_iterator(mEntries.data() + mEntries.size());
}
inline std::size_t SpTable::size() const
{
    return mEntries.size();
}
inline bool SpTable::empty() const
{
    return mEntries.empty();
}
inline const SpTable::value_type& SpTable::At(std::size_t i) const
{
    return mEntries[i].pair;
}
inline std::uint64_t SpTable::NameWordAt(std::size_t i) const
{
    return mEntries[i].word;
}
} // namespace hk
