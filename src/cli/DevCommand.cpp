/*
 * Runs a package straight from its source folder. RunDev assembles a package copy, writes an
 * update folder for it, starts a game server and an update server as child processes, and then
 * writes their ports into the copy's settings. Only after that does it run the game, in this
 * process. Outside device mode, a watch on the scripts feeds Reload after each frame. The order
 * matters, because each step reads what the one before it produced; the source's own settings file
 * is never written.
 */
#include "cli/DevCommand.h"

#include "cli/ArchiveCommands.h"
#include "cli/PackagePaths.h"
#include "cli/RunCommand.h"
#include "cli/ScriptTools.h"
#include "cli/ScriptWatch.h"
#include "engine/core/Log.h"
#include "engine/services/Signature.h"
#include "script/LuaManager.h"
#include "update/HotUpdater.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// The environment of this process, passed on to the child servers; POSIX leaves its declaration to
// the program.
extern char** environ;

namespace hk::cli
{
namespace fs = std::filesystem;

namespace
{
// A failure worded by this command. It does not derive from std::exception, so RunDev needs a
// separate catch clause for it.
struct DevError
{
    std::string message;
};

// A server run as a child of this process: `hearthkit serve-... --port 0`, its port read from
// its first line; its log goes to this process's standard error.
class ChildServer
{
public:
    ChildServer(const std::string& name, std::vector<std::string> args) : m_name(name)
    {
        int out[2];
        // Close-on-exec keeps the pipe ends out of other programs started later, such as the
        // second server. The copy made on descriptor 1 below does not carry the flag, so the child
        // keeps it as its standard output.
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw DevError{"cannot start " + name + ": no pipe"};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child is this same executable, run with another subcommand.
        args.insert(args.begin(), ExecutablePath().string());
        // These pointers refer into the strings of args, so args must not change between here and
        // the spawn. The list ends with a null pointer, as the call requires.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        // The parent's copy of the write end is closed next. While it stayed open, a child that
        // exits early would not show as end of file, and ReadPort would sit out its timeout.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
        if (spawned != 0)
        {
            m_pid = -1;
            throw DevError{"cannot start " + name};
        }
        m_port = ReadPort();
    }
    ~ChildServer() { Stop(); }
    // A copy would signal and wait for the same process, and close the same descriptor, a second
    // time.
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    int port() const { return m_port; }

    // Asks the child to end, waits until it has, so no zombie is left, and then closes the pipe.
    // Resetting both members makes a second call do nothing, which the destructor relies on after
    // an explicit Stop.
    void Stop()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_out >= 0)
            ::close(m_out);
        m_out = -1;
    }

private:
    // "listening on 127.0.0.1:PORT", within ten seconds.
    int ReadPort()
    {
        std::string line;
        char c = 0;
        // The limit bounds the read when the child prints no newline.
        while (line.size() < 200)
        {
            pollfd fd{m_out, POLLIN, 0};
            // A timeout, a failed poll and end of file, where read returns 0 because the child has
            // exited, all lead to the same error.
            if (::poll(&fd, 1, 10000) <= 0 || ::read(m_out, &c, 1) != 1)
                throw DevError{m_name + " did not start"};
            if (c == '\n')
                break;
            line += c;
        }
        const std::string prefix = "listening on 127.0.0.1:";
        if (!line.starts_with(prefix))
            throw DevError{m_name + " did not start: " + line};
        return std::stoi(line.substr(prefix.size()));
    }

    std::string m_name;
    pid_t m_pid = -1;
    // Read end of the child's standard output. It stays open until Stop, because with no reader
    // left, later writes by the child would fail with a broken pipe.
    int m_out = -1;
    int m_port = 0;
};

// Creates missing parent folders, so a script saved in a new subfolder can be copied too. A failed
// copy throws.
void CopyFile(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Hearthkit/Lua wins when both folders exist; the empty path means neither does, and RunDev
// refuses such a source.
fs::path ScriptsOf(const fs::path& source)
{
    for (const fs::path& dir : {source / "Hearthkit" / "Lua", source / "Lua"})
        if (fs::is_directory(dir))
            return dir;
    return {};
}

std::string Lower(std::string text)
{
    // The parameter is unsigned because std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

nlohmann::json ReadJson(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // With exceptions switched off, bad input gives a discarded value instead. A missing file,
    // broken JSON and a valid document that is not an object, such as an array, thus end in one
    // error.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (!in || doc.is_discarded() || !doc.is_object())
        throw DevError{file.string() + ": missing or not a JSON object"};
    return doc;
}

void WriteJson(const fs::path& file, const nlohmann::json& doc)
{
    // Written beside the target and then renamed over it, so a failed write leaves the old file
    // whole. The inner block closes the stream before the rename.
    const fs::path temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // Flushed inside the test because a buffered write can fail as late as this.
        if (!(out << doc.dump(4) << "\n") || !out.flush())
            throw DevError{"cannot write " + temp.string()};
    }
    fs::rename(temp, file);
}

// The package from its source: plain files copied, archives packed, scripts copied for editor
// mode and enciphered for device mode.
void Assemble(const fs::path& source, const fs::path& scripts, const fs::path& out)
{
    const fs::path res = out / "StreamingAssets" / "res";
    fs::create_directories(res);
    for (const char* file : {"settings.json", "scene.json"})
        CopyFile(source / file, out / file);
    if (fs::is_directory(source / "Resources"))
        fs::copy(source / "Resources", out / "Resources",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Each subfolder becomes one archive with a lower-case name: res/Hero is packed into
    // hero.bundle. Loose files directly under res are skipped.
    if (fs::is_directory(source / "res"))
        for (const auto& folder : fs::directory_iterator(source / "res"))
            if (folder.is_directory() &&
                PackArchive(folder.path().string(),
                            (res / (Lower(folder.path().filename().string()) + ".bundle")).string()) != 0)
                throw DevError{"cannot pack " + folder.path().string()};
    // Removed first, so scripts deleted from the source since the last run do not linger in the
    // package.
    fs::remove_all(out / "Hearthkit" / "Lua");
    fs::create_directories(out / "Hearthkit");
    fs::copy(scripts, out / "Hearthkit" / "Lua", fs::copy_options::recursive);
    // Done in both modes, so the package holds the archive as well as the plain scripts.
    if (PackScripts(scripts.string(), (res / "lua.bundle").string(), (source / "settings.json").string()) != 0)
        throw DevError{"cannot pack the scripts of " + scripts.string()};
}

// The key `hearthkit new` writes beside the package for signing its update lists.
const char* const SIGNING_KEY_FILE = "server-private-key.pem.sign.pem";

// An update list that offers nothing for the package's application version, so that the hot
// update finds its resources current; signed when the package's settings ask for signed lists.
// Without the signing key the assembled copy's settings stop asking (loopback only).
void WriteUpdateFolder(const fs::path& source, const fs::path& package, const fs::path& updates,
                       nlohmann::json& settings)
{
    fs::create_directories(updates);
    // Read from the assembled package, so Assemble has to run first. Without an app_version entry
    // the list is written for 0.0.0.0.
    const nlohmann::json version = ReadJson(package / "Resources" / "version.json");
    const nlohmann::json list = nlohmann::json::array({{{"appVersion", version.value("app_version", "0.0.0.0")},
                                                        {"appUrl", ""},
                                                        {"updateList", nlohmann::json::array()}}});
    // The same string is written to the file and signed, final newline included; a signature over
    // any other bytes would not match the served file.
    const std::string text = list.dump(2) + "\n";
    std::ofstream(updates / HotUpdater::UPDATE_LIST_NAME, std::ios::binary) << text;
    // Drops the signature of an earlier run, which would not belong to the new list.
    fs::remove(updates / HotUpdater::SIGNATURE_NAME);
    if (!settings.contains("UpdateListPublicKey"))
        return;
    std::ifstream keyFile(source / SIGNING_KEY_FILE, std::ios::binary);
    const std::string key((std::istreambuf_iterator<char>(keyFile)), std::istreambuf_iterator<char>());
    // An absent key file reads as an empty string and takes the same path as a failed signing: no
    // signature.
    const auto signature =
        key.empty()
            ? std::nullopt
            : engine::Signature::SignEd25519(key, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (signature)
    {
        std::ofstream(updates / HotUpdater::SIGNATURE_NAME, std::ios::binary)
            .write(reinterpret_cast<const char*>(signature->data()), static_cast<std::streamsize>(signature->size()));
        return;
    }
    fmt::print(stderr, "dev: no signing key {} beside the source; the dev copy takes unsigned update lists\n",
               SIGNING_KEY_FILE);
    // Changes only the document in memory, which RunDev later writes into the package copy.
    settings.erase("UpdateListPublicKey");
}

bool HasDisplay()
{
    // A variable that is set but empty counts as no display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

// Runs the changed scripts again in the running game, one after another; a failure is
// reported and the next script still runs.
void Reload(const fs::path& scripts, const fs::path& packageScripts, const std::vector<std::string>& changed)
{
    for (const std::string& name : changed)
    {
        CopyFile(scripts / name, packageScripts / name);
        // Other files, such as schemas, are only copied. The same holds for scripts while no
        // script state exists, as there is nothing to reload into.
        if (!name.ends_with(".lua") || !LuaManager::Exists() || !LuaManager::GetInstance().GetState())
            continue;
        try
        {
            // Passed one name at a time, so an exception from one script leaves the rest of the
            // list to be tried.
            const std::string names[] = {name};
            LuaManager::GetInstance().ReloadLuaFiles(names);
        }
        catch (const std::exception& e)
        {
            engine::Debug::LogError(
                fmt::format("dev: {} was not reloaded; the last good scripts keep running: {}", name, e.what()));
        }
    }
}
} // namespace

// Returns 2 for an unusable source, 1 when preparing or running fails with an exception, and
// otherwise the status of the game itself.
int RunDev(const DevOptions& options)
{
    const fs::path source = fs::absolute(options.source).lexically_normal();
    const fs::path scripts = ScriptsOf(source);
    if (!fs::is_directory(source) || scripts.empty() || !fs::is_regular_file(source / "settings.json"))
    {
        std::fprintf(stderr,
                     "hearthkit dev: SOURCE: %s is no package source (settings.json and Hearthkit/Lua or Lua)\n",
                     options.source.c_str());
        return 2;
    }
    // Holds the update folder and, unless the options name other places, the package and the data
    // folder.
    const fs::path work = source / ".hearthkit-dev";
    const fs::path out = options.out.empty() ? work / "package" : fs::absolute(options.out);
    try
    {
        Assemble(source, scripts, out);
        nlohmann::json settings = ReadJson(out / "settings.json");
        // Comes before the update server starts, since that server is given this folder, and
        // before the settings are written, since the call may remove an entry from them.
        WriteUpdateFolder(source, out, work / "updates", settings);

        // Port 0 lets the system choose a free port, so several dev runs can go side by side;
        // ReadPort learns which one it was.
        std::vector<std::string> gameArgs = {"serve-game", "--port", "0"};
        if (fs::is_directory(scripts / "proto"))
            gameArgs.insert(gameArgs.end(), {"--schemas", (scripts / "proto").string()});
        ChildServer game("serve-game", gameArgs);
        // If this server fails to start, the exception destroys the game server object and thereby
        // stops its process.
        ChildServer update("serve-update", {"serve-update", (work / "updates").string(), "--port", "0"});

        // The ports are known only now that both servers have reported them, and the game must
        // find them in its settings, so the file is written between the two.
        settings["WebUrl"] = fmt::format("http://127.0.0.1:{}/", update.port());
        settings["SocketAddress"] = "127.0.0.1";
        settings["SocketPort"] = game.port();
        WriteJson(out / "settings.json", settings);
        fmt::print(stderr, "dev: game server on 127.0.0.1:{}, update server on 127.0.0.1:{}\n", game.port(),
                   update.port());
        // Stays empty in device mode, and then no frame callback is set.
        std::optional<ScriptWatch> watch;
        if (options.device)
            fmt::print(stderr,
                       "dev: device mode, scripts from the enciphered archive; saved scripts are not reloaded\n");
        else
        {
            watch.emplace(scripts);
            fmt::print(stderr, "dev: watching {}\n", scripts.string());
        }
        std::fflush(stderr);

        RunOptions run;
        run.package = out.string();
        run.dataDir = options.dataDir.empty() ? (work / "data").string() : options.dataDir;
        run.platform = options.device ? "linux" : "editor";
        // The headless option wins; without it, a window is opened only where a display is
        // announced.
        run.window = !options.headless && HasDisplay();
        run.acceptConsent = true;
        run.frames = options.frames;
        run.seconds = options.seconds;
        const fs::path packageScripts = out / "Hearthkit" / "Lua";
        // Captures local variables by reference, which holds because RunGame returns before they
        // go out of scope.
        if (watch)
            run.afterFrame = [&] { Reload(scripts, packageScripts, watch->Changed()); };
        const int status = RunGame(run);
        // Stopped here so that both have ended before the last message; when an exception leaves
        // the block, the destructors do it.
        game.Stop();
        update.Stop();
        fmt::print(stderr, "dev: stopped\n");
        return status;
    }
    catch (const DevError& e)
    {
        std::fprintf(stderr, "hearthkit dev: %s\n", e.message.c_str());
        return 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "hearthkit dev: %s\n", e.what());
        return 1;
    }
}
} // namespace hk::cli
