// The cost of reading scripts out of the enciphered script archives, apart from the Lua
// compiler. 1,000 small scripts (about 600 bytes each) are packed as pack-scripts packs them
// into a real "lua.bundle"; a small "lua_update.bundle" is searched first, as on a device, so
// every read misses there under both names before it is found.
//
// - ReadAndDecipher: the script reader's lookup, the archive read (inflate) and the AES
//   deciphering of each script in the file list: the time spent outside the compiler.
// - Compile: luaL_loadbuffer of the same, already read, scripts on a plain lua::LuaState.
// - ReadAndCompile: both, as the loader of the runtime manager does them.
// Each reports its time per script ("per_script").

#include "app/Settings.h"
#include "engine/core/Application.h"
#include "platform/AESEncrypt.h"
#include "res/AssetBundleMgr.h"
#include "script/LuaFileUtils.h"
#include "script/LuaFileUtilsPacker.h"
#include "script/binding/LuaApi.h"
#include "script/binding/LuaState.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int SCRIPTS = 1000;

std::string ScriptText(int i)
{
    return fmt::format(R"(-- generated module {0}
local M = {{}}
M.name = "module_{0}"
M.values = {{ {0}, {1}, {2}, {3}, {4} }}

function M.Sum(list)
    local total = 0
    for _, v in ipairs(list or M.values) do
        total = total + v
    end
    return total
end

function M.Describe(prefix)
    return (prefix or "") .. M.name .. ":" .. tostring(M.Sum())
end

function M.Scale(factor)
    local out = {{}}
    for i, v in ipairs(M.values) do
        out[i] = v * (factor or 1)
    end
    return out
end

return M
)",
                       i, i + 1, i * 2, i * 3, i % 7);
}

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The packaged archives of a temporary game package, opened by the script reader.
class Package
{
public:
    Package()
    {
        m_root = fs::temp_directory_path() / ("hk-bench-scripts-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        const fs::path res = m_root / "game" / "StreamingAssets" / "res";
        for (int i = 0; i < SCRIPTS; ++i)
        {
            m_names.push_back(fmt::format("game/s{:04d}", i));
            Write(m_root / "src" / (m_names.back() + ".lua"), ScriptText(i));
        }
        Write(m_root / "update" / "patch.lua", ScriptText(-1));

        // A sample key for this program only.
        hk::Settings::Instance().LoadText(
            R"({"ScriptKey": "bench-only-script-key-0123456789", "ScriptIv": "bench-only-iv-16"})", "bench");
        hk::AESEncrypt::Configure(hk::Settings::Instance());
        fs::create_directories(res);
        hk::PackScriptFolder(m_root / "src", res / "lua.bundle");
        hk::PackScriptFolder(m_root / "update", res / "lua_update.bundle");

        hk::engine::Application::SetPaths((m_root / "game").string(), (m_root / "game" / "StreamingAssets").string(),
                                          (m_root / "writable").string());
        hk::engine::Application::SetPlatform(hk::engine::RuntimePlatform::Android);
        hk::LuaFileUtils::ResetForTests();
        hk::LuaFileUtils::Instance().Init();
        if (hk::LuaFileUtils::Instance().luaBundleList().size() != 2)
            throw std::runtime_error("the script archives did not open");
    }
    ~Package() { fs::remove_all(m_root); }

    const std::vector<std::string>& names() const { return m_names; }

private:
    fs::path m_root;
    std::vector<std::string> m_names;
};

const Package& ThePackage()
{
    static const Package package;
    return package;
}

void PerScript(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * SCRIPTS);
    state.counters["per_script"] = benchmark::Counter(
        static_cast<double>(SCRIPTS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadAndDecipher(benchmark::State& state)
{
    const Package& package = ThePackage();
    hk::LuaFileUtils& reader = hk::LuaFileUtils::Instance();
    for (auto _ : state)
        for (const std::string& name : package.names())
        {
            hk::lua::ScriptFile file = reader.ReadScript(name);
            if (!file.bytes)
            {
                state.SkipWithError("a script was not found");
                return;
            }
            benchmark::DoNotOptimize(file.bytes->data());
        }
    PerScript(state);
}
BENCHMARK(BM_ReadAndDecipher)->Unit(benchmark::kMillisecond);

void BM_Compile(benchmark::State& state)
{
    const Package& package = ThePackage();
    std::vector<std::string> scripts;
    for (const std::string& name : package.names())
        scripts.push_back(*hk::LuaFileUtils::Instance().ReadScript(name).bytes);
    hk::lua::LuaState lua;
    lua_State* L = lua.L();
    for (auto _ : state)
        for (std::size_t i = 0; i < scripts.size(); ++i)
        {
            if (luaL_loadbuffer(L, scripts[i].data(), scripts[i].size(), package.names()[i].c_str()) != 0)
            {
                state.SkipWithError(lua_tostring(L, -1));
                return;
            }
            lua_pop(L, 1);
        }
    PerScript(state);
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);

void BM_ReadAndCompile(benchmark::State& state)
{
    const Package& package = ThePackage();
    hk::LuaFileUtils& reader = hk::LuaFileUtils::Instance();
    hk::lua::LuaState lua;
    lua_State* L = lua.L();
    for (auto _ : state)
        for (const std::string& name : package.names())
        {
            hk::lua::ScriptFile file = reader.ReadScript(name);
            if (!file.bytes || luaL_loadbuffer(L, file.bytes->data(), file.bytes->size(), name.c_str()) != 0)
            {
                state.SkipWithError("a script did not load");
                return;
            }
            lua_pop(L, 1);
        }
    PerScript(state);
}
BENCHMARK(BM_ReadAndCompile)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
