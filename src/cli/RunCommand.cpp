/*
 * Runs a game package from start to exit status. RunGame parses the options, prepares the data
 * folder, configures the engine and its services, then loads the scene and hands over to
 * RunFrames, which ticks until a signal, a quit request, a required start problem, a pointer error
 * or a limit ends it. Afterwards the engine is shut down and the outcome becomes the status: 0 for
 * success, 1 for a failure, 3 for problems that count only under --strict. Set-up failures travel
 * as exceptions to the handlers at the end of RunGame.
 */
#include "cli/RunCommand.h"

#include "app/AppConst.h"
#include "app/AppRegistration.h"
#include "app/Privacy.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "cli/FrameOption.h"
#include "cli/PackagePaths.h"
#include "cli/PointerDriver.h"
#include "cli/Presentation.h"
#include "diag/DiagRegistration.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SendMessage.h"
#include "engine/gui/GuiOverlay.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/services/PlayerPrefs.h"
#include "net/crypt/ProtoEncrypt.h"
#include "path/BattleRegistration.h"
#include "platform/AESEncrypt.h"
#include "res/ConfigFile.h"
#include "res/ResRegistration.h"
#include "script/LuaScriptException.h"
#include "script/ScriptRegistration.h"
#include "script/api/ScriptApi.h"
#include "ui/I18NText.h"
#include "ui/WidgetRegistration.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace hk::cli
{
namespace fs = std::filesystem;

namespace
{
// A signal handler may do very little, so it just stores the number here; RunFrames polls it
// between frames.
volatile std::sig_atomic_t s_stopSignal = 0;

void OnStopSignal(int signal)
{
    s_stopSignal = signal;
}

// Thrown for a package that cannot start; its text is the one error line.
struct StartError
{
    std::string message;
};

// Proves the folder usable by writing a small file to it, since an existing folder can still
// refuse writes. The stream is flushed because a full disk may show only then, and closed before
// the file is removed.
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

// --send-message: messages by name delivered after given frames, as the Android side of a
// device build would deliver them (a reward, say), so a desktop run shows the whole loop.
struct ScheduledMessage
{
    long frame;
    std::string object;
    std::string method;
    std::optional<std::string> argument;
};

// `Shop.Panel.OnReward:5@12` gives frame 12, argument `5`, object `Shop.Panel` and method
// `OnReward`. The argument is cut off first, so dots inside it don't affect the search for the
// last dot. Without a colon the argument stays unset, whereas a colon with nothing after it gives
// an empty one.
ScheduledMessage ParseSendMessage(const std::string& text)
{
    const StartError malformed{"--send-message '" + text + "': expected OBJECT.METHOD[:ARG]@FRAME, FRAME from 1"};
    auto split = SplitAtFrame(text);
    if (!split)
        throw malformed;
    ScheduledMessage message{};
    message.frame = split->second;
    std::string target = std::move(split->first);
    if (std::size_t colon = target.find(':'); colon != std::string::npos)
    {
        message.argument = target.substr(colon + 1);
        target.resize(colon);
    }
    std::size_t dot = target.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == target.size())
        throw malformed;
    message.object = target.substr(0, dot);
    message.method = target.substr(dot + 1);
    return message;
}

void DeliverMessages(const std::vector<ScheduledMessage>& messages, long frame)
{
    for (const ScheduledMessage& m : messages)
        if (m.frame == frame)
            engine::SendMessageTo(m.object, m.method, m.argument);
}

struct Pacing
{
    std::optional<double> fixedDt;
    bool unpaced;

    // Seconds per frame: a fixed step wins, then the target rate, and 60 replaces a rate of zero
    // or less, so -1 gives 1/60.
    double Interval() const
    {
        if (fixedDt)
            return *fixedDt;
        int fps = engine::Application::targetFrameRate();
        return 1.0 / (fps > 0 ? fps : 60);
    }
};

// The pointer input's error when it could not be followed, printed by the caller once the
// scene has quit so that it stays the run's last line.
std::optional<std::string> RunFrames(const RunOptions& options, const Pacing& pacing, Presentation& presentation,
                                     const PointerDriver& pointer, const std::vector<ScheduledMessage>& messages)
{
    using Clock = std::chrono::steady_clock;

    auto last = Clock::now();
    auto next = last;
    long frames = 0;
    double frameTime = 0.0;
    while (!s_stopSignal && !engine::Application::quitRequested() && !StartUp::HasRequiredProblem())
    {
        auto now = Clock::now();
        double dt = pacing.fixedDt ? *pacing.fixedDt : std::chrono::duration<double>(now - last).count();
        // No earlier frame exists to measure from, and the elapsed time would be close to zero, so
        // the first step is one nominal interval.
        if (frames == 0 && !pacing.fixedDt)
            dt = pacing.Interval();
        last = now;
        // `frames` counts finished frames, so the one about to run is `frames + 1`. An error
        // leaves before the tick, and that frame never runs.
        if (std::string error; !pointer.BeforeFrame(frames + 1, error))
            return error;
        presentation.BeforeFrame(frames + 1);
        engine::Runtime::Tick(static_cast<float>(dt));
        presentation.AfterFrame(frames + 1);
        if (options.afterFrame)
            options.afterFrame();
        ++frames;
        frameTime += dt;
        // The counter has already moved on, so a message for frame 3 arrives after frame 3 and
        // before the tick of frame 4. Delivery precedes the limit check, which lets the last
        // frame's messages through too.
        DeliverMessages(messages, frames);
        // The seconds limit counts the step times given to the game, not the clock: with a fixed
        // step of 0.5, a limit of 2 ends after 4 frames.
        if ((options.frames && frames >= *options.frames) || (options.seconds && frameTime >= *options.seconds))
            break;
        if (pacing.unpaced || !presentation.NeedsPacing())
            continue;
        // Deadlines advance from the previous deadline rather than from now, so small sleep
        // overshoots don't add up.
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pacing.Interval()));
        // A frame that ran long does not make the next ones rush to catch up.
        if (next < Clock::now())
            next = Clock::now();
        std::this_thread::sleep_until(next);
    }
    return std::nullopt;
}
// One line per piece the package lacks (and, for a strict run, per configuration table that
// failed to load): 1 when the game could not start, 3 when only a strict run fails, else 0.
int ReportStartProblems(bool strict)
{
    // 3 is written only over 0, so a required problem's 1 survives whatever follows it.
    int status = 0;
    for (const StartProblem& p : StartUp::Problems())
    {
        if (!p.required && !strict)
            continue;
        std::fprintf(stderr, "hearthkit: %s%s\n", p.text.c_str(), p.required ? "" : " (--strict)");
        if (p.required)
            status = 1;
        else if (status == 0)
            status = 3;
    }
    if (strict)
        for (const std::string& table : FailedConfigTables())
        {
            std::fprintf(stderr, "hearthkit: configuration table %s: failed to load (--strict)\n", table.c_str());
            if (status == 0)
                status = 3;
        }
    return status;
}
} // namespace

int RunGame(const RunOptions& options)
{
    engine::Debug::SetMainThread(); // the thread that runs the frames
    try
    {
        std::vector<ScheduledMessage> messages;
        for (const std::string& text : options.sendMessages)
            messages.push_back(ParseSendMessage(text));

        fs::path package = fs::absolute(options.package).lexically_normal();
        if (!fs::is_directory(package))
            throw StartError{package.string() + ": not a game package folder"};
        fs::path dataDir = fs::absolute(options.dataDir.empty() ? DefaultDataDir(package) : fs::path(options.dataDir))
                               .lexically_normal();
        PrepareDataDir(dataDir);
        // Both constructors throw on a bad option, so it is reported before the engine's paths and
        // services are set up. As a local of the try block, `presentation` also closes the window
        // on each way out, before a handler prints.
        const PointerDriver pointer(options.taps, options.clicks);
        Presentation presentation(options);

        engine::RuntimePlatform platform{};
        engine::ParsePlatform(options.platform, platform);
        engine::Application::SetPlatform(platform);
        engine::Application::SetPaths(package.string(), (package / "StreamingAssets").string(), dataDir.string());

        // Settings come first because AppConst and, in device mode, AESEncrypt are set up from
        // them.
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
        RegisterWidgetComponents();
        RegisterScriptComponents();
        RegisterAppComponents();
        RegisterDiagComponents();
        RegisterBattleComponents();
        Privacy::SetAutoAgree(options.acceptConsent);
        Privacy::SetWaitingNotice("waiting on the consent screen: run with --accept-consent to agree, or --click "
                                  "PrivacyPanel/AgreeButton@FRAME");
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
            // Start leaves this output in place: Presentation asks for device sound only when no
            // recording is wanted.
            engine::AudioMixer::instance().SetOutput(std::move(out));
        }
        // From here a stop signal ends the run normally (tools wait for this line).
        std::printf("running %s\n", package.string().c_str());
        // Standard output is usually fully buffered on a pipe, so without the flush a waiting tool
        // might not see the line until exit.
        std::fflush(stdout);

        // The window's events become the input; the GUI draws over what the cameras drew.
        engine::Window::SetEventSink(&engine::Input::HandleSdlEvent);
        engine::Renderer::SetOverlayPass([](SDL_Renderer* renderer) { engine::GuiOverlay::Draw(renderer); });
        presentation.Start();
        engine::SceneLoader::LoadScene(RequireFile(package / "scene.json"));

        Pacing pacing{options.fixedDt, options.unpaced};
        // An unpaced run goes as fast as the machine allows; a step of 1/60 keeps game time tied
        // to the frame count, so 600 frames make 10 seconds.
        if (pacing.unpaced && !pacing.fixedDt)
            pacing.fixedDt = 1.0 / 60.0;
        const std::optional<std::string> pointerError = RunFrames(options, pacing, presentation, pointer, messages);
        if (s_stopSignal)
            engine::Debug::Log("run: ended by signal " + std::to_string(s_stopSignal));
        engine::Runtime::Quit();
        engine::AudioMixer::instance().SetOutput(nullptr);
        engine::PlayerPrefs::Close();
        if (pointerError)
            std::fprintf(stderr, "hearthkit: %s\n", pointerError->c_str());
        if (pointerError || presentation.failures() > 0)
            return 1;
        // A pointer or screenshot failure has returned already, so its 1 takes precedence over a
        // strict 3.
        if (int status = ReportStartProblems(options.strict))
            return status;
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
    // Reached when nothing above returned, a run ended by SIGINT or SIGTERM included, so such a
    // run can still exit 0.
    if (options.strict && (engine::Debug::ExceptionCount() > 0 || LuaScriptException::RaisedCount() > 0))
    {
        std::fprintf(stderr, "hearthkit: %zu engine exception(s) and %zu script error(s) (--strict)\n",
                     engine::Debug::ExceptionCount(), LuaScriptException::RaisedCount());
        return 3;
    }
    return 0;
}
} // namespace hk::cli
