#pragma once
// `hearthkit pack-scripts SRC_FOLDER OUT [--settings FILE]` and the deciphering form of
// `hearthkit cat ARCHIVE ENTRY --settings FILE`. Each returns the exit status: 0, or 1 after one
// error line on standard error. The script key is read from the settings and never printed.

#include <string>

namespace hk::cli
{
// Packs every file of FOLDER into the script archive OUT, enciphered with the settings'
// "ScriptKey". Without a settings file: the package's settings.json when FOLDER is a package's
// Hearthkit/Lua folder, else only the environment (HEARTHKIT_SCRIPTKEY, HEARTHKIT_SCRIPTIV).
int PackScripts(const std::string& folder, const std::string& out, const std::string& settingsFile);
// Writes one entry of a script archive, deciphered, to standard output.
int CatScriptEntry(const std::string& archive, const std::string& entry, const std::string& settingsFile);
} // namespace hk::cli
