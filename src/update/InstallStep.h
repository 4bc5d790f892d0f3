#pragma once
// Counts the steps of an install that change the disk (a block written, a file synced, a link,
// a rename). For the crash tests: with the environment variable HK_INSTALL_KILL_AT=N the process
// kills itself with SIGKILL just before its Nth step, so that a test can stop an install at a
// chosen point without timing. Without the variable a step costs one comparison.

namespace hk
{
void InstallStep();
} // namespace hk
