/*
 * Starts a program with its output and error on two pipes, gathers both streams into one result
 * and reaps the process. The constructor spawns, ReadSome moves bytes from the pipes into m_read,
 * and both WaitForOutput and Wait are loops around it. Wait hands over what was gathered and
 * clears the pid, which turns later signals and the destructor's stop into no-ops.
 */
#include "support/ChildProcess.h"

#include <array>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace hk::test
{
ChildProcess::ChildProcess(const std::vector<std::string>& args)
{
    int out[2];
    int err[2];
    if (args.empty() || ::pipe(out) != 0)
        return;
    if (::pipe(err) != 0)
    {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // argv needs writable char pointers, so they point into this copy, which must outlive the
    // spawn call.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    // The parent gives up its write ends; while it held them, the pipes would never report end of
    // file and Wait would not return.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    m_out = out[0];
    m_err = err[0];
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0)
        Stop();
}

std::string ChildProcess::FirstLine()
{
    std::string line;
    char c = 0;
    // Reads byte by byte so nothing past the newline is consumed. The line bypasses m_read, so
    // neither WaitForOutput nor Wait sees it.
    while (::read(m_out, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

bool ChildProcess::ReadSome(int timeout)
{
    // Both pipes are read together, so a child that fills one while the other is read never stalls.
    if (m_out < 0 && m_err < 0)
        return false;
    std::array<char, 4096> buf;
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    if (::poll(fds, 2, timeout) < 0)
        return false;
    for (int i = 0; i < 2; ++i)
    {
        int& fd = i == 0 ? m_out : m_err;
        // poll skips a negative descriptor, leaving its revents 0. A hang-up may arrive without
        // POLLIN, so any event leads to a read, whose 0 closes the pipe.
        if (fd < 0 || fds[i].revents == 0)
            continue;
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n > 0)
            (i == 0 ? m_read.out : m_read.err).append(buf.data(), static_cast<std::size_t>(n));
        else
        {
            ::close(fd);
            fd = -1;
        }
    }
    return true;
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;)
    {
        for (auto [buffer, searched] : {std::pair{&m_read.out, &m_searchedOut}, std::pair{&m_read.err, &m_searchedErr}})
            if (std::size_t at = buffer->find(text, *searched); at != std::string::npos)
            {
                *searched = at + text.size();
                return true;
            }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
            return false;
    }
}

void ChildProcess::Signal(int signal)
{
    // The guard matters because kill with pid -1 would signal every process it may reach.
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

ProcessResult ChildProcess::Wait()
{
    // Draining comes before waitpid: a child blocked on a full pipe would never exit.
    while (ReadSome(-1))
    {
    }
    ProcessResult r = std::move(m_read);
    m_read = {};
    int status = 0;
    if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    m_pid = -1;
    return r;
}

ProcessResult ChildProcess::Stop()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
    return Wait();
}

ProcessResult RunProcess(const std::vector<std::string>& args)
{
    return ChildProcess(args).Wait();
}
} // namespace hk::test
