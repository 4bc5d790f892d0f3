/*
 * Binds the script host's native helpers to Lua: utility functions, a type look-up, the byte
 * buffer and the behaviour component. Most entries come straight from a C++ function pointer, and
 * a lambda steps in where an optional argument, a stack result or a null test needs converting.
 * The lambdas that work on the Lua stack capture the LuaState by reference, so that object has to
 * outlive the functions registered in it.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "res/XMLUtil.h"
#include "script/ByteBuffer.h"
#include "script/LuaBehaviour.h"
#include "script/LuaHelper.h"
#include "script/Util.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"

namespace hk
{
namespace
{
using engine::GameObject;
using engine::Transform;
using Values = std::vector<lua::LuaValue>;

void RegisterUtil(lua::LuaState& state)
{
    // The class gets a name and no members here, so a script that holds a document finds no
    // methods or properties on it.
    lua::Class<XmlDocument>(state, "XmlDocument", "Hearthkit");

    // Random, Child and Peer are overloaded in C++, and the cast to an exact signature picks one
    // for each binding; the bare name would be ambiguous as a template argument. CallMethod may be
    // called without its argument list, which then reaches Util as an empty list.
    lua::Class<Util>(state, "Util", "Hearthkit")
        .Constructor<>()
        .Static<&Util::Int>("Int")
        .Static<&Util::Float>("Float")
        .Static<&Util::Long>("Long")
        .Static<static_cast<int (*)(int, int)>(&Util::Random)>("Random")
        .Static<static_cast<float (*)(float, float)>(&Util::Random)>("Random")
        .Static<&Util::Uid>("Uid")
        .Static<&Util::GetTime>("GetTime")
        .Static<static_cast<GameObject* (*)(GameObject*, const std::string&)>(&Util::Child)>("Child")
        .Static<static_cast<GameObject* (*)(Transform*, const std::string&)>(&Util::Child)>("Child")
        .Static<static_cast<GameObject* (*)(GameObject*, const std::string&)>(&Util::Peer)>("Peer")
        .Static<static_cast<GameObject* (*)(Transform*, const std::string&)>(&Util::Peer)>("Peer")
        .Static<&Util::md5>("md5")
        .Static<&Util::md5file>("md5file")
        .Static<&Util::ClearChild>("ClearChild")
        .Static<&Util::ClearMemory>("ClearMemory")
        .StaticProperty<&Util::DataPath>("DataPath")
        .Static<&Util::AppContentPath>("AppContentPath")
        .Static<&Util::Log>("Log")
        .Static<&Util::LogGreen>("LogGreen")
        .Static<&Util::LogYellow>("LogYellow")
        .Static<&Util::LogWarning>("LogWarning")
        .Static<&Util::LogError>("LogError")
        .Static<&Util::AddComponent>("AddComponent")
        .Static<&Util::GetLuaFunc>("GetLuaFunc")
        .Static<&Util::GetFunction>("GetFunction")
        .Static("CallMethod", [](const std::string& module, const std::string& func, std::optional<Values> args)
                { return Util::CallMethod(module, func, args.value_or(Values{})); })
        .Static<&Util::LoadPrefab>("LoadPrefab")
        .Static<&Util::ReadFileFromPath>("ReadFileFromPath")
        .Static<&Util::CheckEnvironment>("CheckEnvironment")
        .Static<&Util::ReadXMLConfigFile>("ReadXMLConfigFile")
        .Static<&Util::ReadXMLDoc>("ReadXMLDoc")
        // True for nil and for a destroyed engine object, on both Lua engines.
        .Static("IsNull",
                [&state](const lua::LuaRef& value)
                {
                    lua_State* L = state.L();
                    // The null test reads a stack slot, so the value is pushed, tested at the top
                    // and popped again to leave the stack at its old height.
                    value.Push(L);
                    const bool null = lua::detail::IsNull(L, -1);
                    lua_pop(L, 1);
                    return null;
                });
}

void RegisterHelpers(lua::LuaState& state)
{
    lua::Class<LuaHelper>(state, "LuaHelper", "Hearthkit")
        .Static("GetType",
                [&state](const std::string& classname)
                {
                    lua_State* L = state.L();
                    LuaHelper::GetType(L, classname);
                    // GetType leaves its answer on top of the stack. The reference has to be taken
                    // before the pop, since the slot can't be relied on afterwards.
                    lua::LuaRef type = lua::LuaRef::FromStack(L, -1);
                    lua_pop(L, 1);
                    return type;
                });

    // New takes an optional string; without one the buffer is built from an empty optional, which
    // is distinct from a string of length zero. The unique_ptr hands ownership of the buffer to
    // the binding.
    lua::Class<ByteBuffer>(state, "ByteBuffer", "Hearthkit")
        .Static("New", [](std::optional<std::string> data) { return std::make_unique<ByteBuffer>(std::move(data)); })
        .Method<&ByteBuffer::Close>("Close")
        .Method<&ByteBuffer::WriteByte>("WriteByte")
        .Method<&ByteBuffer::WriteInt>("WriteInt")
        .Method<&ByteBuffer::WriteShort>("WriteShort")
        .Method<&ByteBuffer::WriteLong>("WriteLong")
        .Method<&ByteBuffer::WriteFloat>("WriteFloat")
        .Method<&ByteBuffer::WriteDouble>("WriteDouble")
        .Method<&ByteBuffer::WriteString>("WriteString")
        .Method<&ByteBuffer::WriteBytes>("WriteBytes")
        .Method<&ByteBuffer::WriteBuffer>("WriteBuffer")
        .Method<&ByteBuffer::ReadByte>("ReadByte")
        .Method<&ByteBuffer::ReadInt>("ReadInt")
        .Method<&ByteBuffer::ReadShort>("ReadShort")
        .Method<&ByteBuffer::ReadLong>("ReadLong")
        .Method<&ByteBuffer::ReadFloat>("ReadFloat")
        .Method<&ByteBuffer::ReadDouble>("ReadDouble")
        .Method<&ByteBuffer::ReadString>("ReadString")
        .Method<&ByteBuffer::ReadBytes>("ReadBytes")
        .Method<&ByteBuffer::ReadBuffer>("ReadBuffer")
        .Method<&ByteBuffer::ToBytes>("ToBytes")
        .Method<&ByteBuffer::Flush>("Flush");

    // Base has to be registered already, because inherited look-ups are chained to its tables;
    // RegisterScriptApi runs RegisterAppApi first for this.
    lua::Class<LuaBehaviour>(state, "LuaBehaviour", "Hearthkit")
        .Base<Base>()
        .Method<&LuaBehaviour::OnInit>("OnInit")
        .Method<&LuaBehaviour::LoadAsset>("LoadAsset")
        .Method<&LuaBehaviour::RemoveClick>("RemoveClick")
        .Method<&LuaBehaviour::ClearClick>("ClearClick");
}
} // namespace

void RegisterScriptHostApi(lua::LuaState& state)
{
    RegisterUtil(state);
    RegisterHelpers(state);
}
} // namespace hk
