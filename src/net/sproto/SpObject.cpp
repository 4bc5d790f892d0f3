/*
 * Implements a tagged value whose one storage slot holds either a scalar or an owning container,
 * with the tag saying which member is alive. Construction, copy, move and destruction switch on
 * that tag, so the tag and the live member must always change together. Building from arguments,
 * replacing and converting go through a temporary that is then moved into place. Reads by key or
 * index end in the const operators, which treat a null value as absent, and the static getters add
 * a default and optional logging on top of them.
 */
#include "net/sproto/SpObject.h"

#include "app/GameLogger.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <utility>

namespace hk
{
namespace
{
// Converting an out-of-range or NaN double to an integer is undefined in C++, so those inputs are
// settled before the cast. In-range values lose their fraction toward zero: -2.7 gives -2.
template <typename Int> Int SaturatingCast(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    // The 64-bit maximum has no exact double and rounds up to 2^63, one past the range. The test
    // must therefore include equality, or 2^63 itself would reach the cast.
    if (v >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// A null obj, a value that is not a table, a missing key and a key holding null all come back as
// nullptr, and are logged alike when log is set.
const SpObject* Lookup(const SpObject* obj, std::string_view key, std::string_view getter, bool log)
{
    const SpObject* value = obj ? (*obj)[key] : nullptr;
    if (!value && log)
        GameLogger::LogError(fmt::format("SpObject {0} Error, key: {1}", getter, key));
    return value;
}

// Scalars as text; false for tables, arrays and null.
bool ToText(const SpObject& v, std::string& out)
{
    // On false, out is left as it was. The String case of the constructor ignores the result and
    // relies on this to end up with empty text.
    switch (v.Type())
    {
    case ArgType::String:
        out = v.AsString();
        return true;
    case ArgType::Bytes:
        out.assign(v.AsBytes().begin(), v.AsBytes().end());
        return true;
    case ArgType::Int:
    case ArgType::Long:
        out = std::to_string(v.AsLong());
        return true;
    case ArgType::Double:
        out = fmt::format("{}", v.AsDouble());
        return true;
    case ArgType::Boolean:
        out = v.AsBoolean() ? "true" : "false";
        return true;
    default:
        return false;
    }
}
} // namespace

// The object starts as null through its member initialisers, so each case can move-assign a
// finished value over it. List elements are const and are therefore copied.
SpObject::SpObject(ArgType type, std::initializer_list<SpObject> args)
{
    const SpObject* first = args.size() > 0 ? args.begin() : nullptr;
    switch (type)
    {
    case ArgType::Table:
    {
        SpTable table;
        // Testing it + 1 keeps the step of two from passing the end and drops a trailing key
        // without a value: {"a", 1, "b"} gives only a = 1. A pair whose key is not a String is
        // skipped whole.
        for (auto it = args.begin(); it != args.end() && it + 1 != args.end(); it += 2)
            if (it->IsString())
                table.insert_or_assign(it->AsString(), *(it + 1));
        *this = SpObject(std::move(table));
        break;
    }
    case ArgType::Array:
        *this = SpObject(SpArray(args));
        break;
    case ArgType::Boolean:
        *this = SpObject(first ? first->AsBoolean() : false);
        break;
    case ArgType::String:
    {
        std::string text;
        if (first)
            ToText(*first, text);
        *this = SpObject(std::move(text));
        break;
    }
    // Text is not parsed by the numeric kinds: an argument of "12" gives 0 here, as AsInt returns
    // 0 for a String.
    case ArgType::Int:
        *this = SpObject(first ? first->AsInt() : 0);
        break;
    case ArgType::Long:
        *this = SpObject(first ? first->AsLong() : std::int64_t{0});
        break;
    case ArgType::Bytes:
        if (first && first->IsString())
            *this = SpObject(SpBytes(first->AsString().begin(), first->AsString().end()));
        else
            *this = SpObject(first ? first->AsBytes() : SpBytes());
        break;
    case ArgType::Double:
        *this = SpObject(first ? first->AsDouble() : 0.0);
        break;
    case ArgType::Null:
        break;
    }
}

SpObject SpObject::CreateWithKeys(SpKeysPtr keys)
{
    return SpObject(SpDict(keys));
}

SpObject SpObject::CreateArrayWithCount(int count)
{
    SpArray array;
    // A negative count would turn into a huge size when cast, so it is treated like zero and
    // reserves nothing.
    if (count > 0)
        array.reserve(static_cast<std::size_t>(count));
    return SpObject(std::move(array));
}

ArgType SpObject::Type() const
{
    switch (mTag)
    {
    case Tag::Table:
    case Tag::Dict:
        return ArgType::Table;
    case Tag::Array:
        return ArgType::Array;
    case Tag::Boolean:
        return ArgType::Boolean;
    case Tag::String:
        return ArgType::String;
    case Tag::Int:
        return ArgType::Int;
    case Tag::Long:
        return ArgType::Long;
    case Tag::Bytes:
        return ArgType::Bytes;
    case Tag::Double:
        return ArgType::Double;
    case Tag::Null:
        break;
    }
    return ArgType::Null;
}

// The copy is finished before the old value is destroyed. This keeps the target unchanged if
// copying throws, and allows other to sit inside this object's own tree, as when a table is
// replaced by one of its children.
SpObject& SpObject::operator=(const SpObject& other)
{
    if (this != &other)
    {
        SpObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Ends the lifetime of the live member but leaves the tag alone. Destroy resets it to Null
// afterwards; the destructor has no need to.
void SpObject::DestroyOwned() noexcept
{
    switch (mTag)
    {
    case Tag::String:
        mStorage.s.~basic_string();
        break;
    case Tag::Bytes:
        mStorage.bytes.~SpBytes();
        break;
    case Tag::Array:
        mStorage.array.~SpArray();
        break;
    case Tag::Table:
        mStorage.table.~SpTable();
        break;
    case Tag::Dict:
        mStorage.dict.~SpDict();
        break;
    default:
        break;
    }
}

// The storage must hold no live container on entry, since placement new would overwrite it without
// freeing it. The source keeps its tag and a moved-from container, which its own destructor still
// has to destroy.
void SpObject::MoveOwned(SpObject&& other) noexcept
{
    switch (other.mTag)
    {
    case Tag::String:
        new (&mStorage.s) std::string(std::move(other.mStorage.s));
        break;
    case Tag::Bytes:
        new (&mStorage.bytes) SpBytes(std::move(other.mStorage.bytes));
        break;
    case Tag::Array:
        new (&mStorage.array) SpArray(std::move(other.mStorage.array));
        break;
    case Tag::Table:
        new (&mStorage.table) SpTable(std::move(other.mStorage.table));
        break;
    case Tag::Dict:
        new (&mStorage.dict) SpDict(std::move(other.mStorage.dict));
        break;
    default:
        break;
    }
    mTag = other.mTag;
}

void SpObject::CopyOwned(const SpObject& other)
{
    switch (other.mTag)
    {
    case Tag::String:
        new (&mStorage.s) std::string(other.mStorage.s);
        break;
    case Tag::Bytes:
        new (&mStorage.bytes) SpBytes(other.mStorage.bytes);
        break;
    case Tag::Array:
        new (&mStorage.array) SpArray(other.mStorage.array);
        break;
    case Tag::Table:
        new (&mStorage.table) SpTable(other.mStorage.table);
        break;
    case Tag::Dict:
        new (&mStorage.dict) SpDict(other.mStorage.dict);
        break;
    default:
        return;
    }
    // Set only once the container exists, so the tag never names a member whose construction
    // threw.
    mTag = other.mTag;
}

// The C++ type of the returned member selects the variant alternative, so Int and Long stay
// distinct, and so do the two table forms that Type() merges.
SpValue SpObject::Value() const
{
    switch (mTag)
    {
    case Tag::Boolean:
        return mStorage.b;
    case Tag::Int:
        return mStorage.i;
    case Tag::Long:
        return mStorage.l;
    case Tag::Double:
        return mStorage.d;
    case Tag::String:
        return mStorage.s;
    case Tag::Bytes:
        return mStorage.bytes;
    case Tag::Array:
        return mStorage.array;
    case Tag::Table:
        return mStorage.table;
    case Tag::Dict:
        return mStorage.dict;
    case Tag::Null:
        break;
    }
    return std::monostate();
}

void SpObject::SetValue(SpValue value)
{
    *this = std::visit(
        [](auto&& v) -> SpObject
        {
            // The empty alternative has no matching constructor, so it needs its own compile-time
            // branch. The others map back to the kind they came from: a 64-bit 5 becomes Long, not
            // Int.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                return SpObject();
            else
                return SpObject(std::move(v));
        },
        std::move(value));
}

void SpObject::Insert(std::string_view key, SpObject value)
{
    if (SpDict* dict = AsSpDict())
    {
        // A key outside the fixed set is dropped silently, and the value with it.
        if (SpObject* slot = dict->Find(key))
            *slot = std::move(value);
        return;
    }
    // Whatever was held before is discarded: inserting into an Int 5 leaves a table with one
    // entry. After this line the table member is certain to be the live one, so it can be used
    // directly.
    if (!AsTable())
        *this = SpObject(SpTable());
    mStorage.table.insert_or_assign(std::string(key), std::move(value));
}

// The value is taken by copy or move before the array changes, so appending one of the array's own
// elements works even when growth relocates them.
void SpObject::Append(SpObject value)
{
    if (!IsArray())
        *this = SpObject(SpArray());
    mStorage.array.push_back(std::move(value));
}

// Casting const away is valid because this object is itself not const. The pointer leads into the
// container's storage, so do not keep it across an insertion or a replacement of the value.
SpObject* SpObject::operator[](std::string_view key)
{
    return const_cast<SpObject*>(std::as_const(*this)[key]);
}

const SpObject* SpObject::operator[](std::string_view key) const
{
    const SpObject* found = nullptr;
    if (const SpDict* dict = AsSpDict())
        found = dict->Find(key);
    else if (const SpTable* table = AsTable())
    {
        auto it = table->find(key);
        found = it == table->end() ? nullptr : &it->second;
    }
    return found && !found->IsNull() ? found : nullptr;
}

SpObject* SpObject::operator[](int index)
{
    return const_cast<SpObject*>(std::as_const(*this)[index]);
}

const SpObject* SpObject::operator[](int index) const
{
    const SpArray* array = AsArray();
    // The sign is checked before the cast, which would otherwise turn -1 into a very large index.
    if (!array || index < 0 || static_cast<std::size_t>(index) >= array->size())
        return nullptr;
    const SpObject& found = (*array)[static_cast<std::size_t>(index)];
    return found.IsNull() ? nullptr : &found;
}

// Null array elements are counted although operator[] returns nullptr for them, so a loop up to
// Count() must still check each pointer.
int SpObject::Count() const
{
    if (const SpArray* array = AsArray())
        return static_cast<int>(array->size());
    if (const SpTable* table = AsTable())
        return static_cast<int>(table->size());
    if (const SpDict* dict = AsSpDict())
        return static_cast<int>(dict->Count());
    return 0;
}

std::int32_t SpObject::AsInt() const
{
    switch (mTag)
    {
    case Tag::Int:
        return mStorage.i;
    case Tag::Long:
        // A Long keeps its low 32 bits instead of saturating: 4294967297 gives 1, while the same
        // number held as a Double gives 2147483647.
        return static_cast<std::int32_t>(mStorage.l);
    case Tag::Double:
        return SaturatingCast<std::int32_t>(mStorage.d);
    case Tag::Boolean:
        return mStorage.b ? 1 : 0;
    default:
        return 0;
    }
}

// AsLong answers Long and Int inline, so only the remaining kinds arrive here.
std::int64_t SpObject::ConvertToLong() const
{
    switch (mTag)
    {
    case Tag::Double:
        return SaturatingCast<std::int64_t>(mStorage.d);
    case Tag::Boolean:
        return mStorage.b ? 1 : 0;
    default:
        return 0;
    }
}

bool SpObject::AsBoolean() const
{
    switch (mTag)
    {
    case Tag::Boolean:
        return mStorage.b;
    case Tag::Int:
        return mStorage.i != 0;
    case Tag::Long:
        return mStorage.l != 0;
    case Tag::Double:
        return mStorage.d != 0.0;
    default:
        return false;
    }
}

double SpObject::AsDouble() const
{
    switch (mTag)
    {
    case Tag::Double:
        return mStorage.d;
    case Tag::Int:
        return mStorage.i;
    case Tag::Long:
        // Beyond 2^53 not every integer has a double, so large values may round: 9007199254740993
        // becomes 9007199254740992.
        return static_cast<double>(mStorage.l);
    case Tag::Boolean:
        return mStorage.b ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

// AsString returns a reference, so the fallback needs an object that outlives the call; the static
// is created on first use.
const std::string& SpObject::EmptyString()
{
    static const std::string empty;
    return empty;
}

const SpBytes& SpObject::EmptyBytes()
{
    static const SpBytes empty;
    return empty;
}

std::int32_t SpObject::AsInt(const SpObject* obj, std::string_view key, std::int32_t def, bool log)
{
    const SpObject* v = Lookup(obj, key, "AsInt", log);
    // The default covers absence only. A value of a kind that cannot convert gives 0, so a String
    // "7" yields 0 and not def.
    return v ? v->AsInt() : def;
}

std::string SpObject::AsString(const SpObject* obj, std::string_view key, std::string_view def, bool log)
{
    const SpObject* v = Lookup(obj, key, "AsString", log);
    std::string text;
    // Unlike the numeric getters, a present table or array also falls back to def, without a log
    // entry because the lookup succeeded. A present empty string is returned as it is.
    if (!v || !ToText(*v, text))
        return std::string(def);
    return text;
}

bool SpObject::AsBoolean(const SpObject* obj, std::string_view key, bool def, bool log)
{
    const SpObject* v = Lookup(obj, key, "AsBoolean", log);
    return v ? v->AsBoolean() : def;
}

std::int64_t SpObject::AsLong(const SpObject* obj, std::string_view key, std::int64_t def, bool log)
{
    const SpObject* v = Lookup(obj, key, "AsLong", log);
    return v ? v->AsLong() : def;
}

double SpObject::AsDouble(const SpObject* obj, std::string_view key, double def, bool log)
{
    const SpObject* v = Lookup(obj, key, "AsDouble", log);
    return v ? v->AsDouble() : def;
}

// A present value of another kind gives the shared empty array without logging. Otherwise the
// reference points into obj and lasts only as long as that array does.
const SpArray& SpObject::AsArray(const SpObject* obj, std::string_view key, bool log)
{
    static const SpArray empty;
    const SpObject* v = Lookup(obj, key, "AsArray", log);
    const SpArray* array = v ? v->AsArray() : nullptr;
    return array ? *array : empty;
}
} // namespace hk
