#include "script/LuaManager.h"

#include "app/AppConst.h"
#include "app/GameLogger.h"
#include "engine/core/Log.h"
#include "script/LuaFileUtils.h"
#include "script/LuaLooper.h"
#include "script/LuaScriptException.h"
#include "script/WrapCSObj.h"
#include "script/binding/LuaCModules.h"
#include "script/modules/PbModules.h"
#include "script/modules/SprotoCore.h"
#include "timing/WalkCoroutine.h"

namespace hk
{
namespace
{
LuaManager* s_instance = nullptr;
// Built on first use, so a registrar can be installed during the static initialisation of another
// source file.
LuaManager::Registrar& RegistrarSlot()
{
    static LuaManager::Registrar registrar;
    return registrar;
}

constexpr float LOAD_INTERVAL = 0.03f;
constexpr int LOAD_STEP = 10;

bool IsSkippedEntry(const std::string& name)
{
    return name.empty() || name.starts_with("--");
}

// Every carriage return and every line feed ends an entry, so "a\r\nb" gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n')
        {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    // The text after the last break is an entry too, so "a\n" gives "a" and ""; empty entries are
    // skipped when the list is run.
    out.push_back(text.substr(start));
    return out;
}

} // namespace

void LuaManager::SetRegistrar(Registrar registrar)
{
    // Only the constructor reads this slot, so a later call leaves an existing state unchanged.
    RegistrarSlot() = std::move(registrar);
}

LuaManager& LuaManager::GetInstance()
{
    if (!s_instance)
        s_instance = new LuaManager; // lives until the process ends
    return *s_instance;
}

bool LuaManager::Exists()
{
    return s_instance != nullptr;
}

void LuaManager::ResetForTests()
{
    if (s_instance)
        s_instance->Close();
    delete s_instance;
    s_instance = nullptr;
}

LuaManager::LuaManager() : lua(std::make_unique<lua::LuaState>())
{
    // The modules in their fixed order: pb, sproto.core, protobuf.c, lpeg, bit32, socket.core,
    // then cjson and cjson.safe into package.loaded.
    lua->OpenCModule("pb", &luaopen_pb);
    lua->OpenCModule("sproto.core", &luaopen_sproto_core);
    lua->OpenCModule("protobuf.c", &luaopen_protobuf_c);
    lua::OpenLinkedCModules(*lua);
    lua_settop(lua->L(), 0);
    if (const Registrar& registrar = RegistrarSlot())
        registrar(*lua);
    RegisterWrapCSObj(*lua);
    lua->SetScriptReader([](const std::string& name) { return LuaFileUtils::Instance().ReadScript(name); });
}

void LuaManager::ThrowClosed()
{
    throw lua::LuaException("the Lua state is closed");
}

// When StartMain returns early it does not call its callback: the looper stays detached and okCb
// does not run.
void LuaManager::InitStart(std::function<void()> okCb)
{
    State().Start();
    StartMain(
        [this, okCb = std::move(okCb)]
        {
            LuaLooper::GetInstance().OnInit(lua.get());
            if (okCb)
                okCb();
        });
}

void LuaManager::StartMain(std::function<void()> done)
{
    // Without the file list no other source of scripts is defined: nothing loads.
    if (!AppConst::UseFileList)
        return;
    const std::string list = LuaFileUtils::Instance().ReadStringFromFile(AppConst::LuaFileListName);
    if (list.empty())
    {
        engine::Debug::LogError("LuaManager StartMian Load filelist file not Exist ");
        return;
    }
    std::vector<std::string> files = SplitLines(list);
    // The callback returns true to go on and false to end the walk. With three entries, steps 0 to
    // 2 handle the files and step 3 calls done. A skipped entry still uses up a step.
    WalkCoroutine::DoWalk(LOAD_INTERVAL, LOAD_STEP,
                          [this, files = std::move(files), done = std::move(done)](int i)
                          {
                              if (i >= 0 && static_cast<std::size_t>(i) < files.size())
                              {
                                  if (!IsSkippedEntry(files[i]))
                                      RunListed(files[i]);
                                  return true;
                              }
                              if (done)
                                  done();
                              return false;
                          });
}

void LuaManager::RunListed(const std::string& filename)
{
    DoFile(filename);
}

std::vector<lua::LuaValue> LuaManager::DoFile(const std::string& filename)
{
    // Taken outside the try, so use after Close raises a plain LuaException and not a script
    // exception.
    lua::LuaState& state = State();
    try
    {
        return state.DoFile(filename);
    }
    catch (const lua::LuaException& e)
    {
        RaiseScriptError(e);
    }
}

std::optional<std::vector<lua::LuaValue>> LuaManager::CallFunction(const std::string& funcName,
                                                                   std::span<const lua::LuaValue> args)
{
    const lua::LuaFunction* found = State().GetFunction(funcName);
    if (!found)
    {
        LogMiss(funcName);
        return std::nullopt;
    }
    // A copy: the call may run code that empties the cache.
    const lua::LuaFunction fn = *found;
    try
    {
        return fn.CallValues(args);
    }
    catch (const lua::LuaException& e)
    {
        RaiseScriptError(e);
    }
}

lua::LuaFunction LuaManager::GetLuaFunc(const std::string& funcName)
{
    return GetFunction(funcName, true);
}

lua::LuaFunction LuaManager::GetFunction(const std::string& funcName, bool beLogMiss)
{
    if (const lua::LuaFunction* fn = State().GetFunction(funcName))
        return *fn;
    if (beLogMiss)
        LogMiss(funcName);
    return {};
}

void LuaManager::LogMiss(std::string_view funcName) const
{
    engine::Debug::LogError("Lua function " + std::string(funcName) + " not exists");
}

void LuaManager::RaiseScriptError(const lua::LuaException& e)
{
    // An error that is already a script exception is thrown on as a copy, which keeps its first
    // stack trace and does not raise the count again.
    if (const auto* script = dynamic_cast<const LuaScriptException*>(&e))
        throw *script;
    throw LuaScriptException(e.what(), e.inner(), 1);
}

lua::LuaTable LuaManager::CreateLuaTable(int narr, int nec)
{
    return State().CreateTable(narr, nec);
}

lua::LuaTable LuaManager::CheckLuaTable(int stackPos)
{
    lua_State* L = State().L();
    // A LuaState object can exist without a lua_State behind it, so the check in State() is not
    // enough here.
    if (!L)
        ThrowClosed();
    return lua::LuaTable::FromStack(L, stackPos);
}

std::string LuaManager::GetLuaFunDebugStr() const
{
    std::string out;
    for (const std::string& name : State().CachedFunctionNames())
        out += name + "\n";
    return out;
}

void LuaManager::LuaGC()
{
    State().FullGC();
}

void LuaManager::ReloadLuaFiles(std::span<const std::string> luafilenames)
{
    for (const std::string& name : luafilenames)
    {
        if (IsSkippedEntry(name))
            continue;
        // A failing script throws here, so the names after it are not run again.
        DoFile(name);
        GameLogger::LogGreen("Reload: " + name);
    }
}

void LuaManager::Close()
{
    if (!lua)
        return;
    // A looper still attached would tick a state that is gone.
    LuaLooper& looper = LuaLooper::GetInstance();
    // The comparison leaves a looper attached to some other state alone.
    if (looper.luaState == lua.get())
        looper.Destroy();
    lua->Close();
    lua.reset();
}
} // namespace hk
