#pragma once
// The application environment: data directories, platform, frame pacing settings, the quit
// request hook and the platform services (browser, vibration) behind a replaceable interface.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hk::engine
{
enum class RuntimePlatform
{
    LinuxPlayer,
    WindowsPlayer,
    OSXPlayer,
    Android,
    IPhonePlayer,
    Editor,
};

// Parses "linux", "windows", "osx", "android", "ios", "editor"; false for anything else.
bool ParsePlatform(const std::string& name, RuntimePlatform& out);
const char* PlatformName(RuntimePlatform platform);

// What the device offers beyond the engine. The desktop form records and logs each request;
// it never hands a URL to a shell.
class PlatformServices
{
public:
    virtual ~PlatformServices() = default;
    virtual void OpenURL(const std::string& url);
    virtual void Vibrate();

    const std::vector<std::string>& OpenedUrls() const { return m_openedUrls; }
    int VibrateCount() const { return m_vibrateCount; }

private:
    std::vector<std::string> m_openedUrls;
    int m_vibrateCount = 0;
};

class Application
{
public:
    // The application data directory (the game package), its packaged data directory and
    // the writable data directory.
    static const std::string& dataPath();
    static const std::string& streamingAssetsPath();
    static const std::string& persistentDataPath();
    static void SetPaths(std::string dataPath, std::string streamingAssetsPath, std::string persistentDataPath);

    static RuntimePlatform platform();
    static void SetPlatform(RuntimePlatform platform);
    static bool isEditor() { return platform() == RuntimePlatform::Editor; }

    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    static bool runInBackground();
    static void SetRunInBackground(bool on);

    // Asked when the player asks to quit; returning false keeps the application running.
    static void SetWantsToQuit(std::function<bool()> hook);
    // A quit request from the player (back button, window close). True when it was granted.
    static bool RequestQuit();
    // Ends the application at the end of the current frame.
    static void Quit();
    static bool quitRequested();
    static void ResetQuit();

    static void OpenURL(const std::string& url);
    static void Vibrate();
    static PlatformServices& services();
    static void SetServices(std::shared_ptr<PlatformServices> services);
};

// The screen: its size in pixels (the window's drawable size, or the off-screen picture's
// when headless; 1280 x 720 until set) and the sleep time-out, in seconds (NeverSleep keeps it
// on).
class Screen
{
public:
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
    static constexpr int DEFAULT_WIDTH = 1280;
    static constexpr int DEFAULT_HEIGHT = 720;
    static int sleepTimeout();
    static void SetSleepTimeout(int value);
    static int width();
    static int height();
    // Sizes below 1 pixel are raised to 1.
    static void SetResolution(int width, int height);
};
} // namespace hk::engine
