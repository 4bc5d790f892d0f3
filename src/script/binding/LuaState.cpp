/*
 * Sets up one Lua state, runs scripts in it and lets native code call their functions by dotted
 * name. The constructor builds the environment in a fixed order, and Close tears it down, also
 * when the constructor fails. DoFile, DoString and Start go through Run, which executes a chunk
 * under the traceback handler and then empties the function cache. GetFunction fills that cache by
 * a protected walk through the globals and checks a hit again before handing it out. The thread
 * that calls use is the shared core's L, which a resumed coroutine replaces for a while and Close
 * sets to null.
 */
#include "script/binding/LuaState.h"

#include "app/GameLogger.h"
#include "script/binding/BaseScripts.h"
#include "script/binding/BinderDetail.h"
#include "script/binding/StackGuard.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace hk::lua
{
namespace
{
using LogFunction = void (*)(std::string_view, const engine::Object*);

// Lua ends the process once a panic function returns, so this log entry is the last trace of the
// error.
int Panic(lua_State* L)
{
    GameLogger::LogError("Lua panic (unprotected error): " + detail::ErrorText(L, -1));
    return 0;
}

// print and the Debugger functions: the arguments through tostring, joined by tabs, as one
// game log entry. Only Lua values live in this frame while Lua may raise.
template <LogFunction LOG> int LogArguments(lua_State* L)
{
    // The count is taken before the buffer starts, because the buffer may keep pieces of its own
    // on the stack. The arguments are therefore read by their absolute indices 1 to n. With no
    // arguments the loop is skipped and an empty entry is logged.
    const int n = lua_gettop(L);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (int i = 1; i <= n; ++i)
    {
        if (i > 1)
            luaL_addchar(&buffer, '\t');
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1))
            return luaL_error(L, "'tostring' must return a string to be logged");
        // Takes the string off the stack again. The buffer needs the stack level unchanged between
        // its calls, and each round pushes exactly this one value net.
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    std::size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    // The text belongs to the Lua string still on the stack, so that string must stay there until
    // the sink returns.
    LOG(std::string_view(text, len), nullptr);
    return 0;
}

// coroutine.resume through the original (the upvalue), with the coroutine as the thread calls
// into Lua go to meanwhile, so that native code it calls calls back on the coroutine's stack.
int Resume(lua_State* L)
{
    detail::StateCore& core = detail::CoreOf(L);
    lua_State* previous = core.L;
    if (lua_State* co = lua_tothread(L, 1))
        core.L = co;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    // Protected, so that an error raised by the original resume still reaches the line that
    // restores the thread; it is raised again afterwards.
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    // Nested resumes unwind in order, each restoring the thread it found. The main pointer is null
    // once Close has run, and then L must stay null.
    core.L = core.main ? previous : nullptr;
    if (status != 0)
        return lua_error(L);
    return lua_gettop(L);
}

// Loads the support chunk first so that it lies below its single argument, a closure over Resume
// whose upvalue is the library's own coroutine.resume. The chunk runs once and returns nothing.
void InstallCoroutines(lua_State* L)
{
    if (luaL_loadbuffer(L, detail::COROUTINE_SOURCE, std::strlen(detail::COROUTINE_SOURCE), detail::SUPPORT_CHUNK) != 0)
        throw std::runtime_error("cannot prepare the Lua state: " + detail::ErrorText(L, -1));
    lua_getglobal(L, "coroutine");
    lua_getfield(L, -1, "resume");
    lua_remove(L, -2);
    lua_pushcclosure(L, &Resume, 1);
    if (lua_pcall(L, 1, 0, 0) != 0)
        throw std::runtime_error("cannot prepare the Lua state: " + detail::ErrorText(L, -1));
}

void InstallLogging(lua_State* L)
{
    lua_pushcfunction(L, &LogArguments<&GameLogger::Log>);
    lua_setglobal(L, "print");
    // The binding layer's own debug-logging class.
    lua_createtable(L, 0, 3);
    lua_pushcfunction(L, &LogArguments<&GameLogger::Log>);
    lua_setfield(L, -2, "Log");
    lua_pushcfunction(L, &LogArguments<&GameLogger::LogWarning>);
    lua_setfield(L, -2, "LogWarning");
    lua_pushcfunction(L, &LogArguments<&GameLogger::LogError>);
    lua_setfield(L, -2, "LogError");
    lua_setglobal(L, "Debugger");
}

// A dot counts when it comes after the last slash: "ui/main.lua" has an extension, "v1.2/main" has
// none.
bool HasExtension(std::string_view name)
{
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

// The leading "@" tells Lua that the name is a file name, so messages show it as a path: "ui/main"
// becomes "@ui/main.lua".
std::string ChunkName(const std::string& name)
{
    return "@" + name + (HasExtension(name) ? "" : ".lua");
}

// The request and answer passed by pointer through lua_cpcall. The name is a view, so the caller's
// text must outlive the call. A ref still at LUA_NOREF afterwards means that no function was
// found.
struct Lookup
{
    std::string_view name;
    int ref = LUA_NOREF;
    // When set: only compare the function found with the one in this registry slot.
    int expected = LUA_NOREF;
    bool same = false;
};

// Protected: the path's tables may have metamethods that fail.
int LookupFunction(lua_State* L)
{
    auto* lookup = static_cast<Lookup*>(lua_touserdata(L, 1));
    std::string_view rest = lookup->name;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    while (true)
    {
        // Reached with the globals first and then with each intermediate value. For "a.b.c" the
        // parts are "a", "b" and "c"; if "a" is nil, the second round stops here and the look-up
        // ends without a result instead of an error.
        if (!lua_istable(L, -1))
            return 0;
        const std::size_t dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        lua_pushlstring(L, part.data(), part.size());
        lua_gettable(L, -2);
        lua_remove(L, -2);
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    if (!lua_isfunction(L, -1))
        return 0;
    if (lookup->expected != LUA_NOREF)
    {
        // Comparing creates no new registry slot, so a check leaves nothing to release.
        lua_rawgeti(L, LUA_REGISTRYINDEX, lookup->expected);
        lookup->same = lua_rawequal(L, -1, -2) != 0;
        return 0;
    }
    lookup->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}
} // namespace

// The searcher that require uses for scripts: "a.b" is read as "a/b" through the reader.
struct ScriptLoader
{
    // Returns the compiled chunk for require to run, or a text that require adds to its "not
    // found" message. Errors are raised after the inner block has ended: lua_error may jump out
    // without running destructors, so the strings and the file must be gone by then.
    static int Load(lua_State* L)
    {
        auto* state = static_cast<LuaState*>(lua_touserdata(L, lua_upvalueindex(1)));
        std::size_t len = 0;
        const char* module = luaL_checklstring(L, 1, &len);
        enum
        {
            LOADED,
            NOT_FOUND,
            BROKEN,
            NATIVE_ERROR
        } outcome = NOT_FOUND;
        {
            std::string path(module, len);
            // The module name "ui.shop.main" asks the reader for "ui/shop/main".
            std::replace(path.begin(), path.end(), '.', '/');
            try
            {
                ScriptFile file = state->m_reader ? state->m_reader(path) : ScriptFile{};
                if (!file.bytes)
                {
                    const std::string message = "\n\tno script '" + path + "'" + file.placesTried;
                    lua_pushlstring(L, message.data(), message.size());
                }
                else
                {
                    const std::string chunk = ChunkName(path);
                    if (luaL_loadbuffer(L, file.bytes->data(), file.bytes->size(), chunk.c_str()) == 0)
                        outcome = LOADED;
                    else
                    {
                        // The + 1 skips the "@" of the chunk name. The compiler's own message
                        // stays below this one, and lua_error takes the top value.
                        lua_pushfstring(L, "error loading module '%s' from script '%s':\n\t%s", module,
                                        chunk.c_str() + 1, lua_tostring(L, -1));
                        outcome = BROKEN;
                    }
                }
            }
            catch (const std::exception& e)
            {
                detail::RecordNativeError(L, e);
                outcome = NATIVE_ERROR;
            }
        }
        if (outcome == NATIVE_ERROR)
            return detail::RaiseNativeError(L);
        if (outcome == BROKEN)
            return lua_error(L);
        return 1;
    }

    // Scripts reach modules only through the reader and the linked C modules (opened into
    // package.loaded, or preloaded): the searchers of Lua files and native libraries on the
    // disk, package.cpath and package.loadlib are gone.
    static void Install(lua_State* L, LuaState* state)
    {
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "loaders");
        // The closure holds the bare address of this LuaState, so the object must stay in place
        // while the Lua state is open.
        lua_pushlightuserdata(L, state);
        lua_pushcclosure(L, &Load, 1);
        // Entry 1, the searcher of package.preload, stays, and entry 2 becomes the script
        // searcher. The rest are removed from the end down, with four entries 4 and then 3, so the
        // list never has a gap.
        lua_rawseti(L, -2, 2);
        for (int i = static_cast<int>(lua_objlen(L, -1)); i > 2; --i)
        {
            lua_pushnil(L);
            lua_rawseti(L, -2, i);
        }
        lua_pop(L, 1);
        lua_pushliteral(L, "");
        lua_setfield(L, -2, "cpath");
        lua_pushnil(L);
        lua_setfield(L, -2, "loadlib");
        lua_pop(L, 1);
    }
};

LuaState::LuaState() : m_core(std::make_shared<detail::StateCore>())
{
    lua_State* L = luaL_newstate();
    if (!L)
        throw std::runtime_error("cannot create a Lua state: out of memory");
    m_core->L = L;
    m_core->main = L;
    try
    {
        lua_atpanic(L, &Panic);
        // The core is registered before any library or support chunk is set up, since native
        // functions such as Resume find it through the lua_State.
        detail::RegisterCore(L, m_core.get());
        luaL_openlibs(L);
        if (luaL_loadbuffer(L, detail::TRACEBACK_SOURCE, std::strlen(detail::TRACEBACK_SOURCE),
                            detail::SUPPORT_CHUNK) != 0 ||
            lua_pcall(L, 0, 1, 0) != 0)
            throw std::runtime_error("cannot prepare the Lua state: " + detail::ErrorText(L, -1));
        m_core->tracebackRef = luaL_ref(L, LUA_REGISTRYINDEX);
        detail::InitBinder(L, *m_core->binder);
        // The next three steps replace parts of print, coroutine and package, so they must follow
        // luaL_openlibs.
        InstallLogging(L);
        InstallCoroutines(L);
        ScriptLoader::Install(L, this);
        lua_settop(L, 0);
    }
    catch (...)
    {
        // A constructor that throws gets no destructor call, so the Lua state has to be closed
        // here.
        Close();
        throw;
    }
}

LuaState::~LuaState()
{
    Close();
}

// Null after Close. While a coroutine runs through Resume, this is the coroutine's thread and not
// the main one.
lua_State* LuaState::L() const noexcept
{
    return m_core->L;
}

lua_State* LuaState::Checked() const
{
    if (!m_core->L)
        throw LuaException("the Lua state is closed");
    return m_core->L;
}

// The chunk returns its handlers in the order update, late update, fixed update. A set m_update
// marks the work as done, so a repeated call doesn't run the chunk again.
void LuaState::Start()
{
    if (m_update)
        return;
    std::vector<LuaValue> handlers = Run(detail::TICKS_SOURCE, detail::TICKS_CHUNK);
    m_update = handlers.at(0).Function();
    m_lateUpdate = handlers.at(1).Function();
    m_fixedUpdate = handlers.at(2).Function();
}

void LuaState::OpenCModule(const char* name, lua_CFunction opener)
{
    lua_State* L = Checked();
    const StackGuard guard(L, 0);
    const int base = lua_gettop(L);
    detail::PushTraceback(L, *m_core);
    lua_pushcfunction(L, opener);
    lua_pushstring(L, name);
    if (lua_pcall(L, 1, 1, base + 1) != 0)
    {
        std::string message = detail::ErrorText(L, -1);
        lua_settop(L, base);
        throw LuaException("cannot open the C module " + std::string(name) + ": " + message);
    }
    // A nil result leaves in place whatever the opener itself registered under the name.
    if (!lua_isnil(L, -1))
    {
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        lua_pushstring(L, name);
        // The stack from the top is name, _LOADED, module, so -3 is the module. Once it is copied,
        // -3 is _LOADED, the table that rawset needs.
        lua_pushvalue(L, -3);
        lua_rawset(L, -3);
    }
    lua_settop(L, base);
    guard.Return(0);
}

void LuaState::SetScriptReader(ScriptReader reader)
{
    // Both require and DoFile read the member at each use, so a new reader applies from the next
    // load on. Modules already in package.loaded are not read again.
    m_reader = std::move(reader);
}

std::vector<LuaValue> LuaState::DoFile(const std::string& name)
{
    Checked();
    ScriptFile file = m_reader ? m_reader(name) : ScriptFile{};
    if (!file.bytes)
        throw LuaException("cannot open " + name + ": No such file or directory" + file.placesTried);
    // Run gets a view of the bytes, so the file must stay alive until it returns.
    return Run(*file.bytes, ChunkName(name));
}

// The chunk name is passed on unchanged, without the "@" and extension that DoFile adds.
std::vector<LuaValue> LuaState::DoString(std::string_view code, const std::string& chunkName)
{
    return Run(code, chunkName);
}

std::vector<LuaValue> LuaState::Run(std::string_view code, const std::string& chunkName)
{
    Checked();
    lua_State* L = m_core->L;
    // Whatever the code defines or redefines is found anew, whether it runs to the end or not.
    struct Forget
    {
        // The destructor also runs when loading or running throws. Function pointers obtained from
        // GetFunction before a Run are therefore invalid after it.
        detail::FunctionCache& cache;
        ~Forget() { cache.Clear(); }
    } forget{m_functions};
    const StackGuard guard(L, 0);
    const int base = lua_gettop(L);
    detail::PushTraceback(L, *m_core);
    if (luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str()) != 0)
    {
        std::string message = detail::ErrorText(L, -1);
        lua_settop(L, base);
        throw LuaException(message);
    }
    // Cleared first, so that the exception thrown below can't carry a native exception left from
    // an earlier call.
    m_core->lastNative = nullptr;
    if (lua_pcall(L, 0, LUA_MULTRET, base + 1) != 0)
    {
        std::string message = detail::ErrorText(L, -1);
        lua_settop(L, base);
        throw LuaException(message, m_core->lastNative);
    }
    std::vector<LuaValue> results;
    const int top = lua_gettop(L);
    // The traceback handler sits at base + 1, so results start at base + 2: with base 0 and two
    // results, they are at 2 and 3.
    for (int i = base + 2; i <= top; ++i)
        results.push_back(LuaValue::FromStack(L, i));
    lua_settop(L, base);
    return guard.Return(std::move(results));
}

// A failing metamethod is logged and then treated like a missing function. Failures are not
// cached, so the next request for the name walks the path again.
const LuaFunction* LuaState::LookUp(std::string_view dottedName)
{
    lua_State* L = Checked();
    Lookup lookup{dottedName};
    if (lua_cpcall(L, &LookupFunction, &lookup) != 0)
    {
        GameLogger::LogWarning("Lua look-up of " + std::string(dottedName) + " failed: " + detail::ErrorText(L, -1));
        lua_pop(L, 1);
        return nullptr;
    }
    if (lookup.ref == LUA_NOREF)
        return nullptr;
    // The adopted reference now owns the registry slot; the plain number beside it lets later
    // checks compare without going through the handle.
    return m_functions.Add(dottedName, LuaFunction(LuaRef::Adopt(m_core, lookup.ref)), lookup.ref);
}

// A hit is trusted only if the path still leads to the same function, so a script that assigns a
// new function to the name is noticed at the next request. The whole cache is then dropped, which
// also meets Add's rule that the name isn't cached yet. Pointers returned earlier die with it.
const LuaFunction* LuaState::GetFunction(std::string_view dottedName)
{
    const detail::FunctionCache::Slot* hit = m_functions.Find(dottedName);
    if (!hit)
        return LookUp(dottedName);
    if (StillAt(dottedName, hit->ref))
        return hit->fn;
    m_functions.Clear();
    return LookUp(dottedName);
}

bool LuaState::StillAt(std::string_view dottedName, int ref)
{
    lua_State* L = Checked();
    const int top = lua_gettop(L);
    Lookup lookup{dottedName, LUA_NOREF, ref};
    const bool ok = lua_cpcall(L, &LookupFunction, &lookup) == 0;
    // A failed look-up leaves its error message on the stack. The failure itself counts as "no
    // longer the same".
    lua_settop(L, top);
    return ok && lookup.same;
}

void LuaState::RefreshFunctions()
{
    // One stale entry empties the whole cache, but not before AllOf has finished iterating over
    // it.
    if (!m_functions.AllOf([this](std::string_view name, int ref) { return StillAt(name, ref); }))
        m_functions.Clear();
}

std::vector<std::string> LuaState::CachedFunctionNames() const
{
    return m_functions.Names();
}

void LuaState::ForgetFunctions()
{
    m_functions.Clear();
}

LuaTable LuaState::CreateTable(int arrayItems, int keyedItems)
{
    lua_State* L = Checked();
    // The sizes are preallocation hints, not limits; negative ones are raised to zero.
    lua_createtable(L, std::max(arrayItems, 0), std::max(keyedItems, 0));
    LuaTable table = LuaTable::FromStack(L, -1);
    lua_pop(L, 1);
    return table;
}

int LuaState::Collect()
{
    lua_State* L = Checked();
    // Until this runs, a released slot keeps its value alive and its number can't be given to
    // another value.
    const std::vector<int> released = m_core->TakeReleased();
    for (const int ref : released)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    return static_cast<int>(released.size());
}

void LuaState::FullGC()
{
    // Doesn't empty the release queue. Call Collect first if values of dropped handles should go
    // too.
    lua_gc(Checked(), LUA_GCCOLLECT, 0);
}

bool LuaState::LuaUpdate(float deltaTime, float unscaledDeltaTime)
{
    const float args[] = {deltaTime, unscaledDeltaTime};
    return Tick(m_update, args, 2);
}

bool LuaState::LuaLateUpdate()
{
    return Tick(m_lateUpdate, nullptr, 0);
}

bool LuaState::LuaFixedUpdate(float fixedDeltaTime)
{
    return Tick(m_fixedUpdate, &fixedDeltaTime, 1);
}

// Reports failure by its result and does not restore the stack. The traceback handler stays on it
// in each case, and on false the error message lies above it for the caller to read and remove.
bool LuaState::Tick(const LuaFunction& handler, const float* args, int count)
{
    lua_State* L = Checked();
    detail::PushTraceback(L, *m_core);
    const int messageHandler = lua_gettop(L);
    if (!handler)
    {
        lua_pushliteral(L, "the base scripts have not run: no tick handlers");
        return false;
    }
    handler.Push(L);
    for (int i = 0; i < count; ++i)
        lua_pushnumber(L, static_cast<lua_Number>(args[i]));
    m_core->lastNative = nullptr;
    return lua_pcall(L, count, 0, messageHandler) == 0;
}

// Run puts the native exception into the LuaException it throws, but Tick only returns false, so
// its caller gets the exception here. Read it before the next call into Lua, which resets it.
std::exception_ptr LuaState::LastNativeException() const
{
    return m_core->lastNative;
}

void LuaState::Close()
{
    // Tests main rather than L, since L may be a coroutine's thread. Null means already closed,
    // which makes a second Close harmless.
    lua_State* L = m_core->main;
    if (!L)
        return;
    // The cached functions and tick handlers give up their slots while the core is still open.
    m_functions.Clear();
    m_update.Reset();
    m_lateUpdate.Reset();
    m_fixedUpdate.Reset();
    m_core->MarkClosed();
    // Cleared before lua_close, because that call runs finalizers, and any that reach the core
    // must find it closed.
    m_core->L = nullptr;
    m_core->main = nullptr;
    lua_close(L);
    // The closures that pointed at the bound callables are gone with the state.
    m_core->binder = std::make_unique<detail::BinderRegistry>();
}
} // namespace hk::lua
