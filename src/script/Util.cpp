#include "script/Util.h"

#include "app/AppConst.h"
#include "app/GameLogger.h"
#include "engine/assets/Asset.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/services/Crypto.h"
#include "engine/services/TimeService.h"
#include "res/XMLUtil.h"
#include "script/ComponentByName.h"
#include "script/LuaFileUtils.h"
#include "script/LuaManager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string_view>

namespace hk
{
namespace
{
// The casts matter because isspace is undefined for negative values. The returned view points into
// the caller's text, which must outlive it.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

template <class T> const char* RangeMessage()
{
    return sizeof(T) == 4 ? "Value was either too large or too small for an Int32."
                          : "Value was either too large or too small for an Int64.";
}

// Ties go to the even neighbour (the default rounding mode of nearbyint).
template <class T> T RoundToInteger(double d)
{
    // NaN fails every ordered comparison, so the range test below would let it through to an
    // undefined cast; infinities are caught there.
    if (std::isnan(d))
        throw std::overflow_error(RangeMessage<T>());
    const double r = std::nearbyint(d);
    constexpr double LOW = static_cast<double>(std::numeric_limits<T>::min());
    // 2^31 or 2^63: the first value past the top, exact as a double.
    constexpr double HIGH = -LOW;
    // Tests the rounded value. For 32 bits, 2147483647.4 rounds to 2147483647 and passes, while
    // 2147483647.5 rounds to 2147483648 and throws.
    if (r < LOW || r >= HIGH)
        throw std::overflow_error(RangeMessage<T>());
    return static_cast<T>(r);
}

template <class T> T ParseInteger(const std::string& text)
{
    std::string_view s = Trim(text);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Tested before the format, so digits too large for the type report overflow even when other
    // text follows them.
    if (ec == std::errc::result_out_of_range)
        throw std::overflow_error(RangeMessage<T>());
    // from_chars stops at the first character it cannot use, so the end test is what rejects
    // "12abc" and "1.5".
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw std::invalid_argument("Input string was not in a correct format.");
    return value;
}

template <class T> T ToInteger(const lua::LuaValue& o)
{
    switch (o.type())
    {
    case LUA_TNIL:
        return 0;
    case LUA_TBOOLEAN:
        return o.Boolean() ? 1 : 0;
    case LUA_TNUMBER:
        // The number passes through a double, so 64-bit values beyond 2^53 may lose low digits;
        // the text "9007199254740993" keeps them, being parsed as an integer.
        return RoundToInteger<T>(o.Number());
    case LUA_TSTRING:
        return ParseInteger<T>(o.String());
    default:
        throw std::invalid_argument(std::string("cannot convert a ") + lua_typename(nullptr, o.type()) +
                                    " value to an integer");
    }
}

double ParseNumber(const std::string& text)
{
    const std::string_view s = Trim(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Exponents are accepted, so "1e3" gives 1000. A value out of range for a double is reported
    // as a format error too.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw std::invalid_argument("Input string was not in a correct format.");
    return value;
}

std::mt19937& Generator()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

engine::GameObject* ChildOf(const engine::Transform* t, const std::string& subnode)
{
    if (!t)
        return nullptr;
    const engine::Transform* found = t->Find(subnode);
    return found ? found->gameObject() : nullptr;
}

// The "item" elements of the document in document order, at any depth.
template <class F> void ForEachItem(const pugi::xml_node& root, F&& f)
{
    // Walks depth first without recursion: into the first child if there is one, otherwise on to
    // the next sibling. For a root holding a and b, with an item inside a, the order is a, item,
    // b.
    for (pugi::xml_node node = root.first_child(); node;)
    {
        if (node.type() == pugi::node_element && std::string_view(node.name()) == "item")
            f(node);
        if (node.first_child())
            node = node.first_child();
        else
        {
            // Climbs until a node has a following sibling. Stopping at the root keeps the walk
            // inside it even when the root has siblings.
            while (node && !node.next_sibling() && node != root)
                node = node.parent();
            if (!node || node == root)
                break;
            node = node.next_sibling();
        }
    }
}
} // namespace

std::int32_t Util::Int(const lua::LuaValue& o)
{
    return ToInteger<std::int32_t>(o);
}

std::int64_t Util::Long(const lua::LuaValue& o)
{
    return ToInteger<std::int64_t>(o);
}

float Util::Float(const lua::LuaValue& o)
{
    double d = 0;
    switch (o.type())
    {
    case LUA_TNIL:
        break;
    case LUA_TBOOLEAN:
        d = o.Boolean() ? 1 : 0;
        break;
    case LUA_TNUMBER:
        d = o.Number();
        break;
    case LUA_TSTRING:
        d = ParseNumber(o.String());
        break;
    default:
        throw std::invalid_argument(std::string("cannot convert a ") + lua_typename(nullptr, o.type()) +
                                    " value to a number");
    }
    // The widened float has at most 24 significant bits, so times 100 is exact in a double and
    // only the one rounding to an integer happens.
    const double widened = static_cast<double>(static_cast<float>(d));
    // 0.125 gives 0.12, since 12.5 is a tie and goes to the even 12. The float nearest 2.675 lies
    // just below it, so it gives 2.67.
    return static_cast<float>(std::nearbyint(widened * 100.0) / 100.0);
}

int Util::Random(int min, int max)
{
    if (min == max)
        return min;
    // The distribution includes both of its ends, so each branch steps one away from max:
    // Random(2, 5) draws 2 to 4 and Random(5, 2) draws 3 to 5. As the two differ, neither step can
    // overflow.
    if (min < max)
        return std::uniform_int_distribution<int>(min, max - 1)(Generator());
    return std::uniform_int_distribution<int>(max + 1, min)(Generator());
}

float Util::Random(float min, float max)
{
    // A real distribution would draw from [0, 1) and never reach `max`.
    return RandomAt(min, max, std::uniform_int_distribution<std::uint32_t>(0, FLOAT_STEPS)(Generator()));
}

float Util::RandomAt(float min, float max, std::uint32_t step)
{
    if (min > max)
        std::swap(min, max);
    if (step >= FLOAT_STEPS)
        return max;
    const double f = static_cast<double>(step) / FLOAT_STEPS;
    return std::clamp(static_cast<float>(min + (static_cast<double>(max) - min) * f), min, max);
}

std::string Util::Uid(const std::string& uid)
{
    const std::size_t last = uid.rfind('_');
    return last == std::string::npos ? uid : uid.substr(last + 1);
}

std::int64_t Util::GetTime()
{
    const auto since = engine::TimeService::Get().Now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

engine::GameObject* Util::Child(engine::GameObject* go, const std::string& subnode)
{
    return go ? ChildOf(go->transform(), subnode) : nullptr;
}

engine::GameObject* Util::Child(engine::Transform* go, const std::string& subnode)
{
    return ChildOf(go, subnode);
}

engine::GameObject* Util::Peer(engine::GameObject* go, const std::string& subnode)
{
    return go ? ChildOf(go->transform()->parent(), subnode) : nullptr;
}

engine::GameObject* Util::Peer(engine::Transform* go, const std::string& subnode)
{
    return go ? ChildOf(go->parent(), subnode) : nullptr;
}

std::string Util::md5(const std::string& source)
{
    return engine::Crypto::Md5Hex(std::string_view(source));
}

std::string Util::md5file(const std::string& file)
{
    std::string error;
    std::optional<std::string> hex = engine::Crypto::Md5FileHex(file, &error);
    if (!hex)
        throw std::runtime_error("md5file() fail, error:" + error);
    return *hex;
}

void Util::ClearChild(engine::Transform* go)
{
    if (!go)
        return;
    // Counting down keeps the remaining indices valid whether or not Destroy detaches a child at
    // once, and the test ends the loop at zero before the unsigned index wraps.
    for (std::size_t i = go->childCount(); i-- > 0;)
        engine::Object::Destroy(go->GetChild(i)->gameObject());
}

// Exists is asked first because GetInstance would create a manager and a Lua state just to collect
// it. GetState is null after Close, when LuaGC would throw.
void Util::ClearMemory()
{
    // Native memory is freed as it goes, and the engine has no collection of unreferenced
    // assets (archives and resources keep theirs for the run): only Lua's collector runs.
    if (LuaManager::Exists() && LuaManager::GetInstance().GetState())
        LuaManager::GetInstance().LuaGC();
}

// Each result ends with a slash, so a relative name can be appended directly.
std::string Util::DataPath()
{
    const std::string game = "hearthkit"; // AppConst::AppName in lower case
    switch (engine::Application::platform())
    {
    case engine::RuntimePlatform::Android:
    case engine::RuntimePlatform::IPhonePlayer:
        return engine::Application::persistentDataPath() + "/" + game + "/";
    case engine::RuntimePlatform::WindowsPlayer:
    case engine::RuntimePlatform::LinuxPlayer:
    case engine::RuntimePlatform::OSXPlayer:
    case engine::RuntimePlatform::Editor:
        return engine::Application::streamingAssetsPath() + "/";
    }
    return "c:/" + game + "/";
}

// On Android the result is a URL into the package, not a directory that plain file calls can open.
std::string Util::AppContentPath()
{
    switch (engine::Application::platform())
    {
    case engine::RuntimePlatform::IPhonePlayer:
        return engine::Application::dataPath() + "/Raw/";
    case engine::RuntimePlatform::Android:
        return "jar:file://" + engine::Application::dataPath() + "!/assets/";
    default:
        return engine::Application::streamingAssetsPath() + "/";
    }
}

void Util::Log(const std::string& str)
{
    GameLogger::Log(str);
}

void Util::LogGreen(const std::string& str)
{
    GameLogger::LogGreen(str);
}

void Util::LogYellow(const std::string& str)
{
    GameLogger::LogYellow(str);
}

void Util::LogWarning(const std::string& str)
{
    GameLogger::LogWarning(str);
}

void Util::LogError(const std::string& str)
{
    GameLogger::LogError(str);
}

engine::Component* Util::AddComponent(engine::GameObject* go, const std::string& assembly, const std::string& classname)
{
    if (!go)
        return nullptr;
    // Scene files name the framework's own behaviours without the namespace.
    const engine::RegisteredComponent* entry = engine::ComponentRegistry::Find(assembly + "." + classname);
    // The bare class name is tried only for an empty assembly or the application's own name; with
    // another assembly a miss gives null.
    if (!entry && (assembly.empty() || assembly == AppConst::AppName))
        entry = engine::ComponentRegistry::Find(classname);
    // Only behaviour types; a probe instance tells, unattached.
    if (!entry || !entry->create || !dynamic_cast<engine::Behaviour*>(entry->create().get()))
        return nullptr;
    // Makes the instance that is attached; the probe above served only for the type test.
    return AddRegisteredComponent(*go, *entry);
}

lua::LuaFunction Util::GetLuaFunc(const std::string& module, const std::string& func)
{
    return LuaManager::GetInstance().GetLuaFunc(module + "." + func);
}

lua::LuaFunction Util::GetFunction(const std::string& module, const std::string& func, bool beLogMiss)
{
    return LuaManager::GetInstance().GetFunction(module + "." + func, beLogMiss);
}

std::optional<std::vector<lua::LuaValue>> Util::CallMethod(const std::string& module, const std::string& func,
                                                           std::span<const lua::LuaValue> args)
{
    return LuaManager::GetInstance().CallFunction(module + "." + func, args);
}

engine::GameObject* Util::LoadPrefab(const std::string& name)
{
    std::shared_ptr<engine::TemplateAsset> prefab = engine::Resources::Load<engine::TemplateAsset>(name);
    return prefab ? prefab->gameObject() : nullptr;
}

std::string Util::ReadFileFromPath(const std::string& fileName)
{
    return LuaFileUtils::Instance().ReadOtherFile(fileName);
}

lua::LuaTable Util::ReadXMLConfigFile(const std::string& fileName)
{
    std::unique_ptr<XmlDocument> doc = XMLUtil::GetEssentialXmlCfg(fileName);
    if (!doc)
    {
        GameLogger::LogError("ReadXMLConfigFile doc is nil ... " + fileName);
        return {};
    }
    return ReadXMLDoc(*doc);
}

lua::LuaTable Util::ReadXMLDoc(const XmlDocument& doc)
{
    lua::LuaTable t;
    // Creating the table throws once the state is closed, which becomes a log line and an empty
    // reference. Errors while filling rows are passed on.
    try
    {
        t = LuaManager::GetInstance().CreateLuaTable(0, 0);
    }
    catch (const std::exception&)
    {
        GameLogger::LogError("Util ReadXMLDoc create lua table failed....");
        return {};
    }
    int i = 0;
    ForEachItem(doc,
                [&](const pugi::xml_node& item)
                {
                    // Items without attributes still use up a number: with attributes on only the
                    // first and third item, the keys are "1" and "3". Being text, they are not
                    // visited by ipairs.
                    ++i;
                    lua::LuaTable row;
                    for (const pugi::xml_attribute& attribute : item.attributes())
                    {
                        if (!row)
                        {
                            // Created on the first attribute, then read back so that row refers to
                            // the table stored in t.
                            t.Set(std::to_string(i), LuaManager::GetInstance().CreateLuaTable(0, 0));
                            row = t.Get<lua::LuaTable>(std::to_string(i));
                        }
                        row.Set(std::string(attribute.name()), std::string(attribute.value()));
                    }
                });
    return t;
}
} // namespace hk
