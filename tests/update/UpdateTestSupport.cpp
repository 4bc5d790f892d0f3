#include "UpdateTestSupport.h"

#include "app/Settings.h"
#include "engine/assets/ZipWriter.h"
#include "engine/core/Application.h"
#include "engine/services/Crypto.h"
#include "engine/services/HttpClient.h"
#include "update/VersionMgr.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <httplib.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/mount.h>

namespace hk::test
{
using namespace std::chrono_literals;

SmallDisk::SmallDisk(const std::filesystem::path& folder, std::size_t bytes) : m_folder(folder)
{
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes);
    m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!m_mounted)
        m_error = std::strerror(errno);
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

FaultServer::FaultServer() : m_server(std::make_unique<httplib::Server>())
{
    m_server->Get(".*",
                  [this](const httplib::Request& req, httplib::Response& res)
                  {
                      Resource resource;
                      Fault fault = Fault::None;
                      {
                          std::lock_guard lock(m_mutex);
                          m_requests.push_back({req.path, req.get_header_value("Range")});
                          auto it = m_resources.find(req.path);
                          if (it == m_resources.end())
                          {
                              res.status = 404;
                              return;
                          }
                          if (it->second.times > 0)
                          {
                              fault = it->second.fault;
                              --it->second.times;
                          }
                          resource = it->second;
                      }
                      auto bytes = std::make_shared<std::string>(std::move(resource.bytes));
                      switch (fault)
                      {
                      case Fault::None:
                          res.set_content(*bytes, "application/octet-stream");
                          break;
                      case Fault::IgnoreRange:
                      case Fault::TooLong:
                          if (fault == Fault::TooLong)
                              *bytes += *bytes;
                          res.status = 200;
                          res.set_chunked_content_provider("application/octet-stream",
                                                           [bytes](std::size_t offset, httplib::DataSink& sink)
                                                           {
                                                               if (offset == 0)
                                                                   sink.write(bytes->data(), bytes->size());
                                                               sink.done();
                                                               return true;
                                                           });
                          break;
                      case Fault::DropMidBody:
                          res.set_content_provider(bytes->size(), "application/octet-stream",
                                                   [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink)
                                                   {
                                                       if (offset > 0)
                                                           return false; // the connection closes
                                                       return sink.write(bytes->data(), bytes->size() / 2);
                                                   });
                          break;
                      case Fault::Status500:
                          res.status = 500;
                          break;
                      case Fault::Stall:
                          res.set_chunked_content_provider("application/octet-stream",
                                                           [this, bytes](std::size_t offset, httplib::DataSink& sink)
                                                           {
                                                               if (offset == 0)
                                                                   return sink.write(bytes->data(), bytes->size() / 2);
                                                               WaitForRelease();
                                                               return false;
                                                           });
                          break;
                      case Fault::StallHeaders:
                          WaitForRelease();
                          res.status = 503;
                          break;
                      case Fault::Redirect:
                          res.status = 302;
                          res.set_header("Location", *bytes);
                          res.set_content("moved", "text/plain");
                          break;
                      case Fault::WrongFile:
                          res.set_content(PatternBytes(bytes->size(), 99), "application/octet-stream");
                          break;
                      }
                  });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("no free loopback port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop before the accept loop runs would be lost, and the loop would never end.
    while (!m_server->is_running())
        std::this_thread::yield();
}

FaultServer::~FaultServer()
{
    // Stalled handlers must be let go first. The accept thread ends after the server's workers
    // have finished, so join would otherwise sit out the rest of a stall's 30 s.
    ReleaseStalls();
    m_server->stop();
    m_thread.join();
}

void FaultServer::Put(const std::string& path, std::string bytes)
{
    std::lock_guard lock(m_mutex);
    // Replaces the bytes and leaves an armed fault in place; an unknown path is created without
    // one.
    m_resources[path].bytes = std::move(bytes);
}

void FaultServer::SetFault(const std::string& path, Fault fault, int times)
{
    std::lock_guard lock(m_mutex);
    // Arming a fault for a path without bytes creates an empty resource, so that path no longer
    // answers 404. A count of 0 disarms whatever is left.
    m_resources[path].fault = fault;
    m_resources[path].times = times;
}

void FaultServer::Redirect(const std::string& path, const std::string& location)
{
    std::lock_guard lock(m_mutex);
    m_resources[path] = Resource{location, Fault::Redirect, std::numeric_limits<int>::max()};
}

std::string FaultServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<SeenRequest> FaultServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FaultServer::ReleaseStalls()
{
    std::lock_guard lock(m_mutex);
    // The flag is not reset, so stalls that begin after a release pass straight through.
    m_open = true;
    m_released.notify_all();
}

void FaultServer::WaitForRelease()
{
    std::unique_lock lock(m_mutex);
    // The predicate covers a release that came before the wait as well as spurious wake-ups. The
    // 30 s bound lets a worker go even if nobody releases it.
    m_released.wait_for(lock, 30s, [&] { return m_open; });
}

std::string PatternBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps by definition, so the same seed and size give the same bytes on
    // each platform with a 32-bit unsigned. The byte is taken from bits 16 to 23 because the low
    // bits of such a generator repeat after short cycles.
    unsigned x = seed * 2654435761u + 1;
    for (auto& b : bytes)
    {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 16);
    }
    return bytes;
}

std::string ZipBytes(const std::vector<std::pair<std::string, std::string>>& entries)
{
    TempDir dir;
    const std::string path = dir.str() + "/pack.zip";
    engine::ZipWriter writer(path);
    for (const auto& [name, content] : entries)
        writer.AddBytes(name, content);
    // Commit has to come before the file is read back. The bytes are copied into the result before
    // the temporary directory goes out of scope.
    writer.Commit();
    return ReadFile(path);
}

std::string Md5Of(const std::string& bytes)
{
    return engine::Crypto::Md5Hex(std::string_view(bytes));
}

PackInfo MakePack(const std::string& resVersion, const std::string& bytes, const std::string& url)
{
    // MD5 and size come from the bytes given here, so a test makes a mismatch by serving something
    // else at the url. The size must fit in 32 bits.
    return PackInfo{resVersion, Md5Of(bytes), static_cast<std::int32_t>(bytes.size()), url};
}

std::string ListEntry(const std::string& appVersion, const std::string& appUrl, const std::vector<PackInfo>& packs)
{
    nlohmann::json entry = {{"appVersion", appVersion}, {"appUrl", appUrl}, {"updateList", nlohmann::json::array()}};
    for (const auto& p : packs)
        entry["updateList"].push_back({{"resVersion", p.resVersion}, {"md5", p.md5}, {"size", p.size}, {"url", p.url}});
    return entry.dump();
}

std::string ListOf(const std::vector<std::string>& entries)
{
    std::string text = "[";
    // Entries are joined as raw text, so hand-written JSON can be mixed in; no entries give "[]".
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i ? "," : "") + entries[i];
    return text + "]";
}

void UpdateTest::SetUpTestSuite()
{
    // Test traffic stays on loopback, whatever proxy the environment names.
    ::setenv("no_proxy", "127.0.0.1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
}

void UpdateTest::SetUp()
{
    engine::TimeService::Install(m_clock);
    // The server is a member and already listens here, so its Url is valid for the settings. The
    // version and the settings must both be in place before MakeUpdater runs.
    WriteBuiltInVersion("1.0.0.0", "1.0.0.0");
    LoadSettings(m_server.Url("/"));
    m_timeouts.download.response = 5s;
    // This limit is measured on the manual clock: a test reaches it by advancing m_clock, not by
    // waiting.
    m_timeouts.download.stall = 15s;
}

void UpdateTest::TearDown()
{
    // The clock, the CA bundle and the settings belong to the process, not to the fixture, and
    // would leak into the next test.
    engine::TimeService::Install(nullptr);
    engine::HttpClient::SetExtraCaBundle("");
    Settings::Instance().Clear();
    engine::Debug::FlushPending();
}

void UpdateTest::WriteBuiltInVersion(const std::string& appVersion, const std::string& resVersion)
{
    // A fresh folder per version: the built-in resources are read once per path.
    static int generation = 0;
    // The counter is static, so it goes on across tests. The data directory stays the same for
    // each generation, and only the package path changes.
    const std::string package = m_dir.str() + "/package" + std::to_string(generation++);
    std::filesystem::create_directories(package + "/Resources");
    WriteFile(package + "/Resources/version.json",
              fmt::format(R"({{"app_version": "{}", "res_version": "{}"}})", appVersion, resVersion));
    // The paths have to point at the new package before Init, or the version manager would still
    // work from the previous one.
    engine::Application::SetPaths(package, package + "/StreamingAssets", DataDir());
    VersionMgr::instance().Init();
}

void UpdateTest::LoadSettings(const std::string& webUrl, const std::string& caBundle, const std::string& extraJson)
{
    nlohmann::json settings = nlohmann::json::parse(extraJson);
    settings["WebUrl"] = webUrl;
    if (!caBundle.empty())
        settings["UpdateCaBundle"] = caBundle;
    Settings::Instance().LoadText(settings.dump(), "settings.json");
}

std::unique_ptr<HotUpdater> UpdateTest::MakeUpdater()
{
    // The callbacks capture the fixture, so the updater must not outlive it. "weak" and "force"
    // leave m_finished false because the updater then waits for a choice by the user. Init comes
    // last and throws when the settings hold no acceptable address, so LoadSettings has to come
    // first.
    auto updater = std::make_unique<HotUpdater>();
    updater->SetTimeouts(m_timeouts);
    updater->actionWeakFullAppUpdate = [this] { m_events.push_back("weak"); };
    updater->actionForceFullAppUpdate = [this] { m_events.push_back("force"); };
    updater->actionNothongUpdate = [this]
    {
        m_events.push_back("nothing");
        m_finished = true;
    };
    updater->actionAllDownloadDone = [this]
    {
        m_events.push_back("done");
        m_finished = true;
    };
    updater->actionShowErrorTips = [this](int code)
    {
        m_events.push_back("error:" + std::to_string(code));
        m_errorCode = code;
        m_finished = true;
    };
    updater->actionUpdateTipsText = [this](const std::string& text) { m_events.push_back("tips:" + text); };
    updater->actionUpdateProgress = [this](float value) { m_progress.push_back(value); };
    updater->Init();
    return updater;
}

bool UpdateTest::PumpUntil(HotUpdater& updater, const std::function<bool()>& done)
{
    // The deadline uses the steady clock because the manual clock stands still unless a test
    // advances it.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        updater.Update();
        // Flushed on each turn so that `done` may look at captured log lines.
        engine::Debug::FlushPending();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool UpdateTest::WaitFor(const std::function<bool()>& condition)
{
    // Nothing is driven here, unlike in PumpUntil: a condition that depends on HotUpdater::Update
    // would run into the 20 s bound.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}
} // namespace hk::test
