/*
 * Keeps typed values in a map in memory and writes only the differences to an SQLite table. Reads
 * and writes touch the map alone; a change also notes its key as dirty, and a save looks each
 * dirty key up in the map to decide between writing and deleting its row. One mutex guards the
 * map, the pending changes and the connection. Functions that run under it hand failures back as
 * text, which is logged after the lock is released.
 */
#include "engine/services/PlayerPrefs.h"

#include "engine/core/Log.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace hk::engine
{
namespace
{
// The index of each alternative is the value of the file's "type" column.
using Value = std::variant<std::string, int, float>;

struct StatementFinalizer
{
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The value column has no declared type, so SQLite stores text, integers and reals as they are
// bound, without converting them.
constexpr const char* CREATE_SQL =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL)";
constexpr const char* SELECT_SQL = "SELECT key, type, value FROM prefs";
constexpr const char* UPSERT_SQL = "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                                   "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* DELETE_SQL = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* DELETE_ALL_SQL = "DELETE FROM prefs";
constexpr int BUSY_TIMEOUT_MS = 2000;

struct Store
{
    std::mutex mutex;
    std::unordered_map<std::string, Value> values;
    // Keys changed or deleted since the last save; clearAll: every stored row goes first.
    std::unordered_set<std::string> dirty;
    bool clearAll = false;
    sqlite3* db = nullptr;
    std::filesystem::path path;
    bool exitHookInstalled = false;
};

// Never destroyed: the exit hook and late threads may still use it.
Store& TheStore()
{
    static Store* store = new Store;
    return *store;
}

// Runs one statement without parameters; false with `error` set on failure.
bool Exec(sqlite3* db, const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    // The message has to be copied before it is freed; sqlite3_free accepts null, so the case
    // without a message needs no branch.
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// Yields an empty Statement on failure; the caller must test it and can then read the reason from
// sqlite3_errmsg.
Statement Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    return Statement(stmt);
}

bool BindKey(sqlite3_stmt* stmt, const std::string& key)
{
    return sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool BindValue(sqlite3_stmt* stmt, const Value& value)
{
    // The variant's index goes into the type column: the int 42 is stored as type 1 with value 42.
    // Reordering the alternatives of Value would make existing files load wrongly.
    if (sqlite3_bind_int(stmt, 2, static_cast<int>(value.index())) != SQLITE_OK)
        return false;
    if (const auto* text = std::get_if<std::string>(&value))
        return sqlite3_bind_text(stmt, 3, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT) == SQLITE_OK;
    if (const auto* number = std::get_if<int>(&value))
        return sqlite3_bind_int(stmt, 3, *number) == SQLITE_OK;
    return sqlite3_bind_double(stmt, 3, static_cast<double>(std::get<float>(value))) == SQLITE_OK;
}

// Runs a prepared statement to completion and makes it ready for the next bindings.
bool StepDone(sqlite3_stmt* stmt)
{
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    // Without the reset, SQLite refuses new bindings on a statement that has been stepped.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return done;
}

// On failure `values` may already hold some rows, so the caller has to clear it.
bool LoadRows(sqlite3* db, std::unordered_map<std::string, Value>& values, std::string& error)
{
    Statement select = Prepare(db, SELECT_SQL);
    if (!select)
    {
        error = sqlite3_errmsg(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
    {
        // The text is fetched before its length, because fetching may convert the column and the
        // byte count must describe the converted form.
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
        std::string key(keyText ? keyText : "", static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 0)));
        switch (sqlite3_column_int(select.get(), 1))
        {
        case 0:
        {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 2));
            values[key] =
                std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 2)));
            break;
        }
        case 1:
            values[key] = sqlite3_column_int(select.get(), 2);
            break;
        case 2:
            // Every float fits exactly in a double, so a stored float comes back unchanged.
            values[key] = static_cast<float>(sqlite3_column_double(select.get(), 2));
            break;
        default:
            break; // a type this store never writes
        }
    }
    // The loop also ends on an error, and only SQLITE_DONE means that the whole table was read.
    if (rc != SQLITE_DONE)
    {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

// Called with the lock held; the failure's log line, which the caller writes once it has let
// the lock go (a log receiver may read or write preferences).
std::string SaveLocked(Store& s)
{
    if (!s.db || (s.dirty.empty() && !s.clearAll))
        return {};
    std::string error;
    // Takes the write lock at the start, so a competing connection is noticed here, after the busy
    // timeout, and not halfway through the changes.
    bool ok = Exec(s.db, "BEGIN IMMEDIATE", error);
    // Clearing comes before the dirty keys. After DeleteAll and then SetInt("a", 1), the table is
    // emptied first and the row for "a" written next; the other order would lose it.
    if (ok && s.clearAll)
        ok = Exec(s.db, DELETE_ALL_SQL, error);
    if (ok)
    {
        Statement upsert = Prepare(s.db, UPSERT_SQL);
        Statement remove = Prepare(s.db, DELETE_SQL);
        ok = upsert && remove;
        for (auto it = s.dirty.begin(); ok && it != s.dirty.end(); ++it)
        {
            // The map holds the final state, so a key set five times is written once with its last
            // value, and a key set and then deleted becomes a DELETE that may match no row.
            const auto found = s.values.find(*it);
            if (found != s.values.end())
                ok = BindKey(upsert.get(), *it) && BindValue(upsert.get(), found->second) && StepDone(upsert.get());
            else
                ok = BindKey(remove.get(), *it) && StepDone(remove.get());
        }
        if (!ok)
            error = sqlite3_errmsg(s.db);
    }
    if (ok)
        ok = Exec(s.db, "COMMIT", error);
    if (!ok)
    {
        std::string ignored;
        // SQLite ends the transaction by itself on some errors, and BEGIN may have failed;
        // autocommit is off only while a transaction is still open.
        if (!sqlite3_get_autocommit(s.db))
            Exec(s.db, "ROLLBACK", ignored);
        return "PlayerPrefs: cannot save to '" + s.path.string() + "': " + error + "; the changes are kept in memory";
    }
    // Forgotten only after the commit, so a failed save leaves everything pending for the next
    // one.
    s.dirty.clear();
    s.clearAll = false;
    return {};
}

// Called with the lock held; as SaveLocked.
std::string CloseLocked(Store& s)
{
    // Saving needs the open connection, so it comes first; the file is closed even when the save
    // fails.
    std::string failure = SaveLocked(s);
    if (s.db)
        sqlite3_close_v2(s.db);
    s.db = nullptr;
    return failure;
}

void LogFailure(const std::string& failure)
{
    if (!failure.empty())
        Debug::LogError(failure);
}

// Harmless after an explicit Close: with no connection left there is nothing to save or close.
void SaveAtExit()
{
    PlayerPrefs::Close();
}

template <typename T> T GetAs(const std::string& key, T defaultValue)
{
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    const auto found = s.values.find(key);
    if (found == s.values.end())
        return defaultValue;
    // Types are not converted: after SetInt("n", 3), GetFloat("n", 1.5f) gives 1.5.
    const T* value = std::get_if<T>(&found->second);
    return value ? *value : defaultValue;
}

void Set(const std::string& key, Value value)
{
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.values.insert_or_assign(key, std::move(value));
    s.dirty.insert(key);
}
} // namespace

namespace
{
// Takes the lock; the failures' log lines as SaveLocked gives them (saving the store before, opening).
std::string OpenStore(const std::filesystem::path& path, std::string& saveFailure)
{
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    // The old store must be saved before the lines below clear the values and dirty keys that the
    // save reads.
    saveFailure = CloseLocked(s);
    s.values.clear();
    s.dirty.clear();
    s.clearAll = false;
    s.path = path;
    // Registered once however often a store is opened; if registration fails, the next open tries
    // again.
    if (!s.exitHookInstalled)
        s.exitHookInstalled = std::atexit(SaveAtExit) == 0;

    // A folder that cannot be created is not reported here, since opening the file then fails with
    // its own error.
    std::error_code ignored;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    sqlite3* db = nullptr;
    std::string error;
    // SQLite's own locking is switched off because this connection is used only under the store's
    // mutex.
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                              nullptr) == SQLITE_OK;
    if (!ok)
        error = db ? sqlite3_errmsg(db) : "out of memory";
    if (ok)
    {
        sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
        ok = Exec(db, CREATE_SQL, error) && LoadRows(db, s.values, error);
    }
    if (!ok)
    {
        // The file is left as it is: a damaged store is never overwritten.
        sqlite3_close_v2(db);
        s.values.clear();
        return "PlayerPrefs: cannot open '" + path.string() + "': " + error + "; preferences are kept in memory only";
    }
    // Set only after the table exists and all rows are loaded, so a failed open leaves the store
    // without a file.
    s.db = db;
    return {};
}
} // namespace

void PlayerPrefs::Open(const std::filesystem::path& path)
{
    std::string saveFailure;
    const std::string openFailure = OpenStore(path, saveFailure);
    LogFailure(saveFailure);
    LogFailure(openFailure);
}

void PlayerPrefs::Close()
{
    auto& s = TheStore();
    std::string failure;
    {
        std::lock_guard lock(s.mutex);
        failure = CloseLocked(s);
    }
    LogFailure(failure);
}

bool PlayerPrefs::IsOpen()
{
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    return s.db != nullptr;
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    return GetAs<std::string>(key, defaultValue);
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    return GetAs<int>(key, defaultValue);
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    return GetAs<float>(key, defaultValue);
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    Set(key, value);
}

void PlayerPrefs::SetInt(const std::string& key, int value)
{
    Set(key, value);
}

void PlayerPrefs::SetFloat(const std::string& key, float value)
{
    Set(key, value);
}

// Looks at the key alone, so it can be true while a getter of another type returns its default.
bool PlayerPrefs::HasKey(const std::string& key)
{
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    return s.values.count(key) > 0;
}

void PlayerPrefs::DeleteKey(const std::string& key)
{
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    // A key that is not in memory adds no pending work.
    if (s.values.erase(key) > 0)
        s.dirty.insert(key);
}

void PlayerPrefs::DeleteAll()
{
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.values.clear();
    // Earlier dirty keys are covered by clearing the table; keys set after this are noted again
    // and written after the clearing.
    s.dirty.clear();
    s.clearAll = true;
}

void PlayerPrefs::Save()
{
    auto& s = TheStore();
    std::string failure;
    {
        std::lock_guard lock(s.mutex);
        failure = SaveLocked(s);
    }
    LogFailure(failure);
}
} // namespace hk::engine
