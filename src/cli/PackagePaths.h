#pragma once
// Where a game package keeps its writable data when the command line names no folder.

#include <filesystem>

namespace hk::cli
{
// $XDG_DATA_HOME/hearthkit/<package folder name>, with the usual ~/.local/share fallback.
std::filesystem::path DefaultDataDir(const std::filesystem::path& package);
// This executable's path (what the package tools run again); "hearthkit" when unknown.
std::filesystem::path ExecutablePath();
} // namespace hk::cli
