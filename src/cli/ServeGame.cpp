/*
 * Runs the development game server until SIGINT or SIGTERM arrives. ServeGame fills the server's
 * options, reads the request schemas if a folder is given, blocks the stop signals, starts the
 * server and then sleeps in sigwait. Leaving the block destroys the server; exceptions become one
 * error line and status 1.
 */
#include "cli/ServeGame.h"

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

// The request schemas of the folder, in name order.
std::vector<std::string> ReadSchemas(const fs::path& dir)
{
    std::vector<fs::path> files;
    // Subfolders are not searched. The "s2c" test looks at the whole file name, so
    // "game_s2c.sproto" is left out.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".sproto" &&
            entry.path().filename().string().find("s2c") == std::string::npos)
            files.push_back(entry.path());
    // Directory order is unspecified; sorting gives the schemas the same order on each run.
    std::sort(files.begin(), files.end());
    std::vector<std::string> schemas;
    for (const fs::path& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        schemas.push_back(text.str());
        fmt::print(stderr, "serve-game: requests of {}\n", file.filename().string());
    }
    return schemas;
}
} // namespace

int ServeGame(const ServeGameOptions& options)
{
    DevGameServerOptions server;
    server.port = options.port;
    // Whole milliseconds, with the rest cut off: 0.25 gives 250, and 0.0005 gives 0.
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
            server.requestSchemas = ReadSchemas(options.schemasDir);
        }
        // The stop signals wait for sigwait below; blocked before the server's thread starts,
        // so that it inherits the mask and the signals come to this thread.
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop, nullptr);
        DevGameServer running(std::move(server));
        // Port() is asked because the option may be 0, and flushed at once so that a program
        // reading through a pipe learns the port.
        std::printf("listening on 127.0.0.1:%d\n", running.Port());
        std::fflush(stdout);
        int signal = 0;
        // Takes one of the blocked signals without a handler, so the code after it is ordinary
        // code and may print and destroy objects.
        sigwait(&stop, &signal);
        fmt::print(stderr, "serve-game: stopping\n");
        return 0;
    }
    catch (const std::exception& e)
    {
        return Fail(e.what());
    }
}
} // namespace hk::cli
