#pragma once
// Application settings: fixed values, deployment settings and the mutable values scripts use.

#include <string>

namespace hk
{
class Settings;

class AppConst
{
public:
    static constexpr bool DebugMode = false;
    static constexpr bool ExampleMode = false;
    static constexpr int TimerInterval = 1;
    static constexpr int GameFrameRate = 60;
    static inline const std::string AppName = "Hearthkit";
    static inline const std::string LuaTempDir = "Lua/";
    static inline const std::string AppPrefix = "Hearthkit_";
    // Deployment settings, set from the settings service at start.
    static inline std::string ExtName;
    static inline std::string WebUrl;

    static inline std::string UserId;
    static inline int SocketPort = 0;
    static inline std::string SocketAddress;
    static inline bool UseFileList = true;
    static inline std::string LuaFileListName = "LuaFileList.lua";
    static inline std::string LuaSecretKey;

    // The application data directory followed by "/Hearthkit".
    static std::string FrameworkRoot();

    // Takes the deployment values and the start values of the mutable fields.
    static void LoadSettings(const Settings& settings);
};
} // namespace hk
