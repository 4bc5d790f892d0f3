/*
 * Builds update packs, serves a folder of them on the loopback address, and runs the game's
 * updater without its window. MakeUpdate compares two resource trees, zips the files that differ
 * under the archive's MD5, and then enters that pack in the update list, signed when a key is
 * given. ServeUpdate shares a folder over HTTP until a stop signal arrives. RunUpdate drives
 * HotUpdater frame by frame while an UpdateReport turns its callbacks into lines and an outcome.
 * Both long-running commands watch the same stop flag, and failures end in one error line and
 * status 1.
 */
#include "cli/UpdateTools.h"

#include "app/AppConst.h"
#include "app/GameLogger.h"
#include "app/Settings.h"
#include "cli/PackagePaths.h"
#include "engine/assets/ZipWriter.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/services/Crypto.h"
#include "engine/services/Signature.h"
#include "res/AssetBundleMgr.h"
#include "update/HotUpdater.h"
#include "update/UpdateList.h"
#include "update/VersionMgr.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <httplib.h>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hk::cli
{
namespace fs = std::filesystem;
using nlohmann::json;

namespace
{
// Counts restarts after the first attempt, so an updater that keeps failing is started four times
// in all.
constexpr int MAX_RETRIES = 3;
constexpr auto RETRY_PAUSE = std::chrono::milliseconds(500);
// Inputs from this size show their progress.
constexpr std::uintmax_t PROGRESS_FROM_BYTES = 64u << 20;
// Reaching either limit is enough: 500 tiny files show progress, and so does a single file of 64
// MiB.
constexpr std::size_t PROGRESS_FROM_FILES = 500;

// A signal handler may write only a narrow set of types; volatile sig_atomic_t is the one meant
// for this.
volatile std::sig_atomic_t s_stop = 0;

// Stores the flag and nothing more, because printing, locking or stopping a server is not allowed
// inside a signal handler. The loops that poll the flag do the real work.
void OnStopSignal(int)
{
    s_stop = 1;
}

void CatchStopSignals()
{
    // Cleared before the handlers go in; the other way round, a signal arriving between the two
    // steps would be wiped out.
    s_stop = 0;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

// Returns the exit status itself, so a command can report and leave in one statement.
int Fail(const char* command, const std::string& message)
{
    fmt::print(stderr, "hearthkit {}: {}\n", command, message);
    return 1;
}

// Carries a finished message for the user. It does not derive from std::exception, so the commands
// need a catch clause of its own beside the one for library errors.
struct ToolError
{
    std::string message;
};

// Reads in binary mode, so the text comes back byte for byte; a file that cannot be opened throws.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in)
        throw ToolError{"cannot read " + path.string()};
    return text.str();
}

// The new text is written beside the file and renamed over it.
void ReplaceText(const fs::path& path, const std::string& text)
{
    const fs::path temp = path.string() + ".tmp";
    {
        // The inner block closes the stream before the rename. The explicit flush matters as well:
        // a full disk may show only when the buffered bytes are written out, and the old file must
        // not be replaced by a cut-off one.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush())
            throw ToolError{"cannot write " + temp.string()};
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec)
        throw ToolError{"cannot replace " + path.string() + ": " + ec.message()};
}

// Accepts either a whole package or a bare resource folder. The packaged path is tried first,
// since a package root is a folder too and would otherwise be taken as the resources themselves.
fs::path ResFolder(const std::string& dir)
{
    const fs::path packaged = fs::path(dir) / "StreamingAssets" / "res";
    if (fs::is_directory(packaged))
        return packaged;
    if (fs::is_directory(dir))
        return dir;
    throw ToolError{dir + ": no such folder"};
}

// The name an updated file must have in the update folder for the loader to take it.
std::string StoredName(const std::string& relative)
{
    // The whole relative path is compared, so only a lua.bundle at the top of the tree is renamed;
    // one in a subfolder keeps its name.
    return relative == "lua.bundle" ? "lua_update.bundle" : relative;
}

// An update ships built archives; a folder without any is a source folder given by mistake.
void RequireArchives(const fs::path& res)
{
    // Stops at the first archive found, at any depth.
    for (const auto& entry : fs::recursive_directory_iterator(res))
        if (entry.is_regular_file() && entry.path().extension() == ".bundle")
            return;
    throw ToolError{res.string() + " holds no archives (*.bundle): give built packages, not their sources"};
}

// Compares sizes first, so contents are hashed only when the sizes agree. A file missing on the
// old side counts as different, which is how new files get into the pack.
bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (!fs::is_regular_file(b, ec) || fs::file_size(a, ec) != fs::file_size(b, ec))
        return false;
    return engine::Crypto::Md5File(a) == engine::Crypto::Md5File(b);
}

// Pairs the name inside the pack with the file on disk, as the two can differ.
struct Changed
{
    std::string storedName;
    fs::path source;
};

// Walks the new tree only, so a file that was deleted since the old build is not reported. The
// total size of the changed files goes out through bytes.
std::vector<Changed> ChangedFiles(const fs::path& oldRes, const fs::path& newRes, std::uintmax_t& bytes)
{
    std::vector<Changed> changed;
    bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(newRes))
    {
        if (!entry.is_regular_file())
            continue;
        // Forward slashes on every platform, as this text becomes the entry name in the zip. The
        // old file is looked up under this name, before StoredName changes it.
        const std::string relative = fs::relative(entry.path(), newRes).generic_string();
        if (SameFile(entry.path(), oldRes / relative))
            continue;
        changed.push_back({StoredName(relative), entry.path()});
        bytes += entry.file_size();
    }
    // Directory iteration has no fixed order; sorting gives the pack the same entry order for the
    // same set of files.
    std::sort(changed.begin(), changed.end(),
              [](const Changed& a, const Changed& b) { return a.storedName < b.storedName; });
    return changed;
}

// Adds the pack to the list's entry for the application version, creating either as needed.
std::string ExtendList(const fs::path& listPath, const MakeUpdateOptions& o, const PackInfo& pack)
{
    // A missing list file simply starts as an empty array.
    json list = json::array();
    if (fs::exists(listPath))
    {
        // The list is checked by the updater's own parser before it is edited, so the entries
        // below can be read without further checks and a damaged list is left as it was.
        const std::string text = ReadText(listPath);
        std::string error;
        if (!ParseUpdateList(text, error))
            throw ToolError{listPath.string() + " is not a valid update list (" + error + "); it was not changed"};
        list = json::parse(text);
    }
    json* entry = nullptr;
    for (auto& e : list)
        if (VersionMgr::CompareVersion(e["appVersion"].get<std::string>(), o.appVersion) == 0)
            entry = &e;
    if (!entry)
    {
        list.push_back({{"appVersion", o.appVersion}, {"appUrl", ""}, {"updateList", json::array()}});
        // This pointer goes into the array's storage, so nothing may be added to the list from
        // here on while it is in use.
        entry = &list.back();
    }
    // An empty option leaves the address already in the list alone.
    if (!o.appUrl.empty())
        (*entry)["appUrl"] = o.appUrl;
    json& packs = (*entry)["updateList"];
    if (!packs.is_array())
        packs = json::array();
    json kept = json::array();
    for (auto& p : packs)
        if (VersionMgr::CompareVersion(p["resVersion"].get<std::string>(), pack.resVersion) != 0)
            kept.push_back(p);
    kept.push_back({{"resVersion", pack.resVersion}, {"md5", pack.md5}, {"size", pack.size}, {"url", pack.url}});
    packs = std::move(kept);
    return list.dump(2) + "\n";
}

// Progress on standard error in steps of ten per cent.
std::function<void(double)> PercentSteps(const char* command)
{
    // The last step lives behind a shared pointer because std::function may be copied, and every
    // copy must see the same value. Starting at -1 lets 0% be printed.
    auto shown = std::make_shared<int>(-1);
    return [command, shown](double done)
    {
        // Truncates to tenths: 0.37 gives step 3 and prints 30%, then 0.39 prints nothing.
        const int step = static_cast<int>(done * 10.0);
        if (step == *shown)
            return;
        *shown = step;
        fmt::print(stderr, "{}: {}%\n", command, step * 10);
    };
}
} // namespace

// Checks the options and inputs first, then writes in the order pack, list, signature, so the list
// never names a pack that is not yet in the folder.
int MakeUpdate(const MakeUpdateOptions& o)
{
    try
    {
        if (!IsVersionText(o.resVersion) || !IsVersionText(o.appVersion))
            throw ToolError{"--res-version and --app-version must be versions like 1.0.0.1"};
        // The pack's name is appended directly to this base, so it has to end in a slash.
        const std::string urlBase = o.urlBase.ends_with("/") ? o.urlBase : o.urlBase + "/";
        if (!IsSecureOrLoopbackUrl(urlBase))
            throw ToolError{"--url-base must be https (http only to a loopback address): " + o.urlBase};
        if (!o.appUrl.empty() && !IsSecureOrLoopbackUrl(o.appUrl))
            throw ToolError{"--app-url must be https (http only to a loopback address): " + o.appUrl};
        // The key is read first: a bad key changes nothing in OUT.
        const std::string signKey = o.signKey.empty() ? std::string() : ReadText(o.signKey);
        // Signing an empty message is a trial of the key before any work is done.
        if (!signKey.empty() && !engine::Signature::SignEd25519(signKey, {}))
            throw ToolError{"--sign-key " + o.signKey + " holds no Ed25519 private key in PEM"};
        const fs::path oldRes = ResFolder(o.oldDir);
        const fs::path newRes = ResFolder(o.newDir);
        RequireArchives(newRes);
        std::uintmax_t bytes = 0;
        const std::vector<Changed> changed = ChangedFiles(oldRes, newRes, bytes);
        if (changed.empty())
            throw ToolError{"no file differs between " + oldRes.string() + " and " + newRes.string()};

        fs::create_directories(o.outDir);
        // The final name is the archive's own MD5, known only once it is written. The temporary
        // file sits in the same folder so that the rename stays within one file system.
        const fs::path temp = fs::path(o.outDir) / ".make-update.zip";
        engine::ZipWriter writer(temp.string());
        for (const Changed& c : changed)
            writer.AddFile(c.storedName, c.source.string());
        const bool large = bytes >= PROGRESS_FROM_BYTES || changed.size() >= PROGRESS_FROM_FILES;
        // An empty function means no progress lines for a small pack.
        writer.Commit(large ? PercentSteps("make-update") : nullptr);

        const std::uintmax_t size = fs::file_size(temp);
        // The list stores the size as a signed 32-bit number; 2147483647 bytes still pass, and the
        // cast below relies on this check.
        if (size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()))
            throw ToolError{"the pack would be " + std::to_string(size) + " bytes; a pack holds at most 2 GB"};
        const std::string md5 = engine::Crypto::Md5FileHex(temp).value_or("");
        if (md5.empty())
            throw ToolError{"cannot read " + temp.string()};
        const fs::path packPath = fs::path(o.outDir) / md5;
        fs::rename(temp, packPath);
        const PackInfo pack{o.resVersion, md5, static_cast<std::int32_t>(size), urlBase + md5};
        const fs::path listPath = fs::path(o.outDir) / HotUpdater::UPDATE_LIST_NAME;
        const fs::path signaturePath = fs::path(o.outDir) / HotUpdater::SIGNATURE_NAME;
        const std::string listText = ExtendList(listPath, o, pack);
        if (signKey.empty())
        {
            // A signature of the earlier list would only make signed clients refuse this one.
            fs::remove(signaturePath);
            ReplaceText(listPath, listText);
        }
        else
        {
            // Signs the very bytes that are written to the list file. Formatting the JSON again
            // after this point would break the signature.
            const auto signature = engine::Signature::SignEd25519(
                signKey, {reinterpret_cast<const std::uint8_t*>(listText.data()), listText.size()});
            if (!signature)
                throw ToolError{"cannot sign the list with " + o.signKey};
            // The list goes first: a signature never stands beside a list it does not match for long.
            ReplaceText(listPath, listText);
            ReplaceText(signaturePath, std::string(signature->begin(), signature->end()));
        }
        fmt::print("pack {} ({} files, {} bytes): resources {} for application {}, {}\n", packPath.string(),
                   changed.size(), size, o.resVersion, o.appVersion, pack.url);
        return 0;
    }
    catch (const ToolError& e)
    {
        return Fail("make-update", e.message);
    }
    catch (const std::exception& e)
    {
        return Fail("make-update", e.what());
    }
}

// Binds to the loopback address only, and blocks until a stop signal or until the server ends by
// itself.
int ServeUpdate(const std::string& dir, int port)
{
    if (!fs::is_directory(dir))
        return Fail("serve-update", dir + ": no such folder");
    httplib::Server server;
    if (!server.set_mount_point("/", dir))
        return Fail("serve-update", "cannot serve " + dir);
    // SO_REUSEADDR alone: a quick restart may take the port again, a second server may not
    // (the library's default adds SO_REUSEPORT, under which both would listen).
    server.set_socket_options(
        [](socket_t sock)
        {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
    server.set_logger([](const httplib::Request& req, const httplib::Response& res)
                      { fmt::print(stderr, "serve-update: {} {} {}\n", req.method, req.path, res.status); });
    // Port 0 lets the system choose a free port, which is then returned; for a fixed port the
    // result is folded into the same form, with -1 for failure.
    const int bound =
        port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0)
        return Fail("serve-update", "cannot listen on 127.0.0.1:" + std::to_string(port));
    std::printf("listening on 127.0.0.1:%d\n", bound);
    // Standard output is buffered when it goes to a pipe; without the flush, a script waiting for
    // the port would not see it while the server runs.
    std::fflush(stdout);
    CatchStopSignals();
    // The main thread is blocked in listen_after_bind and the handler may only set a flag, so this
    // thread polls the flag every 50 ms and stops the server.
    std::thread stopper(
        [&server]
        {
            while (!s_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            server.stop();
        });
    server.listen_after_bind();
    // Listening can also end without a signal. The flag is then still 0, and the join would wait
    // for ever if it were not set here.
    s_stop = 1;
    stopper.join();
    return 0;
}

namespace
{

// The tool's own English for the update panel's error dialog (the panel keeps its texts).
std::string ErrorText(int code)
{
    switch (code)
    {
    case 2:
        return "cannot connect to the update server";
    case 4:
        return "the download failed; check the network";
    default:
        return "the request to the update server failed";
    }
}

// The update panel's status texts as the tool's English lines; any other text as it stands.
std::string StatusLine(const std::string& text)
{
    static const std::pair<const char*, const char*> LINES[] = {
        {"正在下载更新包，请稍等...", "downloading the update packs"},
        {"正在校验文件，请稍等...", "checking the downloaded packs"},
        {"正在解压文件，请稍等...", "installing the packs"},
    };
    // Needs an exact match, so a panel text whose wording changes is printed untranslated.
    for (const auto& [panel, line] : LINES)
        if (text == panel)
            return line;
    return text;
}

// The updater's callbacks as lines on standard output, and a download bar on a terminal.
class UpdateReport
{
public:
    // Running means that no final callback has come yet; each other value ends RunUpdate's loop,
    // except that an Error is retried first.
    enum class Outcome
    {
        Running,
        Current,
        AppUpdateRequired,
        Error,
    };

    // Must be built before the updater starts, or early callbacks are lost. The callbacks hold a
    // pointer to this object, so the updater must not fire them once the report is gone. The
    // terminal test looks at standard error because the bar is drawn there.
    explicit UpdateReport(HotUpdater& updater) : m_terminal(::isatty(STDERR_FILENO) == 1)
    {
        updater.actionUpdateTipsText = [this](const std::string& text) { Line(StatusLine(text)); };
        updater.actionUpdateProgress = [this](float value) { Progress(value); };
        // Having nothing to update and having installed everything end the same way: the resources
        // are current.
        updater.actionNothongUpdate = [this] { m_outcome = Outcome::Current; };
        updater.actionAllDownloadDone = [this] { m_outcome = Outcome::Current; };
        updater.actionForceFullAppUpdate = [this, &updater]
        {
            m_appUrl = updater.m_fullAppUpdateUrl;
            m_outcome = Outcome::AppUpdateRequired;
        };
        updater.actionWeakFullAppUpdate = [this, &updater]
        {
            Line("an optional application update is available: " + updater.m_fullAppUpdateUrl + " (postponed)");
            // Only a flag is set here; RunUpdate answers the updater from its loop, after this
            // callback has returned.
            m_postpone = true;
        };
        updater.actionShowErrorTips = [this](int code)
        {
            m_errorCode = code;
            m_outcome = Outcome::Error;
        };
        // Keeps the latest error from the log to explain the bare code of actionShowErrorTips. Log
        // messages may come from other threads, hence the mutex.
        m_logHandle = engine::Debug::AddLogMessageReceivedThreaded(
            [this](const std::string& message, const std::string&, engine::LogType type)
            {
                if (type == engine::LogType::Error || type == engine::LogType::Exception)
                {
                    std::lock_guard lock(m_mutex);
                    m_lastError = message;
                }
            });
    }
    ~UpdateReport() { engine::Debug::RemoveLogMessageReceivedThreaded(m_logHandle); }
    // A copy would leave the callbacks pointing at the first object and remove the log handler
    // twice.
    UpdateReport(const UpdateReport&) = delete;
    UpdateReport& operator=(const UpdateReport&) = delete;

    void Line(const std::string& text)
    {
        EndBar();
        fmt::print("{}\n", text);
        std::fflush(stdout);
    }
    // Moves off the bar's line before other text is printed. Resetting the step makes the next
    // stage report its progress from the start again.
    void EndBar()
    {
        if (m_barShown)
            fmt::print(stderr, "\n");
        m_barShown = false;
        m_shownStep = -1;
    }
    std::string LastError()
    {
        std::lock_guard lock(m_mutex);
        return m_lastError;
    }

    Outcome m_outcome = Outcome::Running;
    bool m_postpone = false;
    int m_errorCode = 0;
    std::string m_appUrl;

private:
    // Expects a value from 0 to 1. For 0.456 the terminal bar has 45 * 30 / 100 = 13 marks and 17
    // spaces; elsewhere the step is 4 and one line says 40%.
    void Progress(float value)
    {
        const int percent = static_cast<int>(value * 100.0f);
        if (m_terminal)
        {
            const int filled = percent * 30 / 100;
            fmt::print(stderr, "\r[{}{}] {:6.2f}%", std::string(static_cast<std::size_t>(filled), '#'),
                       std::string(static_cast<std::size_t>(30 - filled), ' '), value * 100.0f);
            m_barShown = true;
        }
        else if (percent / 10 != m_shownStep)
        {
            m_shownStep = percent / 10;
            fmt::print(stderr, "progress: {}%\n", m_shownStep * 10);
        }
    }

    bool m_terminal;
    bool m_barShown = false;
    int m_shownStep = -1;
    int m_logHandle = 0;
    std::mutex m_mutex;
    std::string m_lastError;
};
} // namespace

// Returns 0 when the resources are current, 2 when a full application update is required, and 1
// for an error, a stop signal or a timeout.
int RunUpdate(const UpdateRunOptions& o)
{
    using Clock = std::chrono::steady_clock;
    // A timeout of zero or less means no limit. The steady clock keeps the deadline right when the
    // system time is changed.
    const auto deadline =
        o.timeout > 0
            ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.timeout))
            : Clock::time_point::max();
    try
    {
        const fs::path package = fs::absolute(o.package).lexically_normal();
        if (!fs::is_directory(package))
            throw ToolError{package.string() + ": not a game package folder"};
        const fs::path dataDir =
            fs::absolute(o.dataDir.empty() ? DefaultDataDir(package) : fs::path(o.dataDir)).lexically_normal();
        fs::create_directories(dataDir);
        engine::Debug::SetConsoleEcho(false);
        // The order matters here: AppConst takes its values from the settings loaded just before
        // it.
        engine::Application::SetPaths(package.string(), (package / "StreamingAssets").string(), dataDir.string());
        Settings::Instance().Load(package / "settings.json");
        AppConst::LoadSettings(Settings::Instance());
        GameLogger::Init();
        VersionMgr::instance().Init();
        AssetBundleMgr::instance().PreloadAssetBundles();

        HotUpdater updater;
        UpdateReport report(updater);
        report.Line("app: " + VersionMgr::instance().appVersion + " res: " + VersionMgr::instance().resVersion);
        CatchStopSignals();
        updater.Init();
        updater.Start();
        int retries = 0;
        for (;;)
        {
            if (report.m_postpone)
            {
                report.m_postpone = false;
                // The flag is cleared before the call, so a new request raised during DoNextTime
                // is not lost.
                updater.DoNextTime();
            }
            // Retries are counted over the whole run and not reset by progress. Once they are used
            // up, the Error outcome falls through to the break below.
            if (report.m_outcome == UpdateReport::Outcome::Error && retries < MAX_RETRIES)
            {
                ++retries;
                report.Line(fmt::format("{} (code {}: {}); retrying ({}/{})", ErrorText(report.m_errorCode),
                                        report.m_errorCode, report.LastError(), retries, MAX_RETRIES));
                // The pause is cut short at the deadline, so a retry cannot hold the command past
                // its timeout by half a second.
                std::this_thread::sleep_until(std::min(deadline, Clock::now() + RETRY_PAUSE));
                // Reset before Start, because Start may report a new outcome at once.
                report.m_outcome = UpdateReport::Outcome::Running;
                updater.Start();
                continue;
            }
            if (report.m_outcome != UpdateReport::Outcome::Running || s_stop || Clock::now() >= deadline)
                break;
            // Each pass counts as one frame of 1/60 s, however long it really took.
            engine::Runtime::Tick(1.0f / 60.0f);
            updater.Update();
            // Frames wait only while the network does; installing runs them back to back.
            if (updater.downloader() && !updater.installing())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Comes before the last tick, so that whatever is logged while disposing is still written.
        updater.Dispose();
        engine::Runtime::Tick(1.0f / 60.0f); // the last log lines reach the game log
        report.EndBar();
        switch (report.m_outcome)
        {
        case UpdateReport::Outcome::Current:
            report.Line("the installed resources are current: res " + VersionMgr::instance().resVersion);
            return 0;
        case UpdateReport::Outcome::AppUpdateRequired:
            report.Line("a full application update is required: " + report.m_appUrl);
            return 2;
        case UpdateReport::Outcome::Error:
            return Fail("update", fmt::format("{} (code {}: {})", ErrorText(report.m_errorCode), report.m_errorCode,
                                              report.LastError()));
        case UpdateReport::Outcome::Running:
            break;
        }
        // Reached only with the outcome still Running, so the loop ended by a signal or by the
        // deadline; a signal is named first if both apply.
        return Fail("update", s_stop ? std::string("stopped") : fmt::format("timed out after {} s", o.timeout));
    }
    catch (const ToolError& e)
    {
        return Fail("update", e.message);
    }
    catch (const std::exception& e)
    {
        return Fail("update", e.what());
    }
}
} // namespace hk::cli
