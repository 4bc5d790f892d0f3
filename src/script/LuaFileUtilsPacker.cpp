#include "script/LuaFileUtilsPacker.h"

#include "engine/ZipWriter.h"
#include "platform/AESEncrypt.h"
#include "script/LuaFileUtils.h"

#include <fstream>
#include <sstream>

namespace hk
{
namespace fs = std::filesystem;

PackSummary PackScriptFolder(const fs::path& folder, const fs::path& out, const std::function<void(double)>& progress)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw PackError("no such folder: " + folder.string());
    if (!AESEncrypt::IsConfigured())
        throw PackError(std::string("no script key (setting '") + AESEncrypt::KEY_SETTING + "')");

    fs::path base = folder.lexically_normal();
    if (!base.has_filename())
        base = base.parent_path(); // "scripts/"
    // An archive written into the folder it packs must not pack its own earlier copy.
    const fs::path outFile = fs::weakly_canonical(fs::absolute(out), ec);
    engine::ZipWriter writer(out.string());
    PackSummary summary;
    fs::recursive_directory_iterator it(base, ec), end;
    for (; !ec && it != end; it.increment(ec))
    {
        std::error_code entryEc;
        if (!it->is_regular_file(entryEc) || fs::weakly_canonical(it->path(), entryEc) == outFile)
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in || in.bad())
            throw PackError("cannot read " + it->path().string());
        const std::string plain = std::move(bytes).str();
        const std::string stored =
            std::string(LuaFileUtils::SCRIPT_ROOT) + it->path().lexically_relative(base).generic_string() + ".bytes";
        writer.AddBytes(stored, AESEncrypt::Encrypt(std::string_view(plain)));
        ++summary.files;
        summary.bytes += plain.size();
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
