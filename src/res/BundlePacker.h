#pragma once
// Builds an asset archive from a resource folder: every file below FOLDER is stored as
// "Assets/GameRes/" + FOLDER's own name + "/" + its path inside FOLDER, so packing
// res/BaseRes serves the asset path BaseRes/HotUpdatePanel.prefab. The archive is
// deterministic (see engine/ZipWriter.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace hk
{
namespace engine
{
class ZipWriter;
}

class PackError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct PackSummary
{
    std::size_t files = 0;
    std::uint64_t bytes = 0; // the files' total size
};

// `progress` receives the share written, from 0 to 1. Throws PackError with one line (a
// missing folder, an unreadable file, an unwritable destination); the destination is then
// left as it was.
PackSummary PackFolder(const std::filesystem::path& folder, const std::filesystem::path& out,
                       const std::function<void(double)>& progress = {});

// The walk under both kinds of archive: `addEntry` stores one file (its path relative to
// FOLDER, in "/" form) and answers the bytes it counts. Files are visited in any order (the
// writer sorts them); the destination itself is skipped when it lies inside FOLDER.
using AddPackEntry = std::function<std::uint64_t(engine::ZipWriter& writer, const std::string& relativePath,
                                                 const std::filesystem::path& file)>;
PackSummary PackFolderEntries(const std::filesystem::path& folder, const std::filesystem::path& out,
                              const std::function<void(double)>& progress, const AddPackEntry& addEntry);
} // namespace hk
