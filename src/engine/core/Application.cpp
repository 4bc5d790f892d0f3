/*
 * Holds the process-wide application and screen settings in a single object that the static
 * methods of both classes reach through State(). Quitting only raises a flag, which can be read
 * and reset; URL and vibration requests go to whichever services object is installed. Apart from
 * the quit flag nothing here is synchronised, so callers must keep the other settings to one
 * thread or guard them.
 */
#include "engine/core/Application.h"

#include "engine/core/Log.h"

#include <atomic>
#include <mutex>

namespace hk::engine
{
namespace
{
struct AppState
{
    std::string dataPath;
    std::string streamingAssetsPath;
    std::string persistentDataPath;
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    int targetFrameRate = -1;
    bool runInBackground = false;
    int sleepTimeout = Screen::SystemSetting;
    int screenWidth = Screen::DEFAULT_WIDTH;
    int screenHeight = Screen::DEFAULT_HEIGHT;
    std::function<bool()> wantsToQuit;
    // Atomic, so one thread may ask for the quit while another reads the flag.
    std::atomic<bool> quitRequested{false};
    // Never null: it starts with the base services and SetServices puts a new base object in place
    // of null, which lets the callers below dereference it unchecked.
    std::shared_ptr<PlatformServices> services = std::make_shared<PlatformServices>();
};

// The state is built at the first call, so it is ready even for a caller that runs during static
// initialisation.
AppState& State()
{
    static AppState state;
    return state;
}

struct PlatformNameEntry
{
    const char* name;
    RuntimePlatform platform;
};

// Serves the lookup in both directions. A platform without a row here cannot be parsed, and
// PlatformName reports it as "linux".
constexpr PlatformNameEntry PLATFORM_NAMES[] = {
    {"linux", RuntimePlatform::LinuxPlayer}, {"windows", RuntimePlatform::WindowsPlayer},
    {"osx", RuntimePlatform::OSXPlayer},     {"android", RuntimePlatform::Android},
    {"ios", RuntimePlatform::IPhonePlayer},  {"editor", RuntimePlatform::Editor},
};
} // namespace

// The match is exact and case-sensitive, so "Linux" fails. On failure out keeps the value it had.
bool ParsePlatform(const std::string& name, RuntimePlatform& out)
{
    for (const auto& e : PLATFORM_NAMES)
    {
        if (name == e.name)
        {
            out = e.platform;
            return true;
        }
    }
    return false;
}

const char* PlatformName(RuntimePlatform platform)
{
    for (const auto& e : PLATFORM_NAMES)
        if (e.platform == platform)
            return e.name;
    return "linux";
}

void PlatformServices::OpenURL(const std::string& url)
{
    m_openedUrls.push_back(url);
    Debug::Log("platform: open URL " + url);
}

void PlatformServices::Vibrate()
{
    ++m_vibrateCount;
    Debug::Log("platform: vibrate");
}

const std::string& Application::dataPath() { return State().dataPath; }
const std::string& Application::streamingAssetsPath() { return State().streamingAssetsPath; }
const std::string& Application::persistentDataPath() { return State().persistentDataPath; }

// The path getters return references into the shared state, so a reference held across this call
// shows the new path, while a c_str() pointer taken earlier may dangle.
void Application::SetPaths(std::string dataPath, std::string streamingAssetsPath, std::string persistentDataPath)
{
    auto& s = State();
    s.dataPath = std::move(dataPath);
    s.streamingAssetsPath = std::move(streamingAssetsPath);
    s.persistentDataPath = std::move(persistentDataPath);
}

RuntimePlatform Application::platform() { return State().platform; }
void Application::SetPlatform(RuntimePlatform platform) { State().platform = platform; }
int Application::targetFrameRate() { return State().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { State().targetFrameRate = fps; }
bool Application::runInBackground() { return State().runInBackground; }
void Application::SetRunInBackground(bool on) { State().runInBackground = on; }
void Application::SetWantsToQuit(std::function<bool()> hook) { State().wantsToQuit = std::move(hook); }

bool Application::RequestQuit()
{
    auto& s = State();
    // With no hook the request is granted. A refusal leaves the flag untouched, so it does not
    // cancel a quit that was already requested.
    if (s.wantsToQuit && !s.wantsToQuit())
        return false;
    s.quitRequested = true;
    return true;
}

// Does not ask the hook, so this quit cannot be refused.
void Application::Quit() { State().quitRequested = true; }
bool Application::quitRequested() { return State().quitRequested; }
void Application::ResetQuit() { State().quitRequested = false; }
void Application::OpenURL(const std::string& url) { State().services->OpenURL(url); }
void Application::Vibrate() { State().services->Vibrate(); }
PlatformServices& Application::services() { return *State().services; }

// The old object is freed here if nobody else shares it, which ends the life of any reference
// obtained from services().
void Application::SetServices(std::shared_ptr<PlatformServices> services)
{
    State().services = services ? std::move(services) : std::make_shared<PlatformServices>();
}

int Screen::sleepTimeout() { return State().sleepTimeout; }
void Screen::SetSleepTimeout(int value) { State().sleepTimeout = value; }
int Screen::width() { return State().screenWidth; }
int Screen::height() { return State().screenHeight; }

// Each side is limited separately: 0 by 600 is stored as 1 by 600.
void Screen::SetResolution(int width, int height)
{
    State().screenWidth = width < 1 ? 1 : width;
    State().screenHeight = height < 1 ? 1 : height;
}
} // namespace hk::engine
