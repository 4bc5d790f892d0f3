#pragma once
// The engine log: every message of native code, scripts and the engine itself passes here.
// Receivers on the main-thread event see messages in order on the main thread; a message
// logged on another thread reaches them when the next frame flushes the queue. Receivers on
// the threaded event are called at once on the logging thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace hk::engine
{
class Object;

// Numbered as the engine's log types.
enum class LogType : int
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

using LogCallback = std::function<void(const std::string& condition, const std::string& stackTrace, LogType type)>;

class Debug
{
public:
    static void Log(std::string_view message, const Object* context = nullptr);
    static void LogWarning(std::string_view message, const Object* context = nullptr);
    static void LogError(std::string_view message, const Object* context = nullptr);
    static void LogAssertion(std::string_view message, const Object* context = nullptr);
    // An exception entry; `stackTrace` empty means the native stack at the call.
    static void LogException(std::string_view message, std::string_view stackTrace = {});
    // Any entry with an explicit stack trace (script errors bring their own traceback).
    static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

    // Registration returns a handle for removal.
    static int AddLogMessageReceived(LogCallback cb);
    static void RemoveLogMessageReceived(int handle);
    static int AddLogMessageReceivedThreaded(LogCallback cb);
    static void RemoveLogMessageReceivedThreaded(int handle);

    // Delivers messages queued by other threads; the runtime calls it once per frame.
    static void FlushPending();
    // Declares the calling thread the main thread (the runtime's thread).
    static void SetMainThread();
    static bool IsMainThread();

    // Echo of every entry on standard error (on by default, tests switch it off).
    static void SetConsoleEcho(bool on);
    static std::size_t ExceptionCount();
    static std::size_t ErrorCount();

    static std::string CaptureStackTrace(int skipFrames = 1);
};
} // namespace hk::engine
