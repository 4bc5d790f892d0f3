// The update panel's latency in frames: a real update (list, download, verify, three-entry
// install, finish) from an HTTP server on loopback, frame by frame under the manual clock. For
// every turn the updater reports (status line, progress, finish) the frame in which it reports
// it is recorded, and after each frame the panel's widgets are read; the latency of a turn is
// the first frame that shows it minus the frame it was reported in (target: at most one frame
// per state change). The figures are counters; the time per run is the whole update.

#include "app/Settings.h"
#include "engine/assets/ZipWriter.h"
#include "engine/core/Application.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "engine/services/Crypto.h"
#include "engine/services/ManualTimeService.h"
#include "engine/ui/UiRegistration.h"
#include "res/AssetBundleMgr.h"
#include "res/ResRegistration.h"
#include "ui/PanelMgr.h"
#include "update/HotUpdatePanel.h"
#include "update/VersionMgr.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <httplib.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using namespace hk;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Turn
{
    std::function<bool()> shows; // whether the panel's widgets show it
    int reported;
    int shown = -1;
};

void BM_UpdatePanelFramesPerStateChange(benchmark::State& state)
{
    const fs::path dir = fs::temp_directory_path() / ("hk-bench-panel-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    Write(dir / "pkg/Resources/version.json", R"({"app_version": "1.0.0.0", "res_version": "1.0.0.0"})");
    fs::create_directories(dir / "pkg/StreamingAssets/res");
    {
        engine::ZipWriter zip((dir / "pkg/StreamingAssets/res/baseres.bundle").string());
        zip.AddBytes(std::string(AssetBundleMgr::ASSET_ROOT) + "BaseRes/HotUpdatePanel.prefab",
                     Read(HK_DEMO_PANEL_TEMPLATE));
        zip.Commit();
        engine::ZipWriter pack((dir / "pack.zip").string());
        for (const char* name : {"a.txt", "b/b.txt", "c.txt"})
            pack.AddBytes(name, std::string(50000, 'x'));
        pack.Commit();
    }
    const std::string packBytes = Read(dir / "pack.zip");

    httplib::Server server;
    const int port = server.bind_to_any_port("127.0.0.1");
    const std::string root = "http://127.0.0.1:" + std::to_string(port) + "/";
    const std::string md5 = engine::Crypto::Md5Hex(packBytes);
    const std::string list =
        R"([{"appVersion": "1.0.0.0", "appUrl": "", "updateList": [{"resVersion": "1.0.0.1", "md5": ")" + md5 +
        R"(", "size": )" + std::to_string(packBytes.size()) + R"(, "url": ")" + root + R"(pack"}]}])";
    server.Get("/update_list2.json",
               [&](const httplib::Request&, httplib::Response& r) { r.set_content(list, "application/json"); });
    server.Get("/pack", [&](const httplib::Request&, httplib::Response& r)
               { r.set_content(packBytes, "application/octet-stream"); });
    std::thread serving([&] { server.listen_after_bind(); });

    auto clock = std::make_shared<engine::ManualTimeService>();
    engine::TimeService::Install(clock);
    engine::RegisterUiComponents();
    RegisterResComponents();
    Settings::Instance().LoadText(R"({"WebUrl": ")" + root + R"("})", "settings.json");

    int maxLatency = 0;
    int turns = 0;
    int frames = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::remove_all(dir / "data");
        engine::Runtime::Reset();
        PanelMgr::instance().m_panelMap.clear();
        AssetBundleMgr::instance().Reset();
        engine::Application::SetPaths((dir / "pkg").string(), (dir / "pkg/StreamingAssets").string(),
                                      (dir / "data").string());
        VersionMgr::instance().Init();
        engine::SceneLoader::LoadSceneText(
            R"({"objects": [{"name": "UICamera", "components": [{"type": "Camera"}]},
                {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [{"name": "BgPanel"},
                 {"name": "GamePanel"}, {"name": "WindowPanel"}, {"name": "TopPanel"}]}]})",
            "scene.json");
        PanelMgr::instance().Init();
        state.ResumeTiming();

        bool finished = false;
        HotUpdatePanel::Show([&] { finished = true; });
        auto* panel = dynamic_cast<HotUpdatePanel*>(PanelMgr::instance().GetPanelById(HotUpdatePanel::PANEL_ID));
        HotUpdater* updater = panel->hotUpdater();
        // The request and the start of the download are reported inside Show, in frame 0, and
        // shown there (the status line reads the download text after it).
        std::vector<Turn> seen = {{[] { return true; }, 0, 0}};
        int frame = 0;
        auto tips = updater->actionUpdateTipsText;
        updater->actionUpdateTipsText = [&, tips](const std::string& text)
        {
            seen.push_back({[panel, text] { return panel->m_tipsText->text == text; }, frame});
            tips(text);
        };
        auto progress = updater->actionUpdateProgress;
        updater->actionUpdateProgress = [&, progress](float value)
        {
            const float shown = std::max(value, 0.05f);
            seen.push_back({[panel, shown] { return panel->m_progressSlider->value() == shown; }, frame});
            progress(value);
        };
        auto done = updater->actionAllDownloadDone;
        updater->actionAllDownloadDone = [&, done]
        {
            seen.push_back({[panel] { return !panel->gameObject()->activeSelf(); }, frame});
            done();
        };
        while (!finished && frame < 100000)
        {
            ++frame;
            engine::Runtime::Tick(1.0f / 60);
            for (Turn& turn : seen)
                if (turn.shown < 0 && turn.shows())
                    turn.shown = frame;
            // Frames pass as fast as the download allows; the clock does not move by itself.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        for (const Turn& turn : seen)
        {
            // A turn that no frame ever showed (superseded within its frame) counts as a failure.
            const int latency = turn.shown < 0 ? 1000 : turn.shown - turn.reported;
            maxLatency = std::max(maxLatency, latency);
        }
        turns = static_cast<int>(seen.size());
        frames = frame;
    }
    state.counters["turns"] = turns;
    state.counters["frames"] = frames;
    state.counters["max_latency_frames"] = maxLatency;
    server.stop();
    serving.join();
    engine::Runtime::Reset();
    engine::TimeService::Install(nullptr);
    fs::remove_all(dir);
}
BENCHMARK(BM_UpdatePanelFramesPerStateChange)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
