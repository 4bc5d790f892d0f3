#pragma once
// Runs a program as a user would, with its standard output and error on pipes.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hk::test
{
struct ProcessResult
{
    int status = -1; // the exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

class ChildProcess
{
public:
    // `args` starts with the program's path.
    explicit ChildProcess(const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    // The first line of standard output (a server's "listening on" line).
    std::string FirstLine();
    // Reads both pipes until `text` has appeared on either (counting only what came after the
    // previous wait's find), or the deadline passes; false then. The text read stays part of
    // what Wait returns.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds deadline = std::chrono::seconds(20));
    // Sends the signal (SIGINT: as Ctrl-C does).
    void Signal(int signal);
    // Reads both pipes to their end and waits for the exit.
    ProcessResult Wait();
    // SIGTERM, then Wait.
    ProcessResult Stop();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    ProcessResult m_read; // what the waits have read so far
    std::size_t m_searchedOut = 0;
    std::size_t m_searchedErr = 0;

    // One poll of both pipes, up to `timeout` ms (-1: until something happens); false when
    // both are closed.
    bool ReadSome(int timeout);
};

ProcessResult RunProcess(const std::vector<std::string>& args);
} // namespace hk::test
