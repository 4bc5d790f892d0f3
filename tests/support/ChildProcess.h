#pragma once
// Runs a program as a user would, with its standard output and error on pipes.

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
    // Reads both pipes to their end and waits for the exit.
    ProcessResult Wait();
    // SIGTERM, then Wait.
    ProcessResult Stop();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

ProcessResult RunProcess(const std::vector<std::string>& args);
} // namespace hk::test
