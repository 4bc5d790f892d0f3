/*
 * Checks the text that SprotoUtil makes from byte buffers and sproto objects, comparing whole
 * strings so that tabs, spaces and line ends count. Objects are mostly rendered into a string
 * through a small helper. The logging forms are read back from a log capture, which must exist
 * before the call it is to record. The last test changes the application's global paths and puts
 * them back.
 */
#include "engine/core/Application.h"
#include "net/SprotoUtil.h"
#include "net/sproto/SpObject.h"
#include "net/sproto/SpStream.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <numeric>

namespace hk
{
namespace
{
// Each byte equals its own offset (up to 255), so a dump shows directly which part of the buffer
// was read.
std::vector<std::uint8_t> Sequence(int n)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// DumpObject appends to the string it is given, so each call starts from an empty one.
std::string Render(const SpObject* obj, int tab = 0)
{
    std::string str;
    SprotoUtil::DumpObject(obj, tab, str);
    return str;
}

// The dash stands between groups, not after them: 8 bytes end without one, and the ninth brings it
// in. The count limits the line, as with 3 of 16 bytes.
TEST(SprotoUtil, DumpLineSeparatesEveryEighthByte)
{
    struct Case
    {
        int bytes;
        int count;
        const char* line;
    };
    const Case cases[] = {
        {16, 16, "00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F \n"},
        {8, 8, "00 01 02 03 04 05 06 07 \n"},
        {9, 9, "00 01 02 03 04 05 06 07 - 08 \n"},
        {1, 1, "00 \n"},
        {0, 0, "\n"},
        {16, 3, "00 01 02 \n"},
        {4, 10, "00 01 02 03 \n"}, // never past the buffer
    };
    for (const auto& c : cases)
        EXPECT_EQ(SprotoUtil::DumpLine(Sequence(c.bytes), c.count), c.line) << c.bytes << "/" << c.count;
    EXPECT_EQ(SprotoUtil::DumpLine(std::vector<std::uint8_t>{0xAB, 0xFF}, 2), "AB FF \n");
}

TEST(SprotoUtil, DumpStreamLogsFromThePositionInLinesOf16)
{
    SpStream stream(Sequence(40));
    // 38 of the 40 bytes are left, which makes lines of 16, 16 and 6 in a single log entry.
    // Dumping must leave the position at 2, so that a stream can be logged in the middle of being
    // read.
    stream.SetPosition(2);
    test::LogCapture log;
    SprotoUtil::DumpStream(stream);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].condition, "02 03 04 05 06 07 08 09 - 0A 0B 0C 0D 0E 0F 10 11 \n"
                                          "12 13 14 15 16 17 18 19 - 1A 1B 1C 1D 1E 1F 20 21 \n"
                                          "22 23 24 25 26 27 \n");
    EXPECT_EQ(stream.Position(), 2);
}

TEST(SprotoUtil, ScalarsAndNulls)
{
    struct Case
    {
        SpObject obj;
        int tab;
        const char* text;
    };
    const Case cases[] = {
        {SpObject(42), 0, "42\n"},
        {SpObject(std::int64_t{-5000000000}), 2, "\t\t-5000000000\n"},
        {SpObject(true), 1, "\tTrue\n"},
        {SpObject(false), 0, "False\n"},
        {SpObject("hi"), 0, "hi\n"},
        {SpObject(2.5), 0, "2.5\n"},
        {SpObject(SpBytes{0x01, 0xAB}), 0, "01 AB\n"},
        {SpObject(), 1, "\t<null>\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Render(&c.obj, c.tab), c.text) << c.text;
    // A missing object and an object holding null differ: the first ignores the tab depth and adds
    // no line end.
    EXPECT_EQ(Render(nullptr, 3), "SpObject obj == null");
}

TEST(SprotoUtil, TablesAndArraysAsATree)
{
    SpObject table(ArgType::Table, {"what", "hi"});
    // A key and its value both stand one level below the table, so the value is not indented under
    // its key.
    EXPECT_EQ(Render(&table), "<table>\n\t<key : what>\n\thi\n");

    SpObject array(ArgType::Array, {1, 2});
    EXPECT_EQ(Render(&array), "<array>\n\t1\n\t2\n");

    // Keys of a string-keyed table in order; a null value shows as a missing object.
    SpObject nested(ArgType::Table, {"b", SpObject(ArgType::Array, {7, SpObject()}), "a", SpObject()});
    // The null under "a" is rendered as a missing object, which adds no line end, so the next key
    // follows on the same line. Inside the array a null keeps its own line.
    EXPECT_EQ(Render(&nested, 1), "\t<table>\n"
                                  "\t\t<key : a>\n"
                                  "SpObject obj == null"
                                  "\t\t<key : b>\n"
                                  "\t\t<array>\n"
                                  "\t\t\t7\n"
                                  "\t\t\t<null>\n");

    // A fixed-key table in key order, its absent fields left out.
    SpObject record = SpObject::CreateWithKeys(SpDict::SharedKeys({"name", "id", "email"}));
    record.Insert("email", "x@y");
    record.Insert("name", "ann");
    EXPECT_EQ(Render(&record), "<table>\n\t<key : name>\n\tann\n\t<key : email>\n\tx@y\n");
}

TEST(SprotoUtil, LoggingForms)
{
    SpObject table(ArgType::Table, {"what", "hi"});
    std::runtime_error failure("decode failed");
    test::LogCapture log;
    SprotoUtil::DumpObject(&table);
    SprotoUtil::DumpObjectWithMsg("req: ", &table);
    SprotoUtil::Log(SpObject(7));
    SprotoUtil::Log(SpObject(ArgType::Array, {1}));
    SprotoUtil::LogErrorEx("resend failed", failure, &table);
    ASSERT_EQ(log.entries().size(), 5u);
    EXPECT_EQ(log.entries()[0].condition, "<table>\n\t<key : what>\n\thi\n");
    EXPECT_EQ(log.entries()[1].condition, "req: <table>\n\t<key : what>\n\thi\n");
    // A scalar is logged without the line end that the rendered form has, while an array keeps it.
    EXPECT_EQ(log.entries()[2].condition, "7");
    EXPECT_EQ(log.entries()[3].condition, "<array>\n\t1\n");
    const test::LogEntry& error = log.entries()[4];
    EXPECT_EQ(error.type, engine::LogType::Error);
    // The start and the end are checked on their own, which leaves open what stands between the
    // exception's message and the object.
    EXPECT_TRUE(error.condition.starts_with("resend failed\ndecode failed\n")) << error.condition;
    EXPECT_TRUE(error.condition.ends_with("\n<table>\n\t<key : what>\n\thi\n")) << error.condition;
}

TEST(SprotoUtil, SmallHelpers)
{
    std::string str = "x";
    SprotoUtil::AddTab(str, 3);
    SprotoUtil::AddTab(str, 0);
    // A negative count adds nothing, just like 0.
    SprotoUtil::AddTab(str, -2);
    EXPECT_EQ(str, "x\t\t\t");
    EXPECT_NO_THROW(SprotoUtil::Assert(true));
    EXPECT_THROW(SprotoUtil::Assert(false), std::runtime_error);
    // Copied, because SetPaths replaces the value. The paths are shared by the whole process, and
    // the check in between is not fatal, so they are restored even when it fails.
    const std::string before = engine::Application::dataPath();
    engine::Application::SetPaths("/games/demo", engine::Application::streamingAssetsPath(),
                                  engine::Application::persistentDataPath());
    EXPECT_EQ(SprotoUtil::GetFullPath("proto/c2s.sproto"), "/games/demo/proto/c2s.sproto");
    engine::Application::SetPaths(before, engine::Application::streamingAssetsPath(),
                                  engine::Application::persistentDataPath());
}
} // namespace
} // namespace hk
