#pragma once
// The one log of the native side. Every entry goes to the engine's log; once Init has run,
// everything that reaches the engine's log on the main thread (native code, scripts, the
// engine itself) is also appended to this run's file "gamelog/output_<time>.txt" of the
// writable data directory, errors and exceptions with their stack trace.

#include "app/CompositeFormat.h"
#include "engine/core/Log.h"

#include <array>
#include <fmt/core.h> // callers format their messages with it
#include <string>
#include <string_view>

namespace hk
{
class GameLogger
{
public:
    static bool s_debugLogEnable;
    static bool s_warningLogEnable;
    static bool s_errorLogEnable;
    static std::string s_logStr;
    static std::string s_logFileSavePath;

    static void Init();

    static void Log(std::string_view message, const engine::Object* context = nullptr);
    static void LogWarning(std::string_view message, const engine::Object* context = nullptr);
    static void LogError(std::string_view message, const engine::Object* context = nullptr);

    // Composite formats (app/CompositeFormat.h): "{0}", "{1,4}", "{0:N1}" ... name the
    // arguments by position; true is written "True".
    template <typename... Args> static void LogFormat(std::string_view format, const Args&... args)
    {
        if (s_debugLogEnable)
            Log(FormatText(format, std::array<FormatArg, sizeof...(Args)>{FormatArg(args)...}));
    }
    template <typename... Args>
    static void LogFormatWithColor(std::string_view format, std::string_view /*color*/, const Args&... args)
    {
        LogFormat(format, args...);
    }

    // The colour is accepted and not applied.
    static void LogWithColor(std::string_view message, std::string_view color, const engine::Object* context = nullptr);
    static void LogRed(std::string_view message, const engine::Object* context = nullptr);
    static void LogGreen(std::string_view message, const engine::Object* context = nullptr);
    static void LogYellow(std::string_view message, const engine::Object* context = nullptr);
    static void LogCyan(std::string_view message, const engine::Object* context = nullptr);
    template <typename T> static const T& FmtColor(std::string_view /*color*/, const T& obj) { return obj; }

    static bool Assert(bool condition, std::string_view errorMsg);

    // The engine log hook; public so that the hook can be exercised directly.
    static void OnLogCallBack(const std::string& condition, const std::string& stackTrace, engine::LogType type);

    // A malformed format is logged as its own text with the reason, never thrown.
    static std::string FormatText(std::string_view format, std::span<const FormatArg> args);
    // Ends the file hook (tests; the process otherwise keeps it to the end).
    static void Shutdown();
};
} // namespace hk
