/*
 * Works out two fallback paths from the environment and the running process; nothing is created on
 * disk here.
 */
#include "cli/PackagePaths.h"

#include <cstdlib>

namespace hk::cli
{
std::filesystem::path DefaultDataDir(const std::filesystem::path& package)
{
    // An empty XDG_DATA_HOME counts as unset; without HOME too, the base is .local/share under the
    // working directory.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base =
        xdg && *xdg ? std::filesystem::path(xdg) : std::filesystem::path(home ? home : ".") / ".local" / "share";
    return base / "hearthkit" / package.filename();
}

std::filesystem::path ExecutablePath()
{
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("hearthkit") : self;
}
} // namespace hk::cli
