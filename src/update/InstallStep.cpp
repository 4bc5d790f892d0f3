/*
 * Counts calls in a process-wide atomic against a limit read once, on the first call; unset or
 * non-numeric text gives 0, which disables it.
 */
#include "update/InstallStep.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace hk
{
namespace
{
long KillAt()
{
    const char* value = std::getenv("HK_INSTALL_KILL_AT");
    return value ? std::atol(value) : 0;
}
} // namespace

void InstallStep()
{
    static const long killAt = KillAt();
    static std::atomic<long> steps{0};
    if (killAt > 0 && ++steps >= killAt)
        std::raise(SIGKILL);
}
} // namespace hk
