#pragma once
// The protocol-buffer types one Lua state knows, shared by its pb and protobuf.c modules:
// libprotobuf's descriptor pool, filled from serialized FileDescriptorSets, and per message
// type the layout the codec walks (fields in number order, their wire tags, and a Lua array of
// the field names so that table fields are read without hashing a name per call).
//
// Main thread only, like the state. Clearing the pool is refused while an encode or decode
// runs (a finalizer run by the collector mid-decode may try).

#include "script/binding/LuaApi.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace google::protobuf
{
class Descriptor;
class DescriptorPool;
class EnumDescriptor;
class FieldDescriptor;
} // namespace google::protobuf

namespace hk::pb
{
// What a script did wrong; the modules raise it as a Lua error with this text.
struct PbError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

enum class Kind : std::uint8_t
{
    Int32,
    Int64,
    UInt32,
    UInt64,
    SInt32,
    SInt64,
    Fixed32,
    Fixed64,
    SFixed32,
    SFixed64,
    Float,
    Double,
    Bool,
    Enum,
    String,
    Bytes,
    Message,
};

enum WireType : std::uint8_t
{
    VARINT = 0,
    FIXED64 = 1,
    LEN = 2,
    START_GROUP = 3,
    END_GROUP = 4,
    FIXED32 = 5,
};

struct MessageInfo;

struct FieldInfo
{
    const google::protobuf::FieldDescriptor* desc;
    std::string name;
    // "pkg.Msg.field", for messages.
    std::string qualified;
    std::uint32_t number;
    Kind kind;
    WireType wire;
    bool repeated = false;
    bool packed = false;
    bool map = false;
    // Written even when it holds its type's zero (proto2 fields, proto3 optional and oneof).
    bool presence = false;
    // 1-based position in the message's name array.
    int nameIndex = 0;
    // The oneof it belongs to (index in the message's oneofs), or -1.
    int oneof = -1;
    // The tag as written: of one element, and of a packed run.
    std::uint8_t tag[5];
    std::uint8_t tagSize;
    std::uint8_t packedTag[5];
    std::uint8_t packedTagSize;
    // Messages and map entries.
    const MessageInfo* message = nullptr;
    const google::protobuf::EnumDescriptor* enumType = nullptr;
};

struct MessageInfo
{
    const google::protobuf::Descriptor* desc;
    std::string fullName;
    std::vector<FieldInfo> fields; // by number
    // Field position by number for the usual small numbers (-1: none); larger numbers are
    // searched in `fields`.
    std::vector<int> byNumber;
    // The fields of each oneof, as positions in `fields`.
    std::vector<std::vector<int>> oneofs;
    // Registry references: the field names (names[nameIndex]) and the metatable whose
    // __index gives the fields' defaults.
    int namesRef = LUA_NOREF;
    int defaultsRef = LUA_NOREF;
    bool mapEntry = false;

    const FieldInfo* Field(std::uint32_t number) const noexcept;
};

class PbSchema
{
public:
    // Nesting deeper than this, in tables or in bytes, is refused (libprotobuf's own limit).
    static constexpr int MAX_DEPTH = 100;

    PbSchema();
    ~PbSchema();
    PbSchema(const PbSchema&) = delete;
    PbSchema& operator=(const PbSchema&) = delete;

    // Adds the files of a serialized FileDescriptorSet (in any order; a file the pool already
    // holds is skipped). Throws PbError, adding nothing, when the bytes or a file are bad.
    void Load(std::span<const std::uint8_t> bytes);
    // The message type by full name (a leading "." allowed); null when unknown.
    const MessageInfo* Message(lua_State* L, std::string_view name);
    const MessageInfo& CheckedMessage(lua_State* L, std::string_view name);
    const google::protobuf::EnumDescriptor* Enum(std::string_view name) const;
    // Forgets every type; throws PbError while an encode or decode runs.
    void Clear(lua_State* L);

    // Pushes the metatable of decoded messages of `m` (its __index holds the defaults).
    void PushDefaults(lua_State* L, const MessageInfo& m);

    // Held by each encode and decode.
    class Use
    {
    public:
        explicit Use(PbSchema& s) noexcept : m_s(s) { ++m_s.m_busy; }
        ~Use() { --m_s.m_busy; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        PbSchema& m_s;
    };

private:
    // Registry references are made in L; any thread of the state will do.
    const MessageInfo& Info(lua_State* L, const google::protobuf::Descriptor* desc);
    void Fill(lua_State* L, MessageInfo& m);

    std::unique_ptr<google::protobuf::DescriptorPool> m_pool;
    std::unordered_map<const google::protobuf::Descriptor*, std::unique_ptr<MessageInfo>> m_infos;
    int m_busy = 0;
};

// The schema of the state of L, created on first use; it lives as long as the state.
PbSchema& SchemaOf(lua_State* L);
} // namespace hk::pb
