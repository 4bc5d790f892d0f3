#include "script/LuaFileUtilsPacker.h"

#include "engine/assets/ZipWriter.h"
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

    return PackFolderEntries(folder, out, progress,
                             [](engine::ZipWriter& writer, const std::string& relative, const fs::path& file)
                             {
                                 std::ifstream in(file, std::ios::binary);
                                 std::ostringstream bytes;
                                 bytes << in.rdbuf();
                                 // Catches a file that did not open; an empty one passes, as it
                                 // sets the fail bit on `bytes` only.
                                 if (!in || in.bad())
                                     throw PackError("cannot read " + file.string());
                                 const std::string plain = std::move(bytes).str();
                                 writer.AddBytes(std::string(LuaFileUtils::SCRIPT_ROOT) + relative + ".bytes",
                                                 AESEncrypt::Encrypt(std::string_view(plain)));
                                 // Reports the size before enciphering.
                                 return std::uint64_t{plain.size()};
                             });
}
} // namespace hk
