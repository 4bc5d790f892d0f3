// The renderer's frame costs on SDL's software renderer at 1280 x 720.
//
// CanvasFrame draws an overlay canvas of 2,000 textured 32 x 32 images (sprites of one atlas)
// and 200 unchanged labels; HandWrittenLoop draws the same with plain SDL calls on the same
// kind of renderer: the atlas uploaded once, the labels rendered to textures once, then per
// frame one clear and one tinted copy per image and per label. Both flush SDL's command queue
// at the end of each frame. The renderer batches nothing beyond SDL's own command queue: one
// copy per graphic, textures uploaded once per change, labels laid out once per change.
//
// CanvasFrameImageTypes is CanvasFrame with every image sliced (8-pixel borders: nine copies),
// tiled (16 x 16 sprites without borders: four tiles of a copy each) or a radial360
// fill at 0.7 (one triangle fan), by its argument (1, 2, 4).
//
// HeadlessFrameWithoutReader counts the drawing calls of a headless frame nobody reads.
// WindowStartUp and HeadlessStartUp measure the start of drawing: opening a window on SDL's
// dummy driver and drawing its first frame, against making the off-screen renderer and
// drawing its first frame.

#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Runtime.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/render/detail/Fonts.h"
#include "engine/render/detail/RenderDevice.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace hk::engine;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr int IMAGES = 2000;
constexpr int LABELS = 200;
constexpr int ATLAS = 256; // 8 x 8 sprites of 32 x 32

std::shared_ptr<Texture2D> MakeAtlas()
{
    auto atlas = std::make_shared<Texture2D>(ATLAS, ATLAS, "atlas.png");
    std::vector<Color32> pixels(ATLAS * ATLAS);
    for (int y = 0; y < ATLAS; ++y)
        for (int x = 0; x < ATLAS; ++x)
            pixels[static_cast<std::size_t>(y * ATLAS + x)] = {static_cast<std::uint8_t>(x),
                                                               static_cast<std::uint8_t>(y), 128,
                                                               static_cast<std::uint8_t>(128 + (x + y) % 128)};
    atlas->SetPixels(0, 0, ATLAS, ATLAS, pixels);
    return atlas;
}

SDL_FRect ImageRect(int i)
{
    return {static_cast<float>((i * 37) % (WIDTH - 32)), static_cast<float>((i * 53) % (HEIGHT - 32)), 32, 32};
}

SDL_FRect LabelRect(int i)
{
    return {static_cast<float>((i * 61) % (WIDTH - 120)), static_cast<float>((i * 29) % (HEIGHT - 20)), 120, 20};
}

std::string LabelText(int i)
{
    return "Label " + std::to_string(i);
}

// `type` 0 simple, 1 sliced, 2 tiled, 4 radial360.
void BuildCanvas(const std::shared_ptr<Texture2D>& atlas, int type = 0)
{
    Runtime::Reset();
    Screen::SetResolution(WIDTH, HEIGHT);
    GameObject* root = GameObject::Create("Canvas");
    root->AddComponent<RectTransform>();
    root->AddComponent<Canvas>();
    auto place = [&](GameObject* go, const SDL_FRect& r)
    {
        auto* t = go->AddComponent<RectTransform>();
        t->SetAnchorMin({0, 1});
        t->SetAnchorMax({0, 1});
        t->SetPivot({0, 1});
        t->SetSizeDelta({r.w, r.h});
        t->SetAnchoredPosition({r.x, -r.y});
    };
    for (int i = 0; i < IMAGES; ++i)
    {
        GameObject* go = GameObject::Create("Image", root->transform());
        place(go, ImageRect(i));
        auto* image = go->AddComponent<Image>();
        const float side = type == 2 ? 16.0f : 32.0f;
        image->sprite =
            Sprite::Create(atlas, Rect{static_cast<float>(i % 8 * 32), static_cast<float>(i / 8 % 8 * 32), side, side},
                           {0.5f, 0.5f}, {}, type == 1 ? Vector4{8, 8, 8, 8} : Vector4{});
        image->color = {1.0f, 0.9f, 0.8f, 1.0f};
        if (type == 4)
        {
            image->type = Image::FILLED;
            image->fillMethod = Image::RADIAL360;
            image->fillAmount = 0.7f;
        }
        else
            image->type = type;
    }
    for (int i = 0; i < LABELS; ++i)
    {
        GameObject* go = GameObject::Create("Label", root->transform());
        place(go, LabelRect(i));
        auto* text = go->AddComponent<Text>();
        text->text = LabelText(i);
        text->fontSize = 14;
    }
    Runtime::Tick(1.0f / 60.0f);
}

void DrawCanvasFrames(benchmark::State& state, int type)
{
    Debug::SetConsoleEcho(false);
    const auto atlas = MakeAtlas();
    BuildCanvas(atlas, type);
    Renderer::DrawScreen(); // uploads and lays out once
    const long before = Renderer::totalDrawCalls();
    for (auto _ : state)
    {
        Renderer::DrawScreen();
        SDL_RenderFlush(detail::RenderDevice::Get().renderer());
    }
    state.counters["draw_calls"] =
        static_cast<double>(Renderer::totalDrawCalls() - before) / static_cast<double>(state.iterations());
    Runtime::Reset();
    Renderer::Shutdown();
}

void CanvasFrame(benchmark::State& state)
{
    DrawCanvasFrames(state, 0);
}
BENCHMARK(CanvasFrame)->Unit(benchmark::kMillisecond);

void CanvasFrameImageTypes(benchmark::State& state)
{
    DrawCanvasFrames(state, static_cast<int>(state.range(0)));
}
BENCHMARK(CanvasFrameImageTypes)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void HandWrittenLoop(benchmark::State& state)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    const auto atlas = MakeAtlas();
    SDL_Texture* atlasTexture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ATLAS, ATLAS);
    const std::vector<std::uint32_t> argb = detail::ToArgb(*atlas);
    SDL_UpdateTexture(atlasTexture, nullptr, argb.data(), ATLAS * 4);
    SDL_SetTextureBlendMode(atlasTexture, SDL_BLENDMODE_BLEND);
    TTF_Init();
    TTF_Font* font = TTF_OpenFont(detail::Fonts::DEFAULT_FONT, 14);
    std::vector<SDL_Texture*> labels;
    std::vector<SDL_FRect> labelRects;
    for (int i = 0; i < LABELS; ++i)
    {
        SDL_Surface* text = TTF_RenderUTF8_Blended(font, LabelText(i).c_str(), SDL_Color{255, 255, 255, 255});
        labels.push_back(SDL_CreateTextureFromSurface(renderer, text));
        SDL_SetTextureBlendMode(labels.back(), SDL_BLENDMODE_BLEND);
        const SDL_FRect r = LabelRect(i);
        labelRects.push_back({r.x, r.y, static_cast<float>(text->w), static_cast<float>(text->h)});
        SDL_FreeSurface(text);
    }
    for (auto _ : state)
    {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (int i = 0; i < IMAGES; ++i)
        {
            const SDL_Rect source{i % 8 * 32, i / 8 % 8 * 32, 32, 32};
            const SDL_FRect dest = ImageRect(i);
            SDL_SetTextureColorMod(atlasTexture, 255, 230, 204);
            SDL_SetTextureAlphaMod(atlasTexture, 255);
            SDL_RenderCopyF(renderer, atlasTexture, &source, &dest);
        }
        for (int i = 0; i < LABELS; ++i)
        {
            SDL_SetTextureColorMod(labels[static_cast<std::size_t>(i)], 255, 255, 255);
            SDL_SetTextureAlphaMod(labels[static_cast<std::size_t>(i)], 255);
            SDL_RenderCopyF(renderer, labels[static_cast<std::size_t>(i)], nullptr,
                            &labelRects[static_cast<std::size_t>(i)]);
        }
        SDL_RenderFlush(renderer);
    }
    TTF_CloseFont(font);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
BENCHMARK(HandWrittenLoop)->Unit(benchmark::kMillisecond);

void HeadlessFrameWithoutReader(benchmark::State& state)
{
    const auto atlas = MakeAtlas();
    BuildCanvas(atlas);
    long calls = 0;
    for (auto _ : state)
    {
        Renderer::RenderFrame();
        calls += Renderer::drawCalls();
    }
    state.counters["draw_calls"] = static_cast<double>(calls);
    Runtime::Reset();
    Renderer::Shutdown();
}
BENCHMARK(HeadlessFrameWithoutReader)->Unit(benchmark::kMicrosecond);

void WindowStartUp(benchmark::State& state)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    Runtime::Reset();
    for (auto _ : state)
    {
        std::string error;
        if (!Window::Open(WIDTH, HEIGHT, "bench", error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        Renderer::RenderFrame();
        Window::Close();
    }
    ::unsetenv("SDL_VIDEODRIVER");
}
BENCHMARK(WindowStartUp)->Unit(benchmark::kMillisecond);

void HeadlessStartUp(benchmark::State& state)
{
    Runtime::Reset();
    for (auto _ : state)
    {
        Renderer::RequestPicture();
        Renderer::RenderFrame();
        benchmark::DoNotOptimize(Renderer::TakePicture());
        Renderer::Shutdown();
    }
}
BENCHMARK(HeadlessStartUp)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
