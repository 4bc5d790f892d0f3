#pragma once
// The static utility library of the scripts: number conversions, random numbers, ids, time,
// child look-up, checksums, paths, logging, components by name, calls into Lua by module and
// function name, prefabs, script-side files and XML tables as Lua tables. Main thread only.

#include "script/binding/LuaState.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hk
{
class XmlDocument;
namespace engine
{
class Component;
class GameObject;
class Transform;
} // namespace engine

class Util
{
public:
    // A number rounded to the nearest integer, ties to even; a text parsed as a decimal
    // integer; a boolean as 1 or 0; nil as 0. Out of range or malformed: std::exception.
    static std::int32_t Int(const lua::LuaValue& o);
    // As a 32-bit float, rounded to 2 decimal places (ties to even) by its stored value.
    static float Float(const lua::LuaValue& o);
    static std::int64_t Long(const lua::LuaValue& o);

    // From `min` inclusive to `max` exclusive (from `max` exclusive to `min` inclusive when
    // `max` is the smaller); `min` when they are equal.
    static int Random(int min, int max);
    // From `min` to `max`, both inclusive: one of FLOAT_STEPS + 1 evenly spaced values.
    static float Random(float min, float max);
    static constexpr std::uint32_t FLOAT_STEPS = 1u << 24;
    // The value of step `step` (0 to FLOAT_STEPS) from `min` to `max`: exactly `min` at 0 and
    // exactly `max` at FLOAT_STEPS.
    static float RandomAt(float min, float max, std::uint32_t step);

    // What follows the last "_"; `uid` itself when it has none.
    static std::string Uid(const std::string& uid);
    // Milliseconds since 1970-01-01 00:00 UTC.
    static std::int64_t GetTime();

    // The object at the relative path below `go`, or null.
    static engine::GameObject* Child(engine::GameObject* go, const std::string& subnode);
    static engine::GameObject* Child(engine::Transform* go, const std::string& subnode);
    // The object at the relative path below the parent of `go`, or null.
    static engine::GameObject* Peer(engine::GameObject* go, const std::string& subnode);
    static engine::GameObject* Peer(engine::Transform* go, const std::string& subnode);

    // 32 lower-case hexadecimal digits.
    static std::string md5(const std::string& source);
    // Throws "md5file() fail, error:" + cause.
    static std::string md5file(const std::string& file);

    // Destroys every child of `go`, last child first.
    static void ClearChild(engine::Transform* go);
    static void ClearMemory();

    static std::string DataPath();
    static std::string AppContentPath();

    static void Log(const std::string& str);
    static void LogGreen(const std::string& str);
    static void LogYellow(const std::string& str);
    static void LogWarning(const std::string& str);
    static void LogError(const std::string& str);

    // A new behaviour of the registered component type `assembly` + "." + `classname` on
    // `go`; null when there is no such behaviour type.
    static engine::Component* AddComponent(engine::GameObject* go, const std::string& assembly,
                                           const std::string& classname);

    static lua::LuaFunction GetLuaFunc(const std::string& module, const std::string& func);
    static lua::LuaFunction GetFunction(const std::string& module, const std::string& func, bool beLogMiss);
    static std::optional<std::vector<lua::LuaValue>> CallMethod(const std::string& module, const std::string& func,
                                                                std::span<const lua::LuaValue> args);

    // The template object `name` of the built-in resources; null when it is missing or no template.
    static engine::GameObject* LoadPrefab(const std::string& name);
    static std::string ReadFileFromPath(const std::string& fileName);
    static bool CheckEnvironment() { return true; }

    // The rows of a configuration table as a Lua table; empty when the table cannot be loaded.
    static lua::LuaTable ReadXMLConfigFile(const std::string& fileName);
    // Row i (counted from 1) of the "item" elements, under the text key "i", maps each attribute
    // name to its text; an element without attributes makes no row.
    static lua::LuaTable ReadXMLDoc(const XmlDocument& doc);
};
} // namespace hk
