#pragma once
// The hot-update tools: `hearthkit make-update`, `serve-update` and `update`. Each returns the
// exit status and prints one clear error line on standard error when it fails.

#include <string>

namespace hk::cli
{
struct MakeUpdateOptions
{
    // Two builds: their packaged archive folders PACKAGE/StreamingAssets/res, or such folders.
    std::string oldDir;
    std::string newDir;
    std::string resVersion;
    std::string appVersion;
    std::string urlBase; // the pack's address is this + "/" + its MD5
    std::string outDir;
    std::string appUrl; // empty: the entry's address is left as it is
    // An Ed25519 private key in PEM: the list is signed into update_list2.json.sig beside it.
    // Empty: the list is not signed, and a signature left from an earlier list is removed.
    std::string signKey;
};

// Packs the files that were added or changed from OLD to NEW into a deterministic zip named by
// its MD5 in OUT, stored under the names the update folder needs ("lua.bundle" goes in as
// "lua_update.bundle"), and adds its pack to OUT/update_list2.json, keeping the earlier packs
// (one of the same resource version is replaced). 0, or 1 with the reason.
int MakeUpdate(const MakeUpdateOptions& options);

// Serves DIR on 127.0.0.1 with byte ranges, reading files at each request, until SIGINT or
// SIGTERM. The first line on standard output is "listening on 127.0.0.1:PORT"; port 0 takes a
// free one. The requests are logged on standard error.
int ServeUpdate(const std::string& dir, int port);

struct UpdateRunOptions
{
    std::string package;
    std::string dataDir; // empty: $XDG_DATA_HOME/hearthkit/<package folder name>
    double timeout = 0;  // seconds for the whole run; 0 for none
};

// Runs the hot update of PACKAGE alone, headless. Where the panel would show the error dialog it
// retries for the player, at most three times after the first attempt; an optional application
// update is reported and postponed. 0 when the installed resources are current, 2 when a full
// application update is required, 1 with the error text otherwise.
int RunUpdate(const UpdateRunOptions& options);
} // namespace hk::cli
