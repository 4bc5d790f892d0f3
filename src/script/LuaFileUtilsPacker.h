#pragma once
// Builds a script archive for the device mode of the script reader: every file below FOLDER
// is stored as "Assets/luabundle/" + its path inside FOLDER + ".bytes" ("Main.lua" becomes
// "Assets/luabundle/Main.lua.bytes"), enciphered with AESEncrypt, which must be configured.
// The archive is deterministic (see engine/ZipWriter.h).

#include "res/BundlePacker.h"

#include <filesystem>
#include <functional>

namespace hk
{
// `progress` receives the share written, from 0 to 1. Throws PackError with one line (a
// missing folder, an unreadable file, an unwritable destination, no key); the destination is
// then left as it was.
PackSummary PackScriptFolder(const std::filesystem::path& folder, const std::filesystem::path& out,
                             const std::function<void(double)>& progress = {});
} // namespace hk
