#pragma once
// Shared by the hot-update tests: a loopback HTTP server with a fault script, a fixture with a
// fresh package and data directory under a manual clock, and small pack builders.

#include "engine/services/ManualTimeService.h"
#include "support/TestSupport.h"
#include "update/HotUpdater.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib
{
class Server;
}

namespace hk::test
{
// What the fault server does to the next answers for one path.
enum class Fault
{
    None,         // the file, with byte ranges honoured (206)
    IgnoreRange,  // always 200 and the whole file
    DropMidBody,  // half the body, then the connection is closed
    Status500,    // an error status
    Stall,        // half the body, then nothing until the server ends
    StallHeaders, // no answer at all until the server ends
    WrongFile,    // other bytes of the same length
    TooLong,      // the file and as many bytes again
    Redirect,     // 302 to the address the path holds (see FaultServer::Redirect)
};

struct SeenRequest
{
    std::string path;
    std::string range; // the Range header, empty when none
};

// A real HTTP server on a free 127.0.0.1 port. Each path serves its bytes; a fault applies to
// the next `times` answers of that path, after which the path behaves normally again.
class FaultServer
{
public:
    FaultServer();
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    void Put(const std::string& path, std::string bytes);
    void SetFault(const std::string& path, Fault fault, int times = 1);
    // The path answers 302 with `location` (absolute or relative) from now on.
    void Redirect(const std::string& path, const std::string& location);
    std::string Url(const std::string& path) const;
    std::vector<SeenRequest> Requests() const;
    // Ends the stalls early.
    void ReleaseStalls();

private:
    struct Resource
    {
        std::string bytes;
        Fault fault = Fault::None;
        int times = 0;
    };
    void WaitForRelease();

    std::unique_ptr<httplib::Server> m_server;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
    std::map<std::string, Resource> m_resources;
    std::vector<SeenRequest> m_requests;
    int m_port = 0;
    std::thread m_thread;
};

// Deterministic bytes of a given length.
std::string PatternBytes(std::size_t size, unsigned seed = 1);
// A zip archive of the given entries (stored name, content), as bytes.
std::string ZipBytes(const std::vector<std::pair<std::string, std::string>>& entries);
std::string Md5Of(const std::string& bytes);
PackInfo MakePack(const std::string& resVersion, const std::string& bytes, const std::string& url);
// One application entry of an update list, as JSON text.
std::string ListEntry(const std::string& appVersion, const std::string& appUrl, const std::vector<PackInfo>& packs);
std::string ListOf(const std::vector<std::string>& entries);

// A tmpfs of a given size on a folder, for as long as the object lives (mounting needs the
// right to; the cases that need one skip without it).
class SmallDisk
{
public:
    SmallDisk(const std::filesystem::path& folder, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::string m_error;
};

#define REQUIRE_SMALL_DISK(disk)                                                                                       \
    if (!(disk).mounted())                                                                                             \
    GTEST_SKIP() << "cannot mount a tmpfs here (" << (disk).error() << "); this case needs one"

// A package with the built-in version 1.0.0.0/1.0.0.0 (unless told otherwise), a writable data
// directory, the manual clock, settings whose WebUrl is the fault server's root, and the
// version manager initialised.
class UpdateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    void WriteBuiltInVersion(const std::string& appVersion, const std::string& resVersion);
    // `extraJson`: further settings, as one JSON object.
    void LoadSettings(const std::string& webUrl, const std::string& caBundle = "", const std::string& extraJson = "{}");
    std::string DataDir() const { return m_dir.str() + "/data"; }
    std::string UpdateDir() const { return DataDir() + "/update"; }

    // An updater with the fixture's time-outs and callbacks that record what they saw.
    std::unique_ptr<HotUpdater> MakeUpdater();
    // Calls Update until `done` holds or 20 s have passed on the wall clock (a failing test
    // ends instead of hanging); false on the time-out.
    bool PumpUntil(HotUpdater& updater, const std::function<bool()>& done);

    // Waits (bounded, on the wall clock) for a condition that a worker thread makes true.
    static bool WaitFor(const std::function<bool()>& condition);

    TempDir m_dir;
    FaultServer m_server;
    std::shared_ptr<engine::ManualTimeService> m_clock = std::make_shared<engine::ManualTimeService>();
    UpdateTimeouts m_timeouts;
    LogCapture m_log;

    // What the recording callbacks saw, in order: "weak", "force", "nothing", "done",
    // "error:N", "tips:TEXT", and progress values apart.
    std::vector<std::string> m_events;
    std::vector<float> m_progress;
    int m_errorCode = 0;
    bool m_finished = false; // nothing, done, or an error
};
} // namespace hk::test
