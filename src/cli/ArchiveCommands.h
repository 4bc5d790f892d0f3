#pragma once
// `hearthkit pack FOLDER OUT`, `hearthkit ls ARCHIVE` and `hearthkit cat ARCHIVE ENTRY`.
// Each returns the exit status: 0, or 1 after one error line on standard error.

#include <string>

namespace hk::cli
{
// Packs FOLDER into the asset archive OUT; a large folder shows its progress on standard error.
int PackArchive(const std::string& folder, const std::string& out);
// One line per stored entry: its size in bytes and its stored path.
int ListArchive(const std::string& archive);
// Writes the stored bytes of one entry (stored path, file name, or file name without
// extension) to standard output.
int CatEntry(const std::string& archive, const std::string& entry);
} // namespace hk::cli
