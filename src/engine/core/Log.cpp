/*
 * Turns log calls into entries, counts errors and exceptions, echoes entries to stderr and hands
 * them to two sets of receivers. Threaded receivers run at once on the thread that logs. Main
 * receivers run at once only for entries logged on the main thread; entries from other threads
 * wait in a queue until FlushPending, so they can arrive after later main-thread entries. One
 * mutex guards the lists, the queue and the main thread id, and is released before receivers are
 * called.
 */
#include "engine/core/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <deque>
#include <execinfo.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hk::engine
{
namespace
{
struct Entry
{
    std::string condition;
    std::string stackTrace;
    LogType type;
};

// Never changed once published in LogState: adding or removing builds a new list, so a delivery
// under way keeps walking its own.
struct Receivers
{
    std::vector<std::pair<int, LogCallback>> list;
};

struct LogState
{
    std::mutex mutex;
    // Receiver lists are copied on write so that delivery runs without the lock and a
    // receiver may add or remove receivers.
    std::shared_ptr<const Receivers> mainReceivers = std::make_shared<Receivers>();
    std::shared_ptr<const Receivers> threadedReceivers = std::make_shared<Receivers>();
    // Entries logged off the main thread, oldest first.
    std::deque<Entry> pending;
    int nextHandle = 1;
    // Set by the runtime at start (SetMainThread); until then the process's first thread.
    std::thread::id mainThread;
    // Atomic because Write touches these three without taking the mutex.
    std::atomic<bool> echo{true};
    std::atomic<std::size_t> exceptions{0};
    std::atomic<std::size_t> errors{0};
};

LogState& State()
{
    static LogState* state = new LogState; // never destroyed: threads may log during exit
    return *state;
}

// With the state's lock held. Not whichever thread logs first: a worker may well be first.
bool OnMainThread(const LogState& s)
{
    if (s.mainThread != std::thread::id())
        return std::this_thread::get_id() == s.mainThread;
    // On Linux the first thread's id equals the process id.
    return ::gettid() == ::getpid();
}

const char* TypeName(LogType type)
{
    switch (type)
    {
    case LogType::Error:
        return "Error";
    case LogType::Assert:
        return "Assert";
    case LogType::Warning:
        return "Warning";
    case LogType::Log:
        return "Log";
    case LogType::Exception:
        return "Exception";
    }
    // Reached only by a value outside the enumeration.
    return "Log";
}

void Deliver(const std::shared_ptr<const Receivers>& receivers, const Entry& e)
{
    for (const auto& [handle, cb] : receivers->list)
        cb(e.condition, e.stackTrace, e.type);
}

// The slot is a reference to one of the two lists in the state, and it is read and replaced under
// the lock. Both lists draw handles from one counter, so a handle from one never matches an entry
// in the other.
int AddReceiver(std::shared_ptr<const Receivers>& slot, LogCallback cb)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto copy = std::make_shared<Receivers>(*slot);
    int handle = s.nextHandle++;
    copy->list.emplace_back(handle, std::move(cb));
    slot = std::move(copy);
    return handle;
}

void RemoveReceiver(std::shared_ptr<const Receivers>& slot, int handle)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto copy = std::make_shared<Receivers>(*slot);
    // An unknown handle removes nothing and leaves an equal list.
    std::erase_if(copy->list, [handle](const auto& r) { return r.first == handle; });
    slot = std::move(copy);
}
} // namespace

void Debug::Log(std::string_view message, const Object*)
{
    Write(LogType::Log, message);
}

void Debug::LogWarning(std::string_view message, const Object*)
{
    Write(LogType::Warning, message);
}

void Debug::LogError(std::string_view message, const Object*)
{
    Write(LogType::Error, message);
}

void Debug::LogAssertion(std::string_view message, const Object*)
{
    Write(LogType::Assert, message);
}

void Debug::LogException(std::string_view message, std::string_view stackTrace)
{
    Write(LogType::Exception, message, stackTrace);
}

void Debug::Write(LogType type, std::string_view message, std::string_view stackTrace)
{
    auto& s = State();
    // Owns its text, because a queued entry outlives the views passed in.
    Entry e{std::string(message), std::string(stackTrace), type};
    // Only entries that report a fault carry the native stack; plain entries stay cheap.
    if (e.stackTrace.empty() && (type == LogType::Error || type == LogType::Exception || type == LogType::Assert))
        e.stackTrace = CaptureStackTrace(2);
    // Assertions, like warnings and plain entries, raise neither counter.
    if (type == LogType::Exception)
        ++s.exceptions;
    else if (type == LogType::Error)
        ++s.errors;
    if (s.echo.load(std::memory_order_relaxed))
        std::fprintf(stderr, "[%s] %s\n", TypeName(type), e.condition.c_str());

    std::shared_ptr<const Receivers> threaded;
    std::shared_ptr<const Receivers> main;
    bool onMain = false;
    {
        // The thread check, the list snapshots and the queueing share one lock. Delivery waits
        // until it is released, since the mutex is not recursive and a receiver that logs or
        // registers would lock it again.
        std::lock_guard lock(s.mutex);
        threaded = s.threadedReceivers;
        onMain = OnMainThread(s);
        if (onMain)
            main = s.mainReceivers;
        else
            s.pending.push_back(e);
    }
    Deliver(threaded, e);
    if (onMain)
        Deliver(main, e);
}

int Debug::AddLogMessageReceived(LogCallback cb)
{
    return AddReceiver(State().mainReceivers, std::move(cb));
}

void Debug::RemoveLogMessageReceived(int handle)
{
    RemoveReceiver(State().mainReceivers, handle);
}

int Debug::AddLogMessageReceivedThreaded(LogCallback cb)
{
    return AddReceiver(State().threadedReceivers, std::move(cb));
}

void Debug::RemoveLogMessageReceivedThreaded(int handle)
{
    RemoveReceiver(State().threadedReceivers, handle);
}

void Debug::FlushPending()
{
    auto& s = State();
    std::deque<Entry> batch;
    std::shared_ptr<const Receivers> main;
    {
        std::lock_guard lock(s.mutex);
        // Takes the whole queue in one step; entries queued during delivery wait for the next
        // flush.
        batch.swap(s.pending);
        main = s.mainReceivers;
    }
    // Receivers run on the calling thread, so this has to be called on the main thread. They are
    // the ones registered now, not those present when the entry was logged.
    for (const auto& e : batch)
        Deliver(main, e);
}

void Debug::SetMainThread()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.mainThread = std::this_thread::get_id();
}

bool Debug::IsMainThread()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return OnMainThread(s);
}

void Debug::SetConsoleEcho(bool on)
{
    State().echo = on;
}

std::size_t Debug::ExceptionCount()
{
    return State().exceptions;
}

std::size_t Debug::ErrorCount()
{
    return State().errors;
}

// Lists at most 48 frames, innermost first, one per line. Frame 0 is normally this function, so
// the 2 passed by Write drops this function and Write itself.
std::string Debug::CaptureStackTrace(int skipFrames)
{
    void* frames[48];
    int n = backtrace(frames, 48);
    char** symbols = backtrace_symbols(frames, n);
    std::string out;
    // If the symbols cannot be allocated the loop does not run and the result is empty.
    for (int i = skipFrames; i < n && symbols; ++i)
    {
        // "binary(mangled+0x1f) [0x...]": demangle the part between '(' and '+'.
        std::string line = symbols[i];
        auto open = line.find('(');
        auto plus = line.find('+', open == std::string::npos ? 0 : open);
        // For "app(_Z3foov+0x1f)" open is 3 and plus is 11, so seven characters from index 4 are
        // taken and the line becomes "foo()". For "app(+0x1f)" plus is 4, there is no name
        // between, and the line stays as it is.
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1)
        {
            std::string mangled = line.substr(open + 1, plus - open - 1);
            int status = 0;
            char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
            // A name that is not a mangled C++ one, such as a C function's, fails here and keeps
            // its raw line.
            if (status == 0 && demangled)
                line = demangled;
            std::free(demangled);
        }
        out += line;
        out += '\n';
    }
    // The array and its strings are one allocation, so one free releases them all.
    std::free(static_cast<void*>(symbols));
    return out;
}
} // namespace hk::engine
