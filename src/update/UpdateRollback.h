#pragma once
// Keeps the files that installs replace until the game has reached "Main.Start" once on the new
// files, so that an update whose scripts cannot start is undone on the start after.
//
// The kept files live in the writable data directory's "update_rollback/" folder: "files/"
// holds a hard link to every file an install replaced (its old bytes, taken only the first
// time, so a repeated install never keeps its own bytes), "added" lists the files an install
// created, and version.txt is kept like any other file. Where the file system has no hard links
// (FAT and exFAT cards, a folder on another device) the file is copied instead, through a
// synced temporary file renamed into place. The marker "started" says that the game was
// started on these files. A start that finds the marker has seen the previous start fail
// before "Main.Start" returned, and restores everything; the marker is removed last, so a crash
// during the restore leaves it and the restore runs again. Every step is a link, a rename, a
// removal or an appended line synced to disk, so a kill at any point leaves a state that the
// next start can undo.
//
// Switched by the setting "UpdateRollback" (on by default). Main thread only.

#include <filesystem>
#include <string>

namespace hk
{
class UpdateRollback
{
public:
    // Whether the setting keeps files (read at each call: settings load before the update).
    static bool Enabled();
    static std::filesystem::path Folder();

    // Before the first entry of a pack: the folder exists and the version file is kept.
    static bool BeginInstall(const std::filesystem::path& root, std::string& error);
    // Just before an install replaces or creates root/relative.
    static bool KeepBeforeReplace(const std::filesystem::path& root, const std::filesystem::path& relative,
                                  std::string& error);
    // The game is about to start on the installed files: from now on a start that fails is
    // undone.
    static void GameStarting();
    // "Main.Start" has returned: the kept files are dropped.
    static void GameStarted();
    // At start, before the versions are read: restores the kept files and version when the
    // previous start never reached "Main.Start" (logged); drops them when the setting is off.
    // True when a restore happened.
    static bool RestoreIfStartFailed(const std::filesystem::path& root);

    // The call that gives a kept file its second name: ::link, unless a test puts in one that
    // fails as a file system without hard links does. nullptr puts ::link back.
    using LinkCall = int (*)(const char* existing, const char* created);
    static void SetLinkCallForTests(LinkCall call);
};
} // namespace hk
