/*
 * Collects the files below a folder into one zip archive. PackFolder works out the prefix for the
 * stored names and gives PackFolderEntries a callback that adds each file; the walk sums up what
 * the callback answers and commits once at the end. A listing error throws before Commit, and the
 * writer's commit errors are turned into PackError.
 */
#include "res/BundlePacker.h"

#include "engine/assets/ZipWriter.h"
#include "res/AssetBundleMgr.h"

namespace hk
{
namespace fs = std::filesystem;

PackSummary PackFolderEntries(const fs::path& folder, const fs::path& out, const std::function<void(double)>& progress,
                              const AddPackEntry& addEntry)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw PackError("no such folder: " + folder.string());
    fs::path base = folder.lexically_normal();
    // Normalising keeps a trailing slash, which leaves the last part empty; taking the parent only
    // drops that slash.
    if (!base.has_filename())
        base = base.parent_path(); // "res/BaseRes/"

    engine::ZipWriter writer(out.string());
    // An archive written into the folder it packs must not pack its own earlier copy.
    const fs::path outFile = fs::weakly_canonical(fs::absolute(out), ec);
    PackSummary summary;
    fs::recursive_directory_iterator it(base, ec), end;
    // A failed increment sets ec and ends the loop, so the check after it sees the error before a
    // partial list could be committed.
    for (; !ec && it != end; it.increment(ec))
    {
        // A code of its own keeps trouble with one entry from ending the walk as a listing error.
        std::error_code entryEc;
        if (!it->is_regular_file(entryEc) || fs::weakly_canonical(it->path(), entryEc) == outFile)
            continue;
        summary.bytes += addEntry(writer, it->path().lexically_relative(base).generic_string(), it->path());
        ++summary.files;
    }
    if (ec)
        throw PackError("cannot list " + folder.string() + ": " + ec.message());

    try
    {
        writer.Commit(progress);
    }
    catch (const engine::ZipWriteError& e)
    {
        throw PackError(e.what());
    }
    return summary;
}

PackSummary PackFolder(const fs::path& folder, const fs::path& out, const std::function<void(double)>& progress)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw PackError("no such folder: " + folder.string());
    // The folder's own name, also for "res/BaseRes/" or ".".
    const std::string folderName = fs::weakly_canonical(fs::absolute(folder), ec).filename().string();
    if (ec || folderName.empty())
        throw PackError("cannot name the folder " + folder.string());
    const std::string root = std::string(AssetBundleMgr::ASSET_ROOT) + folderName + "/";

    return PackFolderEntries(folder, out, progress,
                             [&root](engine::ZipWriter& writer, const std::string& relative, const fs::path& file)
                             {
                                 writer.AddFile(root + relative, file.string());
                                 std::error_code sizeEc;
                                 const std::uintmax_t size = fs::file_size(file, sizeEc);
                                 // On failure file_size answers the largest value of its type,
                                 // which would ruin the total, so such a file counts as 0 bytes.
                                 return sizeEc ? std::uint64_t{0} : std::uint64_t{size};
                             });
}
} // namespace hk
