// Showing a cached panel against calling its hooks directly.
//
// A panel table with five hooks (each an empty Lua function) is cached under an id. One cycle
// hides it, shows it again and runs its per-frame step: OnHide, UnRegistEvent, OnShow,
// RegistEvent and Update once each, through the panel manager and the panel (with the object
// deactivated and activated). It is measured against the five Lua functions called directly
// through their references from native code, with the table as argument (target: at most 1.3
// times that time). Reported beside them: the two halves of the cycle, the panel's five steps
// without the object's (de)activation, and the engine's deactivating and activating the
// panel's object alone.
//
// Compare the two within one run, e.g. --benchmark_enable_random_interleaving=true
// --benchmark_repetitions=10, taking each benchmark's fastest repetition.

#include "app/GlobalObjs.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"
#include "script/api/ScriptApi.h"
#include "script/binding/LuaState.h"
#include "ui/PanelMgr.h"

#include <array>
#include <benchmark/benchmark.h>

namespace
{
using hk::BasePanel;
using hk::PanelMgr;
using hk::lua::LuaFunction;
using hk::lua::LuaTable;

constexpr int ID = 42;
const char* HOOKS[] = {"OnHide", "UnRegistEvent", "OnShow", "RegistEvent", "Update"};

class Fixture
{
public:
    Fixture()
    {
        hk::engine::Runtime::Reset();
        hk::engine::SceneLoader::LoadSceneText(
            R"({"objects": [{"name": "UICamera"}, {"name": "Canvas", "children": [
                {"name": "BgPanel"}, {"name": "GamePanel"}, {"name": "WindowPanel"}, {"name": "TopPanel"}]}]})",
            "scene.json");
        PanelMgr::instance().Init();
        hk::RegisterScriptApi(lua);
        table = lua.DoString(R"(local t = {panelName = "Bench"}
            for _, h in ipairs({"OnHide", "UnRegistEvent", "OnShow", "RegistEvent", "Update"}) do
                t[h] = function(self, parent) end
            end
            return t)")
                    .at(0)
                    .Table();
        for (std::size_t i = 0; i < hooks.size(); ++i)
            hooks[i] = table.Get<LuaFunction>(HOOKS[i]);
        panel = PanelMgr::instance().ShowPanel(ID, table, hk::GlobalObjs::s_windowPanel.Get());
    }
    ~Fixture()
    {
        PanelMgr::instance().m_panelMap.clear();
        hk::engine::Runtime::Reset();
    }

    hk::lua::LuaState lua;
    LuaTable table;
    std::array<LuaFunction, 5> hooks;
    BasePanel* panel = nullptr;
};

void BM_ShowCachedPanel(benchmark::State& state)
{
    Fixture f;
    PanelMgr& mgr = PanelMgr::instance();
    hk::engine::Transform* parent = hk::GlobalObjs::s_windowPanel.Get();
    for (auto _ : state)
    {
        mgr.HidePanel(ID);
        BasePanel* shown = mgr.ShowPanel(ID, f.table, parent);
        shown->Update();
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_ShowCachedPanel);

void BM_FiveHooksDirectly(benchmark::State& state)
{
    Fixture f;
    hk::engine::Transform* own = f.panel->transform();
    for (auto _ : state)
    {
        f.hooks[0].Call<void>(f.table);
        f.hooks[1].Call<void>(f.table);
        f.hooks[2].Call<void>(f.table, own);
        f.hooks[3].Call<void>(f.table);
        f.hooks[4].Call<void>(f.table);
    }
}
BENCHMARK(BM_FiveHooksDirectly);
void BM_DeactivateActivateObject(benchmark::State& state)
{
    Fixture f;
    auto* go = f.panel->gameObject();
    for (auto _ : state)
    {
        go->SetActive(false);
        go->SetActive(true);
    }
}
BENCHMARK(BM_DeactivateActivateObject);
void BM_PanelStepsWithoutActivation(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
    {
        f.panel->OnHide();
        f.panel->UnRegistEvent();
        f.panel->OnShow(f.panel->transform());
        f.panel->RegistEvent();
        f.panel->Update();
    }
}
BENCHMARK(BM_PanelStepsWithoutActivation);
} // namespace

BENCHMARK_MAIN();
