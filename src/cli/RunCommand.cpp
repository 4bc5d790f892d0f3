#include "cli/RunCommand.h"
#include "cli/PackagePaths.h"
#include "cli/Presentation.h"

#include "app/AppConst.h"
#include "app/AppRegistration.h"
#include "path/BattleRegistration.h"
#include "app/Privacy.h"
#include "app/Settings.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/services/PlayerPrefs.h"
#include "engine/core/Runtime.h"
#include "net/crypt/ProtoEncrypt.h"
#include "platform/AESEncrypt.h"
#include "engine/core/SceneLoader.h"
#include "res/ResRegistration.h"
#include "script/LuaScriptException.h"
#include "script/ScriptRegistration.h"
#include "script/api/ScriptApi.h"
#include "ui/I18NText.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace hk::cli
{
namespace fs = std::filesystem;

namespace
{
volatile std::sig_atomic_t s_stopSignal = 0;

void OnStopSignal(int)
{
    s_stopSignal = 1;
}

// Thrown for a package that cannot start; its text is the one error line.
struct StartError
{
    std::string message;
};


void PrepareDataDir(const fs::path& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path probe = dir / ".hearthkit-write-check";
    std::ofstream out(probe);
    if (ec || !(out << "ok") || !out.flush())
        throw StartError{"cannot write the data directory " + dir.string() + (ec ? ": " + ec.message() : "")};
    out.close();
    fs::remove(probe, ec);
}

fs::path RequireFile(const fs::path& file)
{
    if (!fs::is_regular_file(file))
        throw StartError{file.string() + ": missing"};
    return file;
}

struct Pacing
{
    std::optional<double> fixedDt;
    bool unpaced;

    double Interval() const
    {
        if (fixedDt)
            return *fixedDt;
        int fps = engine::Application::targetFrameRate();
        return 1.0 / (fps > 0 ? fps : 60);
    }
};

void RunFrames(const RunOptions& options, const Pacing& pacing, Presentation& presentation)
{
    using Clock = std::chrono::steady_clock;
    
    auto last = Clock::now();
    auto next = last;
    long frames = 0;
    double frameTime = 0.0;
    while (!s_stopSignal && !engine::Application::quitRequested())
    {
        auto now = Clock::now();
        double dt = pacing.fixedDt ? *pacing.fixedDt : std::chrono::duration<double>(now - last).count();
        if (frames == 0 && !pacing.fixedDt)
            dt = pacing.Interval();
        last = now;
        presentation.BeforeFrame(frames + 1);
        engine::Runtime::Tick(static_cast<float>(dt));
        presentation.AfterFrame(frames + 1);
        if (options.afterFrame)
            options.afterFrame();
        ++frames;
        frameTime += dt;
        if ((options.frames && frames >= *options.frames) || (options.seconds && frameTime >= *options.seconds))
            break;
        if (pacing.unpaced || !presentation.NeedsPacing())
            continue;
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pacing.Interval()));
        // A frame that ran long does not make the next ones rush to catch up.
        if (next < Clock::now())
            next = Clock::now();
        std::this_thread::sleep_until(next);
    }
}
} // namespace

int RunGame(const RunOptions& options)
{
    try
    {
        fs::path package = fs::absolute(options.package).lexically_normal();
        if (!fs::is_directory(package))
            throw StartError{package.string() + ": not a game package folder"};
        fs::path dataDir = fs::absolute(options.dataDir.empty() ? DefaultDataDir(package) : fs::path(options.dataDir))
                               .lexically_normal();
        PrepareDataDir(dataDir);
        Presentation presentation(options);

        engine::RuntimePlatform platform{};
        engine::ParsePlatform(options.platform, platform);
        engine::Application::SetPlatform(platform);
        engine::Application::SetPaths(package.string(), (package / "StreamingAssets").string(), dataDir.string());

        Settings::Instance().Load(RequireFile(package / "settings.json"));
        AppConst::LoadSettings(Settings::Instance());
        // Device mode reads every script through the script key: without it nothing can run.
        if (!engine::Application::isEditor())
            AESEncrypt::Configure(Settings::Instance());
        // The network client switches its packet cipher on at start: its keys must load.
        (void)ProtoEncrypt();
        engine::PlayerPrefs::Open(dataDir / "prefs.sqlite");

        RegisterResComponents();
        RegisterI18NComponents();
        RegisterScriptComponents();
        RegisterAppComponents();
        RegisterBattleComponents();
        Privacy::SetAutoAgree(options.acceptConsent);
        InstallScriptApi();
        std::signal(SIGINT, OnStopSignal);
        std::signal(SIGTERM, OnStopSignal);

        // The run's sound, recorded from its first frame.
        if (!options.audioOut.empty())
        {
            std::string error;
            auto out = engine::WavFileAudioOutput::Open(fs::absolute(options.audioOut), error);
            if (!out)
                throw StartError{"--audio-out: " + error};
            engine::AudioMixer::instance().SetOutput(std::move(out));
        }

        presentation.Start();
        engine::SceneLoader::LoadScene(RequireFile(package / "scene.json"));

        Pacing pacing{options.fixedDt, options.unpaced};
        if (pacing.unpaced && !pacing.fixedDt)
            pacing.fixedDt = 1.0 / 60.0;
        RunFrames(options, pacing, presentation);
        engine::Runtime::Quit();
        engine::AudioMixer::instance().SetOutput(nullptr);
        engine::PlayerPrefs::Close();
        if (presentation.failures() > 0)
            return 1;
    }
    catch (const StartError& e)
    {
        std::fprintf(stderr, "hearthkit: %s\n", e.message.c_str());
        return 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "hearthkit: %s\n", e.what());
        return 1;
    }
    if (options.strict && (engine::Debug::ExceptionCount() > 0 || LuaScriptException::RaisedCount() > 0))
    {
        std::fprintf(stderr, "hearthkit: %zu engine exception(s) and %zu script error(s) (--strict)\n",
                     engine::Debug::ExceptionCount(), LuaScriptException::RaisedCount());
        return 3;
    }
    return 0;
}
} // namespace hk::cli
