#include "cli/ServeGame.h"

#include "cli/ServeGameReplies.h"
#include "net/DevGameServer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <vector>

namespace hk::cli
{
namespace
{
namespace fs = std::filesystem;

int Fail(const std::string& message)
{
    fmt::print(stderr, "hearthkit serve-game: {}\n", message);
    return 1;
}

// The schemas of the folder in name order: requests to answer, or with `pushes` the server's
// own requests (files whose name holds "s2c").
std::vector<std::string> ReadSchemas(const fs::path& dir, bool pushes)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".sproto" &&
            (entry.path().filename().string().find("s2c") != std::string::npos) == pushes)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> schemas;
    for (const fs::path& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        schemas.push_back(text.str());
        fmt::print(stderr, "serve-game: {} of {}\n", pushes ? "pushes" : "requests", file.filename().string());
    }
    return schemas;
}

std::string ReadPrivateKey(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().find("-----BEGIN PRIVATE KEY-----") == std::string::npos)
        throw std::runtime_error("--private-key: " + file + " is no private key file written by keygen");
    return text.str();
}
} // namespace

int ServeGame(const ServeGameOptions& options)
{
    DevGameServerOptions server;
    server.port = options.port;
    server.pushInterval = std::chrono::milliseconds(static_cast<long long>(options.pushInterval * 1000.0));
    server.log = [](const std::string& line)
    {
        std::fputs((line + "\n").c_str(), stderr);
        std::fflush(stderr);
    };
    try
    {
        if (!options.schemasDir.empty())
        {
            if (!fs::is_directory(options.schemasDir))
                return Fail(options.schemasDir + ": no such folder");
            server.requestSchemas = ReadSchemas(options.schemasDir, false);
            // Only a replies script pushes the game's own server requests.
            if (!options.repliesFile.empty())
                server.pushSchemas = ReadSchemas(options.schemasDir, true);
        }
        std::unique_ptr<ReplyScript> replies;
        if (!options.repliesFile.empty())
        {
            replies = std::make_unique<ReplyScript>(
                options.repliesFile, options.privateKeyFile.empty() ? "" : ReadPrivateKey(options.privateKeyFile));
            server.reply = [script = replies.get()](const std::string& proto, const SpObject* arg, std::int32_t session)
            { return script->Answer(proto, arg, session); };
            fmt::print(stderr, "serve-game: replies of {}\n", options.repliesFile);
        }
        else if (!options.privateKeyFile.empty())
            return Fail("--private-key needs --replies: only a replies script deciphers with it");
        // The stop signals wait for sigwait below; blocked before the server's thread starts,
        // so that it inherits the mask and the signals come to this thread.
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop, nullptr);
        DevGameServer running(std::move(server));
        std::printf("listening on 127.0.0.1:%d\n", running.Port());
        std::fflush(stdout);
        // Until a stop signal, the replies script's timers run on this thread.
        for (;;)
        {
            timespec wait{1, 0};
            if (replies)
            {
                const auto left = replies->NextDue() - std::chrono::steady_clock::now();
                if (left < std::chrono::seconds(1))
                {
                    const auto ns =
                        std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
                    wait = {0, static_cast<long>(ns)};
                }
            }
            if (sigtimedwait(&stop, nullptr, &wait) > 0)
                break;
            if (replies)
                for (const auto& [name, arg] : replies->RunDueTimers(std::chrono::steady_clock::now()))
                    running.Push(name, arg);
        }
        fmt::print(stderr, "serve-game: stopping\n");
        return 0;
    }
    catch (const std::exception& e)
    {
        return Fail(e.what());
    }
}
} // namespace hk::cli
