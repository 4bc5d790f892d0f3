#pragma once
// `hearthkit dev SOURCE`: the edit-and-see loop. Assembles the package from its source folder
// (settings.json, scene.json, Resources/, res/<Folder>/ packed into archives, the scripts of
// Hearthkit/Lua or Lua/ copied and enciphered), starts serve-game and serve-update on free
// loopback ports with the assembled settings pointed at them, and runs the game in editor mode
// with consent given, in a window when a display is there (headless otherwise, or with
// --headless). With --device the game reads its scripts from the enciphered archive instead,
// as a player's device does, and nothing is reloaded. A script saved in the source is copied in and run again through
// ReloadLuaFiles while the game runs: the state in the scripts' global tables stays, each
// reload logs one line, and a script that fails to load is reported while the last good
// scripts keep running. SIGINT or SIGTERM ends the game and both servers.

#include <optional>
#include <string>

namespace hk::cli
{
struct DevOptions
{
    std::string source;
    std::string out;     // the assembled package; empty: SOURCE/.hearthkit-dev/package
    std::string dataDir; // empty: SOURCE/.hearthkit-dev/data
    std::optional<long> frames;
    std::optional<double> seconds;
    bool headless = false;
    // Device mode: the scripts come from the enciphered archive, as on a player's device; no
    // reload then.
    bool device = false;
};

// Exit status: that of the game run, 2 for a source that is no package source, 1 when the
// package cannot be assembled or a server does not start.
int RunDev(const DevOptions& options);
} // namespace hk::cli
