/*
 * Implements the three archive commands on top of the packer and the asset bundle reader. Listing
 * and extracting share Open, which reports its own failure and returns null, so callers just
 * return 1. Results go to standard output and errors, warnings and progress to standard error, so
 * extracted bytes can be piped on unmixed.
 */
#include "cli/ArchiveCommands.h"

#include "cli/QuietLog.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Log.h"
#include "res/BundlePacker.h"

#include <cstdio>
#include <filesystem>
#include <fmt/core.h>
#include <memory>
#include <optional>
#include <vector>

namespace hk::cli
{
namespace
{
// Folders with at least this many files or bytes show their progress.
constexpr std::size_t PROGRESS_FROM_FILES = 500;
// 64 shifted left by 20 bits is 67,108,864 bytes, or 64 MiB.
constexpr std::uintmax_t PROGRESS_FROM_BYTES = 64u << 20;

// Returns the exit status as well, so a caller can report and leave in one statement.
int Fail(const char* command, const std::string& message)
{
    fmt::print(stderr, "hearthkit {}: {}\n", command, message);
    return 1;
}

std::shared_ptr<engine::AssetBundle> Open(const char* command, const std::string& path, const QuietLog& log)
{
    // The error code overload keeps an unreadable path from throwing; it is reported as a missing
    // archive.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
    {
        Fail(command, "no such archive: " + path);
        return nullptr;
    }
    std::shared_ptr<engine::AssetBundle> bundle = engine::AssetBundle::LoadFromFile(path);
    if (!bundle)
        Fail(command, log.LastError("cannot open " + path));
    return bundle;
}

// Whether packing the folder takes long enough to show its progress.
bool IsLarge(const std::string& folder)
{
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
    std::error_code ec;
    // Uses error codes throughout, so a folder that cannot be walked ends the loop and counts as
    // not large.
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code entryEc;
        if (!it->is_regular_file(entryEc))
            continue;
        ++files;
        bytes += it->file_size(entryEc);
        // Stops at the first limit reached, so a huge folder is not walked to its end just to
        // decide this.
        if (files >= PROGRESS_FROM_FILES || bytes >= PROGRESS_FROM_BYTES)
            return true;
    }
    return false;
}
} // namespace

int PackArchive(const std::string& folder, const std::string& out)
{
    const bool showProgress = IsLarge(folder);
    int shown = -1;
    auto progress = [&shown](double done)
    {
        int percent = static_cast<int>(done * 100.0);
        // Prints once per ten percent: after 30, values up to 39 are skipped and 40 prints again.
        // The start value -1 divides to 0, so nothing is printed below 10.
        if (percent / 10 == shown / 10)
            return;
        shown = percent;
        fmt::print(stderr, "pack: {}%\n", percent / 10 * 10);
    };
    try
    {
        PackSummary summary = PackFolder(folder, out, showProgress ? std::function<void(double)>(progress) : nullptr);
        fmt::print("packed {} files ({} bytes) into {}\n", summary.files, summary.bytes, out);
        return 0;
    }
    catch (const PackError& e)
    {
        return Fail("pack", e.what());
    }
}

int ListArchive(const std::string& archive)
{
    QuietLog log;
    // The log object exists before the archive is opened, so Open can ask it for the error behind
    // a failure.
    std::shared_ptr<engine::AssetBundle> bundle = Open("ls", archive, log);
    if (!bundle)
        return 1;
    for (const engine::AssetBundle::Entry& entry : bundle->entries())
        fmt::print("{:>12}  {}\n", entry.size, entry.name);
    return 0;
}

int CatEntry(const std::string& archive, const std::string& entry)
{
    QuietLog log;
    std::shared_ptr<engine::AssetBundle> bundle = Open("cat", archive, log);
    if (!bundle)
        return 1;
    std::optional<std::string> bytes = bundle->ReadEntry(entry);
    // Printed before the result is checked, so warnings show up even when the entry was read.
    for (const std::string& warning : log.warnings())
        fmt::print(stderr, "hearthkit cat: {}\n", warning);
    if (!bytes)
        return Fail("cat", log.LastError("no entry " + entry + " in " + archive));
    // The flush matters because output is buffered: a full disk may only show up there. An empty
    // entry writes 0 of 0 bytes and succeeds.
    if (std::fwrite(bytes->data(), 1, bytes->size(), stdout) != bytes->size() || std::fflush(stdout) != 0)
        return Fail("cat", "cannot write to standard output");
    return 0;
}
} // namespace hk::cli
