#pragma once
// The persistent preferences store: strings, ints and floats by key, kept in one SQLite file in
// the writable data directory. Reads and writes work on memory under one lock, from any thread;
// Save writes the changes since the last save in one transaction, and the store saves by itself
// when it is closed and when the process exits. When the file cannot be opened or written, the
// error is logged and the store carries on in memory.

#include <filesystem>
#include <string>

namespace hk::engine
{
class PlayerPrefs
{
public:
    // Opens the store file at `path` (created when missing, with its folder) and loads its
    // values in place of those in memory. An open store is saved and closed first.
    static void Open(const std::filesystem::path& path);
    // Saves and closes the file; the values stay readable, and later changes stay in memory.
    static void Close();
    // True while a file backs the store.
    static bool IsOpen();

    // A key stored with another type reads as the default.
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    // A set replaces the key's value, whatever its type was.
    static void SetString(const std::string& key, const std::string& value);
    static void SetInt(const std::string& key, int value);
    static void SetFloat(const std::string& key, float value);

    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();

    // Writes pending changes to the file. After a failed save they stay pending.
    static void Save();
};
} // namespace hk::engine
