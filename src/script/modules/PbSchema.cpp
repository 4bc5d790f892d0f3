/*
 * Keeps the descriptor pool of a Lua state and derives from it the layouts the codec walks. Load
 * checks a whole set of files on a scratch pool and then adds them to the real one. A layout is
 * made when its type is first asked for: Info records it and Fill completes it, going on to the
 * message types it refers to. Layouts point into the pool and own registry references, so Clear
 * drops both together, and not while a Use is held. SchemaOf ties the schema to the state through
 * a userdata in the registry.
 */
#include "script/modules/PbSchema.h"

#include <algorithm>
#include <cstring>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <limits>
#include <set>

namespace hk::pb
{
namespace
{
namespace gp = google::protobuf;

// Its address keys the schema's userdata in the registry.
const char s_schemaKey = 0;

// Field numbers below this get a slot in byNumber, which bounds that table at 256 entries; without
// a bound, one field numbered in the millions would need millions of slots.
constexpr std::uint32_t DIRECT_NUMBERS = 256;

class Collector : public gp::DescriptorPool::ErrorCollector
{
public:
    void AddError(const std::string& filename, const std::string& element, const gp::Message*, ErrorLocation,
                  const std::string& message) override
    {
        // A build can report several errors, and the first is kept. The text reads "a.proto:
        // pkg.Msg.f: message", without the middle part when no element is named.
        if (text.empty())
            text = filename + (element.empty() ? "" : ": " + element) + ": " + message;
    }
    std::string text;
};

// Load also calls this just for its exception, so a kind the codec cannot carry must throw here.
Kind KindOf(const gp::FieldDescriptor& f)
{
    switch (f.type())
    {
    case gp::FieldDescriptor::TYPE_INT32:
        return Kind::Int32;
    case gp::FieldDescriptor::TYPE_INT64:
        return Kind::Int64;
    case gp::FieldDescriptor::TYPE_UINT32:
        return Kind::UInt32;
    case gp::FieldDescriptor::TYPE_UINT64:
        return Kind::UInt64;
    case gp::FieldDescriptor::TYPE_SINT32:
        return Kind::SInt32;
    case gp::FieldDescriptor::TYPE_SINT64:
        return Kind::SInt64;
    case gp::FieldDescriptor::TYPE_FIXED32:
        return Kind::Fixed32;
    case gp::FieldDescriptor::TYPE_FIXED64:
        return Kind::Fixed64;
    case gp::FieldDescriptor::TYPE_SFIXED32:
        return Kind::SFixed32;
    case gp::FieldDescriptor::TYPE_SFIXED64:
        return Kind::SFixed64;
    case gp::FieldDescriptor::TYPE_FLOAT:
        return Kind::Float;
    case gp::FieldDescriptor::TYPE_DOUBLE:
        return Kind::Double;
    case gp::FieldDescriptor::TYPE_BOOL:
        return Kind::Bool;
    case gp::FieldDescriptor::TYPE_ENUM:
        return Kind::Enum;
    case gp::FieldDescriptor::TYPE_STRING:
        return Kind::String;
    case gp::FieldDescriptor::TYPE_BYTES:
        return Kind::Bytes;
    case gp::FieldDescriptor::TYPE_MESSAGE:
        return Kind::Message;
    case gp::FieldDescriptor::TYPE_GROUP:
        break;
    }
    throw PbError(f.full_name() + ": groups are not supported");
}

// Gives the wire type of a single element. A packed run is LEN whatever its elements are, which
// Fill handles with a second tag.
WireType WireOf(Kind kind)
{
    switch (kind)
    {
    case Kind::Fixed64:
    case Kind::SFixed64:
    case Kind::Double:
        return FIXED64;
    case Kind::Fixed32:
    case Kind::SFixed32:
    case Kind::Float:
        return FIXED32;
    case Kind::String:
    case Kind::Bytes:
    case Kind::Message:
        return LEN;
    default:
        return VARINT;
    }
}

// Writes a base-128 varint, low seven bits first, and returns its length. Field 16 as VARINT is 16
// << 3 = 128, written as 0x80 0x01. A 32-bit value takes at most five bytes, the size of the tag
// arrays in FieldInfo.
std::uint8_t WriteTag(std::uint32_t value, std::uint8_t* out)
{
    std::uint8_t n = 0;
    while (value >= 0x80)
    {
        out[n++] = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    out[n++] = static_cast<std::uint8_t>(value);
    return n;
}

// The pool stores full names without the leading dot, so ".pkg.Msg" has to be looked up as
// "pkg.Msg".
std::string_view Unqualified(std::string_view name)
{
    if (!name.empty() && name.front() == '.')
        name.remove_prefix(1);
    return name;
}

int SchemaGc(lua_State* L)
{
    auto** slot = static_cast<PbSchema**>(lua_touserdata(L, 1));
    // The slot is still null if SchemaOf failed before storing the schema, and deleting null does
    // nothing. It is nulled afterwards so that a finalizer running later in the closing state
    // makes SchemaOf build a new schema and not return the deleted one.
    delete *slot;
    *slot = nullptr;
    return 0;
}

void PushDefault(lua_State* L, const gp::FieldDescriptor& f)
{
    switch (f.cpp_type())
    {
    case gp::FieldDescriptor::CPPTYPE_INT32:
        lua_pushnumber(L, f.default_value_int32());
        break;
    case gp::FieldDescriptor::CPPTYPE_INT64:
        lua_pushnumber(L, static_cast<lua_Number>(f.default_value_int64()));
        break;
    case gp::FieldDescriptor::CPPTYPE_UINT32:
        lua_pushnumber(L, f.default_value_uint32());
        break;
    case gp::FieldDescriptor::CPPTYPE_UINT64:
        lua_pushnumber(L, static_cast<lua_Number>(f.default_value_uint64()));
        break;
    case gp::FieldDescriptor::CPPTYPE_FLOAT:
        lua_pushnumber(L, f.default_value_float());
        break;
    case gp::FieldDescriptor::CPPTYPE_DOUBLE:
        lua_pushnumber(L, f.default_value_double());
        break;
    case gp::FieldDescriptor::CPPTYPE_BOOL:
        lua_pushboolean(L, f.default_value_bool() ? 1 : 0);
        break;
    case gp::FieldDescriptor::CPPTYPE_ENUM:
        // An enum default is its name, the same form in which decoding gives enum values.
        lua_pushstring(L, f.default_value_enum()->name().c_str());
        break;
    case gp::FieldDescriptor::CPPTYPE_STRING:
    {
        const std::string& s = f.default_value_string();
        lua_pushlstring(L, s.data(), s.size());
        break;
    }
    case gp::FieldDescriptor::CPPTYPE_MESSAGE:
        // Nil keeps the promise of exactly one pushed value; PushDefaults skips message fields
        // before it gets here.
        lua_pushnil(L);
        break;
    }
}
} // namespace

const FieldInfo* MessageInfo::Field(std::uint32_t number) const noexcept
{
    // Fields 1, 3 and 300 give byNumber {-1, 0, -1, 1}: number 3 is read directly as position 1,
    // and 2 is known to be missing. 300 lies past the table and is found by the search, which
    // relies on Fill having sorted the fields by number.
    if (number < byNumber.size())
    {
        const int i = byNumber[number];
        return i < 0 ? nullptr : &fields[static_cast<std::size_t>(i)];
    }
    auto it = std::lower_bound(fields.begin(), fields.end(), number,
                               [](const FieldInfo& f, std::uint32_t n) { return f.number < n; });
    return it != fields.end() && it->number == number ? &*it : nullptr;
}

PbSchema::PbSchema() : m_pool(std::make_unique<gp::DescriptorPool>()) {}

PbSchema::~PbSchema() = default; // with the state: its registry references go with it

void PbSchema::Load(std::span<const std::uint8_t> bytes)
{
    gp::FileDescriptorSet set;
    // ParseFromArray takes its length as an int, so larger input is refused before the cast. Empty
    // input parses as a set of no files and loads nothing.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
        throw PbError("the bytes are not a serialized FileDescriptorSet");
    // Every file must be buildable before any is added, so a bad set adds nothing: try it on a
    // scratch pool over the loaded files first.
    std::vector<const gp::FileDescriptorProto*> pending;
    for (const gp::FileDescriptorProto& file : set.file())
    {
        if (const gp::FileDescriptor* known = m_pool->FindFileByName(file.name()))
        {
            gp::FileDescriptorProto loaded;
            known->CopyTo(&loaded);
            if (loaded.SerializeAsString() != file.SerializeAsString())
                throw PbError(file.name() + ": a different file of this name is loaded already");
            continue;
        }
        // The pointers refer into set, which must stay unchanged until the last build.
        pending.push_back(&file);
    }
    // Dependencies first, whatever the order of the set.
    std::vector<const gp::FileDescriptorProto*> ordered;
    std::set<std::string> placed;
    while (!pending.empty())
    {
        const std::size_t before = pending.size();
        // A file is placed once its imports are in the pool or placed before it. If a imports b, b
        // imports c and the set lists a, b, c, the passes place c, then b, then a.
        for (auto it = pending.begin(); it != pending.end();)
        {
            const bool ready =
                std::all_of((*it)->dependency().begin(), (*it)->dependency().end(),
                            [&](const std::string& dep) { return placed.count(dep) || m_pool->FindFileByName(dep); });
            if (!ready)
            {
                ++it;
                continue;
            }
            placed.insert((*it)->name());
            ordered.push_back(*it);
            it = pending.erase(it);
        }
        // A pass that placed nothing would repeat forever, since no later pass could find more
        // imports ready.
        if (pending.size() == before)
            throw PbError(pending.front()->name() + ": an imported file is missing from the set (or imports form a "
                                                    "cycle)");
    }
    {
        // The trial pool falls back on m_pool for names it lacks, so new files can import loaded
        // ones while whatever is built here vanishes with the block.
        gp::DescriptorPool trial(m_pool.get());
        for (const gp::FileDescriptorProto* file : ordered)
        {
            Collector errors;
            if (!trial.BuildFileCollectingErrors(*file, &errors))
                throw PbError(errors.text.empty() ? file->name() + ": cannot be built" : errors.text);
        }
        // Field types the codec cannot carry are refused here, not at the first encode.
        for (const gp::FileDescriptorProto* file : ordered)
        {
            const gp::FileDescriptor* fd = trial.FindFileByName(file->name());
            // Nested types are walked with an explicit stack, so a message declared inside another
            // is checked too.
            std::vector<const gp::Descriptor*> stack;
            for (int i = 0; i < fd->message_type_count(); ++i)
                stack.push_back(fd->message_type(i));
            while (!stack.empty())
            {
                const gp::Descriptor* d = stack.back();
                stack.pop_back();
                for (int i = 0; i < d->field_count(); ++i)
                    KindOf(*d->field(i));
                for (int i = 0; i < d->nested_type_count(); ++i)
                    stack.push_back(d->nested_type(i));
            }
        }
    }
    // The same files in the same order have just been built on the trial pool over this one.
    for (const gp::FileDescriptorProto* file : ordered)
    {
        Collector errors;
        if (!m_pool->BuildFileCollectingErrors(*file, &errors))
            throw PbError(errors.text);
    }
}

// The result stays valid until Clear. The first request for a type also builds its layout, which
// creates Lua tables in L.
const MessageInfo* PbSchema::Message(lua_State* L, std::string_view name)
{
    const gp::Descriptor* desc = m_pool->FindMessageTypeByName(std::string(Unqualified(name)));
    return desc ? &Info(L, desc) : nullptr;
}

const MessageInfo& PbSchema::CheckedMessage(lua_State* L, std::string_view name)
{
    if (const MessageInfo* m = Message(L, name))
        return *m;
    throw PbError("unknown message type '" + std::string(Unqualified(name)) + "'");
}

const gp::EnumDescriptor* PbSchema::Enum(std::string_view name) const
{
    return m_pool->FindEnumTypeByName(std::string(Unqualified(name)));
}

const MessageInfo& PbSchema::Info(lua_State* L, const gp::Descriptor* desc)
{
    // A type still being filled is found here as well, which ends the recursion for types that
    // contain each other. Its address is all the caller needs at that point.
    auto it = m_infos.find(desc);
    if (it != m_infos.end())
        return *it->second;
    auto info = std::make_unique<MessageInfo>();
    MessageInfo& m = *info;
    m.desc = desc;
    m.fullName = desc->full_name();
    m.mapEntry = desc->options().map_entry();
    // In the map before its fields are filled: a message may contain itself.
    m_infos.emplace(desc, std::move(info));
    Fill(L, m);
    return m;
}

// Leaves the Lua stack as it was: the names table is pushed first and taken off by luaL_ref before
// the recursion into other types, so long chains of types do not pile up tables.
void PbSchema::Fill(lua_State* L, MessageInfo& m)
{
    const gp::Descriptor* desc = m.desc;
    lua_createtable(L, desc->field_count(), 0);
    std::vector<const gp::FieldDescriptor*> byNumber;
    for (int i = 0; i < desc->field_count(); ++i)
        byNumber.push_back(desc->field(i));
    // The descriptor lists fields in the order of declaration, but the search in Field and the
    // written order both need them by number.
    std::sort(byNumber.begin(), byNumber.end(),
              [](const gp::FieldDescriptor* a, const gp::FieldDescriptor* b) { return a->number() < b->number(); });
    // The count includes the one-member oneofs that libprotobuf makes for proto3 optional fields.
    // containing_oneof returns those too, so every index fits.
    m.oneofs.resize(static_cast<std::size_t>(desc->oneof_decl_count()));
    for (const gp::FieldDescriptor* f : byNumber)
    {
        FieldInfo info{};
        info.desc = f;
        info.name = f->name();
        info.qualified = m.fullName + "." + f->name();
        info.number = static_cast<std::uint32_t>(f->number());
        info.kind = KindOf(*f);
        info.wire = WireOf(info.kind);
        info.repeated = f->is_repeated();
        info.packed = f->is_packed();
        info.map = f->is_map();
        info.presence = f->has_presence();
        // Lua arrays start at 1, so this is the field's position in m.fields plus one. It has to
        // be taken before the push_back below.
        info.nameIndex = static_cast<int>(m.fields.size()) + 1;
        info.tagSize = WriteTag(info.number << 3 | info.wire, info.tag);
        // An int32 field numbered 4 gets the tag 4 << 3 | 0 = 32 for one element and 4 << 3 | 2 =
        // 34 for a packed run.
        info.packedTagSize = WriteTag(info.number << 3 | LEN, info.packedTag);
        if (const gp::OneofDescriptor* oneof = f->containing_oneof())
        {
            info.oneof = oneof->index();
            m.oneofs[static_cast<std::size_t>(oneof->index())].push_back(static_cast<int>(m.fields.size()));
        }
        if (info.kind == Kind::Enum)
            info.enumType = f->enum_type();
        // The name must reach Lua before info is moved into the vector.
        lua_pushlstring(L, info.name.data(), info.name.size());
        lua_rawseti(L, -2, info.nameIndex);
        m.fields.push_back(std::move(info));
    }
    m.namesRef = luaL_ref(L, LUA_REGISTRYINDEX);
    for (std::size_t i = 0; i < m.fields.size(); ++i)
    {
        const std::uint32_t n = m.fields[i].number;
        if (n < DIRECT_NUMBERS)
        {
            // New slots start as -1, so gaps read as no field: numbers 2 and 5 give {-1, -1, 0,
            // -1, -1, 1}.
            if (m.byNumber.size() <= n)
                m.byNumber.resize(n + 1, -1);
            m.byNumber[n] = static_cast<int>(i);
        }
    }
    // Nested types after this one's own record is complete.
    for (FieldInfo& f : m.fields)
        if (f.kind == Kind::Message)
            f.message = &Info(L, f.desc->message_type());
}

void PbSchema::PushDefaults(lua_State* L, const MessageInfo& m)
{
    // The metatable is built once per type, and later calls push the same table from the registry.
    if (m.defaultsRef != LUA_NOREF)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m.defaultsRef);
        return;
    }
    lua_createtable(L, 0, 1);
    lua_createtable(L, 0, static_cast<int>(m.fields.size()));
    for (const FieldInfo& f : m.fields)
    {
        // Such a field has no entry in __index, so reading it when it was not on the wire gives
        // nil.
        if (f.repeated || f.kind == Kind::Message)
            continue;
        lua_pushlstring(L, f.name.data(), f.name.size());
        PushDefault(L, *f.desc);
        lua_rawset(L, -3);
    }
    lua_setfield(L, -2, "__index");
    // luaL_ref pops what it stores, so a copy is stored and the original stays as the result.
    lua_pushvalue(L, -1);
    // Callers hold the layout as const, but the object in m_infos is not, so writing the cached
    // reference through the cast is well defined.
    const_cast<MessageInfo&>(m).defaultsRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Every MessageInfo and descriptor handed out before is invalid after this.
void PbSchema::Clear(lua_State* L)
{
    if (m_busy > 0)
        throw PbError("the protocol-buffer types cannot be cleared while an encode or decode runs");
    for (auto& [desc, info] : m_infos)
    {
        luaL_unref(L, LUA_REGISTRYINDEX, info->namesRef);
        // Defaults that were never asked for leave LUA_NOREF here, which luaL_unref ignores.
        luaL_unref(L, LUA_REGISTRYINDEX, info->defaultsRef);
    }
    // The layouts are keyed by descriptor addresses in the old pool, so none may outlive it: a new
    // descriptor could land on the same address and be given a stale layout.
    m_infos.clear();
    m_pool = std::make_unique<gp::DescriptorPool>();
}

// Leaves the stack as it found it on the path that finds a schema. Coroutines share the registry,
// so they all reach the same one.
PbSchema& SchemaOf(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&s_schemaKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    // Covers both no userdata yet and one whose schema SchemaGc has already deleted.
    if (auto** slot = static_cast<PbSchema**>(lua_touserdata(L, -1)); slot && *slot)
    {
        lua_pop(L, 1);
        return **slot;
    }
    lua_pop(L, 1);
    auto schema = std::make_unique<PbSchema>();
    // The slot is nulled before the metatable is attached, because from then on the collector may
    // run SchemaGc on it.
    auto** slot = static_cast<PbSchema**>(lua_newuserdata(L, sizeof(PbSchema*)));
    *slot = nullptr;
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &SchemaGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(&s_schemaKey));
    lua_pushvalue(L, -2);
    // The registry entry keeps the userdata alive until the state closes, so the pop that follows
    // cannot let it be collected.
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    *slot = schema.release();
    return **slot;
}
} // namespace hk::pb
