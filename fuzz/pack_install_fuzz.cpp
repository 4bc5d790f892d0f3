// libFuzzer target for installing an update pack: whatever the zip holds, every entry is
// either written under the install folder or refused, nothing lands outside it, and no
// temporary file of an entry outlives the entry.

#include "engine/core/Log.h"
#include "update/PackReader.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fs::path work = []
    {
        hk::engine::Debug::SetConsoleEcho(false);
        // Entries are synced to disk: a memory file system keeps that cheap.
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path dir = base / ("pack_install_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        return dir;
    }();
    const fs::path pack = work / "pack.zip";
    const fs::path root = work / "update";
    fs::remove_all(root);
    fs::create_directories(root);
    {
        std::ofstream out(pack, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    // Where each entry goes, and the temporary file it is written to first.
    std::set<fs::path> targets;
    std::set<fs::path> temps;
    if (zip_t* archive = zip_open(pack.c_str(), ZIP_RDONLY, nullptr))
    {
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0) && i < 64; ++i)
            if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0))
                if (const fs::path relative = hk::PackReader::SafeRelativePath(name); !relative.empty())
                {
                    targets.insert(root / relative);
                    temps.insert(hk::PackReader::TempPathFor(root / relative));
                }
        zip_discard(archive);
    }

    hk::PackReader reader;
    std::string error;
    if (reader.Open(pack.string(), error))
    {
        for (std::int64_t i = 0; i < reader.EntryCount() && i < 64; ++i)
        {
            std::string detail;
            if (reader.WriteEntry(i, root, detail) == hk::PackReader::EntryResult::ReadError)
                break;
        }
        std::string detail;
        reader.Commit(detail);
        reader.Close();
    }
    // The install folder and the pack are all the work folder may hold.
    for (const auto& entry : fs::directory_iterator(work))
        if (entry.path() != pack && entry.path() != root)
            std::abort();
    for (const fs::path& temp : temps)
        if (fs::exists(fs::symlink_status(temp)) && !targets.count(temp))
            std::abort();
    return 0;
}
