#include "res/BundlePacker.h"

#include "engine/ZipWriter.h"
#include "res/AssetBundleMgr.h"

namespace hk
{
namespace fs = std::filesystem;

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

    fs::path base = folder.lexically_normal();
    if (!base.has_filename())
        base = base.parent_path(); // "res/BaseRes/"

    engine::ZipWriter writer(out.string());
    // An archive written into the folder it packs must not pack its own earlier copy.
    const fs::path outFile = fs::weakly_canonical(fs::absolute(out), ec);
    PackSummary summary;
    fs::recursive_directory_iterator it(base, ec), end;
    for (; !ec && it != end; it.increment(ec))
    {
        std::error_code entryEc;
        if (!it->is_regular_file(entryEc) || fs::weakly_canonical(it->path(), entryEc) == outFile)
            continue;
        writer.AddFile(root + it->path().lexically_relative(base).generic_string(), it->path().string());
        ++summary.files;
        summary.bytes += it->file_size(entryEc);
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
} // namespace hk
