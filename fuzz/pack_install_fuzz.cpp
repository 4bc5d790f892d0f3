// libFuzzer target for installing an update pack: whatever the zip holds, every entry is
// either written under the install folder or refused, and nothing lands outside it.

#include "engine/core/Log.h"
#include "update/PackReader.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fs::path work = [] {
        hk::engine::Debug::SetConsoleEcho(false);
        fs::path dir = fs::temp_directory_path() / ("pack_install_fuzz_" + std::to_string(::getpid()));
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
        reader.Close();
    }
    // The install folder and the pack are all the work folder may hold.
    for (const auto& entry : fs::directory_iterator(work))
        if (entry.path() != pack && entry.path() != root)
            std::abort();
    return 0;
}
