// Costs of the pointer and the immediate-mode GUI per frame: the event system's ray cast and
// routing over a canvas of 2,200 graphics with a moving mouse, and the log console shown with
// a full log (its kept 384 KB, wrapped), laid out and drawn by the software renderer at
// 1280 x 720.

#include "diag/LogCat.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Runtime.h"
#include "engine/gui/GuiOverlay.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <string>

namespace
{
using namespace hk::engine;

constexpr float FRAME = 1.0f / 60.0f;

void MoveMouse(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    Input::HandleSdlEvent(e);
}

void BM_PointerFrameOverACanvas(benchmark::State& state)
{
    Runtime::Reset();
    GameObject* canvas = GameObject::Create("Canvas");
    auto* rt = canvas->AddComponent<RectTransform>();
    rt->SetPivot({0, 0});
    rt->SetSizeDelta({1280, 720});
    canvas->AddComponent<Canvas>();
    // 2,000 32 x 32 images in a grid and 200 buttons.
    for (int i = 0; i < 2200; ++i)
    {
        GameObject* go = GameObject::Create("G" + std::to_string(i), canvas->transform());
        auto* r = go->AddComponent<RectTransform>();
        r->SetAnchorMin({0, 0});
        r->SetAnchorMax({0, 0});
        r->SetPivot({0, 0});
        r->SetSizeDelta({32, 32});
        r->SetAnchoredPosition({static_cast<float>((i % 40) * 32), static_cast<float>((i / 40) * 13 % 700)});
        go->AddComponent<Image>();
        if (i >= 2000)
            go->AddComponent<Button>();
    }
    int step = 0;
    for (auto _ : state)
    {
        MoveMouse(step % 1280, (step * 7) % 720);
        ++step;
        Runtime::Tick(FRAME);
    }
    Runtime::Reset();
}
BENCHMARK(BM_PointerFrameOverACanvas)->Unit(benchmark::kMicrosecond);

void BM_LogConsoleShownWithAFullLog(benchmark::State& state)
{
    Runtime::Reset();
    Debug::SetConsoleEcho(false);
    hk::LogCat::Init();
    Runtime::Tick(FRAME);
    auto* console = GameObject::Find("LogCat")->GetComponent<hk::LogCat>();
    const std::string line(100, 'x');
    while (console->logStr().size() < hk::LogCat::KEEP_LOG_BYTES)
        for (int i = 0; i < 1000; ++i)
            console->logCallBack(line, "", LogType::Log);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKQUOTE;
    Input::HandleSdlEvent(key);
    Runtime::Tick(FRAME);
    Runtime::Tick(FRAME);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    const bool draw = state.range(0) != 0;
    for (auto _ : state)
    {
        Runtime::Tick(FRAME);
        if (draw)
        {
            GuiOverlay::Draw(renderer);
            SDL_RenderFlush(renderer);
        }
    }
    state.counters["log_bytes"] = static_cast<double>(console->logStr().size());
    GuiOverlay::ReleaseTextures();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    Runtime::Reset();
}
// Argument 0: the GUI pass alone; 1: with the overlay drawn by the software renderer.
BENCHMARK(BM_LogConsoleShownWithAFullLog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
