/*
 * Passes messages to the engine log, subject to one switch per level, and copies what that log
 * reports back into a text file. Init picks the file name and installs OnLogCallBack; each entry
 * the hook then takes, including one logged directly through engine::Debug, is gathered in
 * s_logStr, written, flushed and cleared. The switches act before the engine log, so they do not
 * filter such direct entries. Shutdown removes the hook and resets the file state for another
 * Init.
 */
#include "app/GameLogger.h"

#include "engine/core/Application.h"
#include "engine/services/TimeService.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>

namespace hk
{
bool GameLogger::s_debugLogEnable = true;
bool GameLogger::s_warningLogEnable = true;
bool GameLogger::s_errorLogEnable = true;
std::string GameLogger::s_logStr;
std::string GameLogger::s_logFileSavePath;

namespace
{
// Zero means no hook is installed; Init tests it so that a repeated call does not add a second
// one.
int s_hookHandle = 0;
std::FILE* s_file = nullptr;
// The file is written from inside the hook; reporting a write failure logs again, which
// re-enters the hook. These keep that to one report and no recursion.
bool s_inHook = false;
bool s_failureReported = false;

void ReportFailureOnce(const std::string& what)
{
    if (s_failureReported)
        return;
    // Set before logging: if Init runs with the hook already installed, this warning enters
    // OnLogCallBack, whose own failed write would otherwise report again.
    s_failureReported = true;
    engine::Debug::LogWarning("GameLogger: cannot write the log file " + GameLogger::s_logFileSavePath + ": " + what +
                              "; the run goes on without it");
}

// Uses local time; 15:04:05 ends the text in "030405", just as 03:04:05 does.
std::string TimeText()
{
    std::time_t now = engine::TimeService::Clock::to_time_t(engine::TimeService::Get().Now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // "yyyyMMddhhmmss": the hour on the 12-hour clock, with no morning or afternoon marker.
    std::strftime(text, sizeof text, "%Y%m%d%I%M%S", &local);
    return text;
}
} // namespace

void GameLogger::Init()
{
    std::string folder = fmt::format("{0}/gamelog/", engine::Application::persistentDataPath());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    s_logFileSavePath = fmt::format("{0}/output_{1}.txt", folder, TimeText());
    if (ec)
        ReportFailureOnce(ec.message());
    if (s_hookHandle == 0)
        s_hookHandle = engine::Debug::AddLogMessageReceived(&GameLogger::OnLogCallBack);
}

void GameLogger::Shutdown()
{
    // The hook goes first, so that no later entry can reopen the file.
    if (s_hookHandle != 0)
        engine::Debug::RemoveLogMessageReceived(s_hookHandle);
    s_hookHandle = 0;
    if (s_file)
        std::fclose(s_file);
    s_file = nullptr;
    s_logStr.clear();
    s_logFileSavePath.clear();
    s_failureReported = false;
}

void GameLogger::Log(std::string_view message, const engine::Object* context)
{
    if (s_debugLogEnable)
        engine::Debug::Log(message, context);
}

void GameLogger::LogWarning(std::string_view message, const engine::Object* context)
{
    if (s_warningLogEnable)
        engine::Debug::LogWarning(message, context);
}

void GameLogger::LogError(std::string_view message, const engine::Object* context)
{
    if (s_errorLogEnable)
        engine::Debug::LogError(message, context);
}

// The colour text is ignored; this and the four named colours are plain Log calls, governed by
// s_debugLogEnable.
void GameLogger::LogWithColor(std::string_view message, std::string_view, const engine::Object* context)
{
    Log(message, context);
}

void GameLogger::LogRed(std::string_view message, const engine::Object* context)
{
    Log(message, context);
}
void GameLogger::LogGreen(std::string_view message, const engine::Object* context)
{
    Log(message, context);
}
void GameLogger::LogYellow(std::string_view message, const engine::Object* context)
{
    Log(message, context);
}
void GameLogger::LogCyan(std::string_view message, const engine::Object* context)
{
    Log(message, context);
}

// A failure is only logged; the caller gets the condition back and must act on it.
bool GameLogger::Assert(bool condition, std::string_view errorMsg)
{
    if (!condition)
        LogError(errorMsg);
    return condition;
}

std::string GameLogger::FormatText(std::string_view format, std::span<const FormatArg> args)
{
    try
    {
        return FormatComposite(format, args);
    }
    catch (const FormatError& e)
    {
        // A bad format still gives a printable text: "{1}" with one argument comes back as "{1}"
        // followed by the index error.
        return std::string(format) + " (format error: " + e.what() + ")";
    }
}

void GameLogger::OnLogCallBack(const std::string& condition, const std::string& stackTrace, engine::LogType type)
{
    if (s_inHook)
        return;
    s_inHook = true;
    s_logStr += condition;
    s_logStr += '\n';
    if (type == engine::LogType::Error || type == engine::LogType::Exception)
    {
        s_logStr += stackTrace;
        s_logStr += '\n';
    }
    if (!s_logStr.empty())
    {
        // Opened at the first entry, and tried again after a failure; append mode keeps what the
        // file already holds.
        if (!s_file)
            s_file = std::fopen(s_logFileSavePath.c_str(), "ab");
        bool ok = s_file && std::fwrite(s_logStr.data(), 1, s_logStr.size(), s_file) == s_logStr.size() &&
                  std::fflush(s_file) == 0;
        // A failed entry is dropped rather than kept: the buffer must not grow for the whole run.
        s_logStr.clear();
        if (!ok)
        {
            // Copied before fclose, which may change errno.
            std::string why = std::strerror(errno);
            if (s_file)
                std::fclose(s_file);
            s_file = nullptr;
            ReportFailureOnce(why);
        }
    }
    s_inHook = false;
}
} // namespace hk
