// The audio mixer against SDL's own mixing of the same clips, the audio service's play of a
// cached clip, a particle step against a plain structure-of-arrays loop, and a camera's drawing
// of 10,000 particles against one hand-written SDL_RenderGeometry call of the same quads on
// the same software renderer (1280 x 720). Allocations are counted by replacing the global
// allocation functions.

#include "audio/AudioMgr.h"
#include "engine/assets/ZipWriter.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/detail/RenderDevice.h"
#include "res/AssetBundleMgr.h"
#include "res/ResourceManager.h"
#include "support/AllocationCounter.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace hk::engine;

// The clip at index c sounds at 220 + 55 * c Hz, so twelve channels span 220 to 825 Hz.
constexpr int CHANNELS = 12;
// Counted in frames, not floats: a stereo clip of one second holds SECOND * 2 samples.
constexpr std::size_t SECOND = AudioFormat::SAMPLE_RATE;

// Twelve different one-second clips (sines of several pitches at volume one half).
std::vector<std::shared_ptr<AudioClip>> Clips()
{
    std::vector<std::shared_ptr<AudioClip>> clips;
    for (int c = 0; c < CHANNELS; ++c)
    {
        std::vector<float> samples(SECOND * 2);
        // Left and right are interleaved and equal. Each pitch is a whole number of hertz, so a
        // clip ends on a full cycle and looping it makes no jump at the seam.
        for (std::size_t i = 0; i < SECOND; ++i)
            samples[2 * i] = samples[2 * i + 1] =
                0.5f * std::sin(6.2831853f * static_cast<float>(220 + 55 * c) * static_cast<float>(i) / SECOND);
        clips.push_back(std::make_shared<AudioClip>("clip" + std::to_string(c), std::move(samples)));
    }
    return clips;
}

// One second of twelve looping sources through the engine's mixer, into the null output.
void BM_MixTwelveSourcesOneSecond(benchmark::State& state)
{
    Debug::SetConsoleEcho(false);
    auto clips = Clips();
    std::vector<AudioSource*> sources;
    for (const auto& clip : clips)
    {
        auto* source = GameObject::Create("src")->AddComponent<AudioSource>();
        source->SetClip(clip);
        // A clip lasts one second and every iteration mixes a whole second, so without looping the
        // sources would run out in the first iteration and the later ones would time silence.
        source->loop = true;
        source->SetVolume(0.7f);
        source->Play();
        sources.push_back(source);
    }
    AudioMixer& mixer = AudioMixer::instance();
    mixer.Step(0.1); // the first block in cache, the output made
    // Read after the warm-up step, so that building the clips, the sources and the output is not
    // charged to the iterations.
    const std::size_t before = hk::bench::Allocations();
    for (auto _ : state)
        mixer.Step(1.0);
    // kAvgIterations divides the total by the iteration count: 50 allocations over 100 iterations
    // show as 0.5.
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(hk::bench::Allocations() - before), benchmark::Counter::kAvgIterations);
    // The mixer is a shared instance that outlives this function, so the looping sources are
    // destroyed here rather than left playing into whatever runs next.
    for (AudioSource* s : sources)
        Object::DestroyImmediate(s->gameObject());
}
BENCHMARK(BM_MixTwelveSourcesOneSecond)->Unit(benchmark::kMicrosecond);

// SDL's own mixing of the same twelve clips at the same volume, block by block into one buffer.
void BM_SdlMixAudioFormatOneSecond(benchmark::State& state)
{
    auto clips = Clips();
    std::vector<float> block(AudioMixer::BLOCK_FRAMES * 2);
    // SDL takes an integer volume out of 128: 0.7 * 128 = 89.6 is cut to 89, a gain of about 0.695
    // and so marginally below the engine's 0.7.
    const int volume = static_cast<int>(0.7f * SDL_MIX_MAXVOLUME);
    for (auto _ : state)
    {
        for (std::size_t at = 0; at < SECOND; at += AudioMixer::BLOCK_FRAMES)
        {
            // The last block shrinks to the frames that remain, so the read never passes the end
            // of a clip when SECOND is not a multiple of the block size.
            const std::size_t frames = std::min(AudioMixer::BLOCK_FRAMES, SECOND - at);
            // SDL_MixAudioFormat adds to what the destination already holds, so each block has to
            // start from silence or the previous one would stay in the sum.
            std::fill_n(block.begin(), frames * 2, 0.0f);
            // Offsets into the clip are in floats (frame * 2), while the length SDL expects is in
            // bytes, hence the extra sizeof(float).
            for (const auto& clip : clips)
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(block.data()),
                                   reinterpret_cast<const Uint8*>(clip->data() + at * 2), AUDIO_F32SYS,
                                   static_cast<Uint32>(frames * 2 * sizeof(float)), volume);
            benchmark::DoNotOptimize(block.data());
        }
    }
}
BENCHMARK(BM_SdlMixAudioFormatOneSecond)->Unit(benchmark::kMicrosecond);

// A sound archive and its tables in a fresh writable folder, loaded as at start-up; the archive
// files are removed once the clip is cached, so a play that reached for a file would fail.
class ServiceFixture
{
public:
    // The process id in the folder name keeps two runs at the same time from sharing or deleting
    // each other's files.
    ServiceFixture() : m_root(fs::temp_directory_path() / ("hk-bench-audio-" + std::to_string(::getpid())))
    {
        Application::SetPaths(m_root.string(), (m_root / "StreamingAssets").string(), (m_root / "writable").string());
        fs::create_directories(hk::AssetBundleMgr::updatePath());
        std::vector<float> tone(4800 * 2, 0.25f);
        std::string wav = "RIFF";
        // Appends the low n bytes of v, least significant first, as WAV headers need: put(48000,
        // 4) writes 80 BB 00 00.
        auto put = [&wav](std::uint32_t v, int n)
        {
            for (int i = 0; i < n; ++i)
                wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk, 8
        // for the data header, then 9600 bytes of samples, 9636 in all.
        put(36 + 4800 * 2, 4);
        wav += "WAVEfmt ";
        // 16-bit mono PCM at 48000 Hz: 2 bytes a frame, hence 96000 bytes a second. These fields
        // must agree with one another and with the data below.
        put(16, 4), put(1, 2), put(1, 2), put(48000, 4), put(96000, 4), put(2, 2), put(16, 2);
        wav += "data";
        put(4800 * 2, 4);
        // 9600 bytes make 4800 samples, a tenth of a second, each with the constant value 0x1010.
        wav.append(4800 * 2, '\x10');
        {
            // The inner scope ends both writers before the archives are opened. The two tables
            // share id 7: one gives it the file path, the other the name that PlaySound is called
            // with.
            ZipWriter sound(hk::AssetBundleMgr::updatePath() + "sound.bundle");
            sound.AddBytes(std::string(hk::AssetBundleMgr::ASSET_ROOT) + "Sound/tick.wav", wav);
            sound.Commit();
            ZipWriter cfg(hk::AssetBundleMgr::updatePath() + "normal_cfg.bundle");
            cfg.AddBytes(std::string(hk::AssetBundleMgr::ASSET_ROOT) + "Normal_cfg/resources.xml",
                         R"(<root><item id="7" editorPath="Sound/tick.wav" desc=""/></root>)");
            cfg.AddBytes(std::string(hk::AssetBundleMgr::ASSET_ROOT) + "Normal_cfg/audioConfig.xml",
                         R"(<root><item id="7" name="tick.wav" volume="1" channel="-1"/></root>)");
            cfg.Commit();
        }
        hk::AssetBundleMgr::instance().PreloadAssetBundles();
        hk::ResourceManager::instance().Init();
        hk::AudioMgr::instance().Init();
        // This first play brings the clip into the cache while its archive still exists. It has to
        // come before remove_all.
        hk::AudioMgr::instance().PlaySound("tick.wav");
        hk::AudioMgr::instance().StopAll();
        fs::remove_all(m_root);
    }

private:
    fs::path m_root;
};

void BM_PlaySoundOfACachedClip(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count.
    // Being static, the fixture writes, loads and deletes its files only once.
    static ServiceFixture fixture;
    hk::AudioMgr& mgr = hk::AudioMgr::instance();
    // Without the clip in the cache the loop would time failed plays, so the run is reported as an
    // error instead.
    if (!mgr.cache().GetExistAudioClip("tick.wav"))
    {
        state.SkipWithError("the clip did not load");
        return;
    }
    const std::size_t before = hk::bench::Allocations();
    for (auto _ : state)
    {
        // The figure covers a play and its stop together, so no sound is left running from one
        // iteration to the next.
        mgr.PlaySound("tick.wav");
        mgr.StopSound("tick.wav");
    }
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(hk::bench::Allocations() - before), benchmark::Counter::kAvgIterations);
    // One more play, after the allocation count is taken, proves that the calls timed above really
    // start a sound.
    mgr.PlaySound("tick.wav");
    if (!mgr.channels().soundList()[0]->IsPlaying())
        state.SkipWithError("the cached clip did not play");
    mgr.StopAll();
}
BENCHMARK(BM_PlaySoundOfACachedClip);

constexpr int PARTICLES = 10000;
constexpr float DT = 1.0f / 60.0f;

// One step of a system with 10,000 live particles (none dies, none is emitted).
void BM_ParticleStep(benchmark::State& state)
{
    GameObject* go = GameObject::Create("fx");
    // The object stays inactive until every setting is in place, so the component is first
    // activated with its final values.
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->maxParticles = PARTICLES;
    ps->emissionRate = 0.0f;
    ps->startLifetime = 1e9f;
    ps->spread = 360.0f;
    ps->gravity = {0.0f, -9.8f};
    // Gives "0:10000". With the emission rate at zero, this burst is the only source of particles.
    ps->bursts = "0:" + std::to_string(PARTICLES);
    go->SetActive(true);
    // Play emits the burst at once and Stop leaves the particles alive, as the count check below
    // requires before any step is taken.
    ps->Play();
    ps->Stop();
    if (ps->particleCount() != PARTICLES)
        state.SkipWithError("the burst did not fill the system");
    for (auto _ : state)
        ps->Step(DT);
    Object::DestroyImmediate(go);
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);

// The same arithmetic in a plain loop over arrays: gravity, motion, ageing and the survivor write.
void BM_PlainSoALoop(benchmark::State& state)
{
    std::vector<float> x(PARTICLES), y(PARTICLES), vx(PARTICLES, 1.0f), vy(PARTICLES, 2.0f), age(PARTICLES),
        life(PARTICLES, 1e9f);
    // Gravity is turned into a velocity change per step beforehand: -9.8 / 60 is about -0.163.
    const float gx = 0.0f, gy = -9.8f * DT;
    for (auto _ : state)
    {
        // Survivors are packed towards the front in place. kept never exceeds i, so a write cannot
        // destroy an entry that is still unread.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const float a = age[i] + DT;
            const float nvx = vx[i] + gx;
            const float nvy = vy[i] + gy;
            x[kept] = x[i] + nvx * DT;
            y[kept] = y[i] + nvy * DT;
            vx[kept] = nvx;
            vy[kept] = nvy;
            age[kept] = a;
            life[kept] = life[i];
            // The entry is written first and counted only if it lives, which avoids a branch. Had
            // entry 3 died, kept would stay at 3 and entry 4 would overwrite it; here all survive,
            // so kept equals i.
            kept += a < life[i] ? 1 : 0;
        }
        benchmark::DoNotOptimize(kept);
        // Makes the compiler treat the arrays as read, so their stores cannot be dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainSoALoop)->Unit(benchmark::kMicrosecond);

// A world camera over 10,000 particles of 6 pixels, sprayed over most of the picture.
class DrawnParticles
{
public:
    DrawnParticles()
    {
        Runtime::Reset();
        Screen::SetResolution(1280, 720);
        GameObject* camera = GameObject::Create("Main Camera");
        m_camera = camera->AddComponent<Camera>();
        m_camera->clearFlags = CLEAR_SOLID_COLOR;
        GameObject* go = GameObject::Create("fx");
        go->SetActive(false);
        m_system = go->AddComponent<ParticleSystem>();
        m_system->playOnAwake = false;
        m_system->maxParticles = PARTICLES;
        m_system->emissionRate = 0.0f;
        m_system->startLifetime = 1e9f;
        m_system->startSpeed = 4.0f;
        m_system->startSize = 6.0f / 72.0f; // the camera shows 72 pixels a unit
        m_system->spread = 360.0f;
        m_system->gravity = {0.0f, -3.0f};
        m_system->colorOverLifetime = "0:#FFFFFFFF 1:#FFFFFF00";
        // 1000 particles per Play; the ten plays below add up to exactly PARTICLES, the number
        // BM_ParticleDraw checks for.
        m_system->bursts = "0:" + std::to_string(PARTICLES / 10);
        go->SetActive(true);
        // Ten rings at different ages, falling.
        for (int i = 0; i < 10; ++i)
        {
            // Each Play adds a ring to those already in flight, and 12 steps of 1/60 s separate
            // them by 0.2 s. At the end the oldest ring is 2 s old and the newest 0.2 s.
            m_system->Play();
            for (int f = 0; f < 12; ++f)
                m_system->Step(DT);
        }
        m_system->Stop();
    }
    ~DrawnParticles()
    {
        // The scene's objects go before the renderer they draw with.
        Runtime::Reset();
        Renderer::Shutdown();
    }
    Camera& camera() { return *m_camera; }
    const ParticleSystem& system() const { return *m_system; }

private:
    // Neither pointer owns its component; both belong to game objects that live until
    // Runtime::Reset.
    Camera* m_camera = nullptr;
    ParticleSystem* m_system = nullptr;
};

void BM_ParticleDraw(benchmark::State& state)
{
    DrawnParticles scene;
    if (scene.system().particleCount() != PARTICLES)
        state.SkipWithError("the bursts did not fill the system");
    SDL_Renderer* renderer = detail::RenderDevice::Get().renderer();
    scene.camera().Render(); // the dot's texture and the buffers are made once
    // Both counters are read after the first render, so one-time set-up stays out of the averages.
    const long calls = Renderer::totalDrawCalls();
    const std::size_t allocations = hk::bench::Allocations();
    for (auto _ : state)
    {
        scene.camera().Render();
        // SDL queues its draw commands; the flush makes the software renderer carry them out
        // inside the timed loop.
        SDL_RenderFlush(renderer);
    }
    state.counters["draw_calls"] =
        benchmark::Counter(static_cast<double>(Renderer::totalDrawCalls() - calls), benchmark::Counter::kAvgIterations);
    state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(hk::bench::Allocations() - allocations),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMicrosecond);

// The same quads, made once, drawn with one SDL_RenderGeometry call after the same clear.
void BM_PlainGeometryDraw(benchmark::State& state)
{
    // Built by the same steps as in BM_ParticleDraw, so both benchmarks draw the same particles.
    DrawnParticles scene;
    ParticleSystem::DrawData data;
    scene.system().GetDrawData(data);
    constexpr float PIXELS_PER_UNIT = 72.0f;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    for (std::size_t i = 0; i < data.x.size(); ++i)
    {
        // World origin maps to the centre of the 1280 x 720 picture and y is flipped, since pixels
        // count downwards: (1, 2) lands on (712, 216). A size of 6/72 gives h = 3.
        const float cx = 640.0f + data.x[i] * PIXELS_PER_UNIT;
        const float cy = 360.0f - data.y[i] * PIXELS_PER_UNIT;
        const float h = data.size[i] * PIXELS_PER_UNIT / 2.0f;
        const SDL_Color c{data.color[i].r, data.color[i].g, data.color[i].b, data.color[i].a};
        // Taken before the four corners are added: the second quad starts at 4 and gets the
        // indices 4, 5, 6, 4, 6, 7, two triangles sharing a diagonal.
        const int first = static_cast<int>(vertices.size());
        vertices.push_back({{cx - h, cy - h}, c, {0, 0}});
        vertices.push_back({{cx + h, cy - h}, c, {1, 0}});
        vertices.push_back({{cx + h, cy + h}, c, {1, 1}});
        vertices.push_back({{cx - h, cy + h}, c, {0, 1}});
        for (const int corner : {0, 1, 2, 0, 2, 3})
            indices.push_back(first + corner);
    }
    detail::RenderDevice& device = detail::RenderDevice::Get();
    SDL_Renderer* renderer = device.renderer();
    SDL_Texture* dot = device.ParticleDot();
    for (auto _ : state)
    {
        // SDL_RenderClear fills with the current draw colour, so it is set ahead of each clear.
        SDL_SetRenderDrawColor(renderer, 49, 77, 121, 255);
        SDL_RenderClear(renderer);
        SDL_RenderGeometry(renderer, dot, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
        // Flushed as in BM_ParticleDraw, so both timings include the rasterising and not just the
        // queueing.
        SDL_RenderFlush(renderer);
    }
}
BENCHMARK(BM_PlainGeometryDraw)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
