#include "engine/services/PlayerPrefs.h"
#include "support/TestSupport.h"

#include <climits>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace hk::engine
{
namespace
{
class PlayerPrefsTest : public ::testing::Test
{
protected:
    // The body runs after the members are set up, so the folder and path exist by then. In the
    // same way the destructor body closes the store before the temporary folder is destroyed.
    PlayerPrefsTest() { PlayerPrefs::Open(m_path); }
    ~PlayerPrefsTest() override { PlayerPrefs::Close(); }

    // Drops the values in memory by closing, then reads them back, so what a test sees afterwards
    // came from the file.
    void Reopen()
    {
        PlayerPrefs::Close();
        PlayerPrefs::Open(m_path);
    }

    // Rows in the file itself, read past the store.
    int RowsOnDisk() const
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        // Stays -1 if the query fails, which keeps an unreadable file or a missing table apart
        // from an empty table that gives 0.
        int rows = -1;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM prefs", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int(stmt, 0);
        // The statement goes first, since sqlite3_close refuses a connection that still has
        // unfinalized statements.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }

    test::TempDir m_dir;
    // Must follow m_dir, whose path it is built from. Nothing here creates the data folder, so the
    // store has to do so.
    std::filesystem::path m_path = m_dir.path() / "data" / "prefs.db";
};

TEST_F(PlayerPrefsTest, MissingKeysAndKeysOfAnotherTypeReadAsTheDefault)
{
    EXPECT_TRUE(PlayerPrefs::IsOpen());
    EXPECT_EQ(PlayerPrefs::GetString("missing"), "");
    EXPECT_EQ(PlayerPrefs::GetString("missing", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetFloat("missing", 1.0f), 1.0f);
    EXPECT_FALSE(PlayerPrefs::HasKey("missing"));

    PlayerPrefs::SetString("text", "5");
    PlayerPrefs::SetInt("number", 5);
    PlayerPrefs::SetFloat("factor", 0.5f);
    // The stored text is "5", yet it is not converted: a read of another type gives the default,
    // and so does the int 5 read as a float.
    EXPECT_EQ(PlayerPrefs::GetInt("text", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetFloat("number", -1.0f), -1.0f);
    EXPECT_EQ(PlayerPrefs::GetString("factor", "d"), "d");
    EXPECT_TRUE(PlayerPrefs::HasKey("text") && PlayerPrefs::HasKey("number") && PlayerPrefs::HasKey("factor"));

    PlayerPrefs::SetInt("text", 9); // a set replaces the type too
    EXPECT_EQ(PlayerPrefs::GetInt("text"), 9);
    EXPECT_EQ(PlayerPrefs::GetString("text", "gone"), "gone");
}

TEST_F(PlayerPrefsTest, ValuesSurviveARestartExactly)
{
    // The explicit length keeps all three characters; without it the string would end at the NUL
    // and hold just "a".
    const std::string withNul("a\0b", 3);
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"Privacy", "Privacy"},
        {"empty", ""},
        {"unicode", "简体中文 ✓"},
        {"nul", withNul},
        {"'; DROP TABLE prefs; --", "\"quoted\" 'value' ?1 :name"}};
    const std::vector<std::pair<std::string, int>> ints = {{"zero", 0}, {"min", INT_MIN}, {"max", INT_MAX}};
    // These are compared for exact equality after the restart. Text with six decimals, for
    // instance, would turn 1e-30f into 0.
    const std::vector<std::pair<std::string, float>> floats = {
        {"SOUND_VOLUME_FACTOR", 0.1f}, {"MUSIC_VOLUME_FACTOR", 1.0f}, {"tiny", 1e-30f}, {"negative", -3.25f}};
    for (const auto& [k, v] : strings)
        PlayerPrefs::SetString(k, v);
    for (const auto& [k, v] : ints)
        PlayerPrefs::SetInt(k, v);
    for (const auto& [k, v] : floats)
        PlayerPrefs::SetFloat(k, v);

    Reopen(); // closing saves by itself
    // The defaults in these loops differ from the stored values, so a lost key shows up. The key
    // "empty", for example, would read "default" instead of "".
    for (const auto& [k, v] : strings)
        EXPECT_EQ(PlayerPrefs::GetString(k, "default"), v) << k;
    for (const auto& [k, v] : ints)
        EXPECT_EQ(PlayerPrefs::GetInt(k, 42), v) << k;
    for (const auto& [k, v] : floats)
        EXPECT_EQ(PlayerPrefs::GetFloat(k, 42.0f), v) << k;
    // 5 strings, 3 ints and 4 floats make 12 rows. The key that looks like SQL was stored as plain
    // data, as the table is still there to be counted.
    EXPECT_EQ(RowsOnDisk(), static_cast<int>(strings.size() + ints.size() + floats.size()));
}

TEST_F(PlayerPrefsTest, WritesReachTheFileOnlyAtSaveOrClose)
{
    for (int i = 0; i < 10'000; ++i)
        PlayerPrefs::SetString("key" + std::to_string(i), "value" + std::to_string(i));
    // Zero rather than -1: the table already exists in the file, but none of the 10,000 values has
    // been written.
    EXPECT_EQ(RowsOnDisk(), 0);
    PlayerPrefs::Save();
    EXPECT_EQ(RowsOnDisk(), 10'000);
    PlayerPrefs::SetString("key1", "changed");
    PlayerPrefs::Save();
    Reopen();
    EXPECT_EQ(PlayerPrefs::GetString("key1"), "changed");
    // This key was not touched by the second save, so saving one change keeps the rows written
    // earlier.
    EXPECT_EQ(PlayerPrefs::GetString("key9999"), "value9999");
}

TEST_F(PlayerPrefsTest, DeletionsArePersistedToo)
{
    PlayerPrefs::SetString("a", "1");
    PlayerPrefs::SetString("b", "2");
    PlayerPrefs::Save();
    // The row is already in the file, so the deletion has to be written too; removing it from
    // memory alone would bring "a" back at the reopen.
    PlayerPrefs::DeleteKey("a");
    PlayerPrefs::DeleteKey("never-set");
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    Reopen();
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_EQ(PlayerPrefs::GetString("b"), "2");

    PlayerPrefs::DeleteAll();
    // Set after the wipe and before any save, so the wipe must reach the file ahead of this value
    // or "c" would be lost. One row remains.
    PlayerPrefs::SetInt("c", 3);
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
    Reopen();
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
    EXPECT_EQ(PlayerPrefs::GetInt("c"), 3);
    EXPECT_EQ(RowsOnDisk(), 1);
}

TEST_F(PlayerPrefsTest, SafeFromManyThreadsWithSavesInBetween)
{
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        // The thread number is captured by value because the loop goes on changing t. It is part
        // of the key, so no two threads write the same one and each can expect its own value back.
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < PER_THREAD; ++i)
                {
                    const std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
                    PlayerPrefs::SetInt(key, i);
                    if (PlayerPrefs::GetInt(key, -1) != i)
                        ADD_FAILURE() << key;
                    // Runs at i = 0, 100, 200, 300 and 400, so 20 saves in all mix with the writes
                    // of the other threads.
                    if (i % 100 == 0)
                        PlayerPrefs::Save();
                }
            });
    }
    for (auto& t : threads)
        t.join();
    // Reopened after the joins, so the 4 x 500 values checked below come from the file.
    Reopen();
    for (int t = 0; t < THREADS; ++t)
        for (int i = 0; i < PER_THREAD; ++i)
            ASSERT_EQ(PlayerPrefs::GetInt("t" + std::to_string(t) + "_" + std::to_string(i), -1), i);
}

TEST_F(PlayerPrefsTest, UnopenableFileIsLoggedAndTheStoreKeepsWorkingInMemory)
{
    test::LogCapture log;
    // A receiver of the log (the game log, the console) may itself use the store.
    const int reader = engine::Debug::AddLogMessageReceived([](const std::string&, const std::string&, LogType)
                                                            { (void)PlayerPrefs::HasKey("k"); });
    const auto blocker = m_dir.path() / "not-a-folder";
    test::WriteFile(blocker, "a file where a folder should be");
    PlayerPrefs::Open(blocker / "prefs.db");
    EXPECT_FALSE(PlayerPrefs::IsOpen());
    ASSERT_EQ(log.Count(LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("PlayerPrefs: cannot open '" + (blocker / "prefs.db").string() + "'"));
    EXPECT_TRUE(log.Contains("preferences are kept in memory only"));

    PlayerPrefs::SetString("k", "v");
    PlayerPrefs::Save();
    EXPECT_EQ(PlayerPrefs::GetString("k"), "v");
    EXPECT_EQ(log.Count(LogType::Error), 1u); // saving in memory is not an error
    engine::Debug::RemoveLogMessageReceived(reader);
}

TEST_F(PlayerPrefsTest, CorruptFileIsLoggedAndLeftUntouched)
{
    // Closed first, so that the store neither holds the file nor writes to it while the garbage is
    // put in place.
    PlayerPrefs::Close();
    const std::string garbage(4096, 'x');
    test::WriteFile(m_path, garbage);
    test::LogCapture log;
    PlayerPrefs::Open(m_path);
    EXPECT_FALSE(PlayerPrefs::IsOpen());
    // The quoted text is SQLite's own message for a file without its header. The streamed
    // condition shows what was logged instead if the check fails.
    EXPECT_TRUE(log.Contains("file is not a database")) << (log.entries().empty() ? "" : log.entries()[0].condition);

    PlayerPrefs::SetFloat("f", 2.5f);
    EXPECT_EQ(PlayerPrefs::GetFloat("f"), 2.5f);
    // The float set above is still in memory here; closing must drop it rather than write over a
    // file that could not be read.
    PlayerPrefs::Close();
    EXPECT_EQ(test::ReadFile(m_path), garbage);
}

TEST_F(PlayerPrefsTest, OpeningAnotherFileSavesTheFirst)
{
    PlayerPrefs::SetString("first", "1");
    const auto other = m_dir.path() / "other.db";
    // No save or close comes before this, so the switch itself has to write "first" to the old
    // file.
    PlayerPrefs::Open(other);
    EXPECT_FALSE(PlayerPrefs::HasKey("first"));
    PlayerPrefs::SetString("second", "2");
    PlayerPrefs::Open(m_path);
    EXPECT_EQ(PlayerPrefs::GetString("first"), "1");
    EXPECT_FALSE(PlayerPrefs::HasKey("second"));
}
} // namespace
} // namespace hk::engine
