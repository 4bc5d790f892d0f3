#pragma once
// Builds an asset archive from a resource folder: every file below FOLDER is stored as
// "Assets/GameRes/" + FOLDER's own name + "/" + its path inside FOLDER, so packing
// res/BaseRes serves the asset path BaseRes/HotUpdatePanel.prefab. The archive is
// deterministic (see engine/ZipWriter.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace hk
{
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
} // namespace hk
