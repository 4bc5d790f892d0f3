/*
 * Writes archives with ZipWriter into a temporary folder and reads them back as bytes or through
 * AssetBundle. A test adds entries, which are checked and written when Commit is called, so errors
 * are expected there. Two promises are tested above the rest: equal content gives equal bytes,
 * whatever the order, file times or number of workers, and a failed commit leaves the folder as it
 * was. Input text is generated from a seed, so a test can make it again for comparison.
 */
#include "engine/assets/AssetBundle.h"
#include "engine/assets/ZipWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <random>

namespace hk::engine
{
namespace
{
// Compressible text that differs from file to file.
std::string Words(std::size_t size, unsigned seed)
{
    // The 7 in the loop below is the length of this list, so the two must change together.
    static const char* const WORDS[] = {"asset ", "bundle ", "panel ", "update ", "config\n", "sprite ", "x "};
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < size)
        out += WORDS[rng() % 7];
    // The loop may overshoot by part of a word, and this cuts the text to the exact size.
    out.resize(size);
    return out;
}

class ZipWriterTest : public ::testing::Test
{
protected:
    std::string Out(const char* name) const { return (dir.path() / name).string(); }

    test::TempDir dir;
    test::LogCapture log;
};

TEST_F(ZipWriterTest, TheSameInputGivesTheSameBytesWhateverTheOrderAndTheFileTimes)
{
    test::WriteFile(dir.path() / "b.txt", Words(3000, 1));
    test::WriteFile(dir.path() / "a.txt", Words(3000, 2));

    ZipWriter first(Out("1.zip"));
    first.AddFile("Assets/b.txt", (dir.path() / "b.txt").string());
    first.AddFile("Assets/a.txt", (dir.path() / "a.txt").string());
    // The length is given because the literal begins with a null byte. Without it the string would
    // end there and be empty.
    first.AddBytes("Assets/c.bin", std::string("\0\1\2", 3));
    first.Commit();

    // The second archive is built from the same content but with a source file dated 48 hours
    // earlier and the entries added in another order.
    std::filesystem::last_write_time(dir.path() / "a.txt",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    ZipWriter second(Out("2.zip"));
    second.AddBytes("Assets/c.bin", std::string("\0\1\2", 3));
    second.AddFile("Assets/a.txt", (dir.path() / "a.txt").string());
    second.AddFile("Assets/b.txt", (dir.path() / "b.txt").string());
    second.Commit();

    EXPECT_EQ(test::ReadFile(Out("1.zip")), test::ReadFile(Out("2.zip")));
    auto bundle = AssetBundle::LoadFromFile(Out("1.zip"));
    ASSERT_TRUE(bundle);
    ASSERT_EQ(bundle->entries().size(), 3u);
    EXPECT_EQ(bundle->entries()[0].name, "Assets/a.txt"); // sorted
    EXPECT_EQ(bundle->entries()[2].name, "Assets/c.bin");
    EXPECT_LT(bundle->entries()[0].compressedSize, bundle->entries()[0].size);
    // The entry is stored as "Assets/b.txt", yet its bare file name is enough to read it.
    EXPECT_EQ(bundle->ReadEntry("b.txt"), Words(3000, 1));
}

TEST_F(ZipWriterTest, TheBytesDoNotDependOnTheNumberOfWorkers)
{
    // Enough input for several workers.
    std::vector<std::string> contents;
    // Twelve entries of 1 MiB each, with the index as seed so that their contents differ.
    for (unsigned i = 0; i < 12; ++i)
        contents.push_back(Words(1u << 20, i));
    std::vector<double> shares;
    for (unsigned workers : {1u, 3u})
    {
        ZipWriter writer(Out(workers == 1 ? "one.zip" : "three.zip"));
        writer.SetMaxWorkers(workers);
        for (unsigned i = 0; i < contents.size(); ++i)
            writer.AddBytes("f" + std::to_string(i), contents[i]);
        // Emptied for each run, so the checks below look at the progress of one commit: it never
        // goes back and ends at exactly 1.
        shares.clear();
        writer.Commit([&shares](double share) { shares.push_back(share); });
        ASSERT_FALSE(shares.empty());
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        EXPECT_EQ(shares.back(), 1.0);
    }
    EXPECT_EQ(test::ReadFile(Out("one.zip")), test::ReadFile(Out("three.zip")));
    auto bundle = AssetBundle::LoadFromFile(Out("three.zip"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->ReadEntry("f11"), contents[11]);
    // No part archive is left beside the output.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.is_regular_file() ? 1 : 0;
    // Just one.zip and three.zip may remain.
    EXPECT_EQ(files, 2u);
}

TEST_F(ZipWriterTest, AFailedWriteLeavesNoArchiveAndKeepsAnEarlierOne)
{
    // The content isn't a real archive, only a marker: if the writer touches the file before it
    // has succeeded, the comparison at the end shows it.
    test::WriteFile(Out("kept.zip"), "earlier");
    struct Case
    {
        const char* what;
        std::string out;
        std::function<void(ZipWriter&)> fill;
        const char* message;
    };
    const Case cases[] = {
        {"repeated name", Out("kept.zip"),
         [](ZipWriter& w)
         {
             w.AddBytes("a", "1");
             w.AddBytes("a", "2");
         },
         "two entries are named a"},
        {"missing source", Out("kept.zip"),
         [this](ZipWriter& w)
         {
             w.AddBytes("a", "1");
             w.AddFile("b", (dir.path() / "nope.txt").string());
         },
         "cannot read"},
        {"missing folder", (dir.path() / "no" / "such" / "x.zip").string(), [](ZipWriter& w) { w.AddBytes("a", "1"); },
         "cannot write"},
        {"empty archive, missing folder", (dir.path() / "no" / "x.zip").string(), [](ZipWriter&) {}, "cannot write"},
    };
    for (const Case& c : cases)
    {
        ZipWriter writer(c.out);
        // Outside the try block, so filling the writer must not throw even for a repeated name or
        // a missing source. The error has to come from Commit.
        c.fill(writer);
        try
        {
            writer.Commit();
            ADD_FAILURE() << c.what << ": no error";
        }
        catch (const ZipWriteError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    EXPECT_EQ(test::ReadFile(Out("kept.zip")), "earlier");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.is_regular_file() ? 1 : 0;
    // Only kept.zip is left, so failed commits clean up their partial output too.
    EXPECT_EQ(files, 1u);
}

TEST_F(ZipWriterTest, AnArchiveWithoutEntriesIsAValidEmptyArchive)
{
    ZipWriter writer(Out("empty.zip"));
    writer.Commit();
    auto bundle = AssetBundle::LoadFromFile(Out("empty.zip"));
    // A writer without entries still has to produce a file, and one that the bundle reader
    // accepts.
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->entries().empty());
}
} // namespace
} // namespace hk::engine
