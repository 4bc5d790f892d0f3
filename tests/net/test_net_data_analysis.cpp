/*
 * Drives the per-protocol traffic counters and compares the report they print with exact texts.
 * Byte counts go in either through the static SendData and RecieveData, which the global switch
 * gates, or straight into an instance through AddSendData and AddReceiveData. GetDeBugInfo then
 * joins the entries per name with two summary lines that it fetches from the installed string
 * lookup. The static path shares one singleton and one switch among the tests, so the fixture
 * resets them around each test.
 */
#include "net/NetDataAnalysis.h"
#include "net/SpRpc.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStream.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace hk
{
namespace
{
// Summary texts as a localisation table would hold them.
std::string Summary(std::int32_t id, std::span<const FormatArg> args)
{
    // The report asks for id 2 for its send summary and id 3 for its receive summary. N3 and N6
    // fix the decimals and group thousands, while the plain {0} prints the byte count without
    // separators.
    const char* format = id == 2 ? "Send:{0}Byte/{1:N3}KB/{2:N6}M" : id == 3 ? "Recv:{0}Byte/{1:N3}KB/{2:N6}M" : "?";
    return FormatComposite(format, args);
}

SpStream StreamOf(int length)
{
    // The buffer is 100 bytes larger than the frame, so a count taken from the wrong size shows
    // up: StreamOf(10) must add 10, not 110.
    return SpStream(std::vector<std::uint8_t>(static_cast<std::size_t>(length) + 100), 0,
                    static_cast<int>(length) + 100, length);
}

class NetDataAnalysisTest : public ::testing::Test
{
protected:
    NetDataAnalysisTest()
    {
        NetDataAnalysis::GetInstance().Clear();
        NetDataAnalysis::GetInstance().SetStringLookup(Summary);
    }
    ~NetDataAnalysisTest() override
    {
        // The first test expects the switch to be off without setting it, so a test that turned it
        // on must not leave it on.
        NetDataAnalysis::SetOpenNetAnalysis(false);
        NetDataAnalysis::GetInstance().Clear();
    }
};

TEST_F(NetDataAnalysisTest, SwitchedOffNothingCounts)
{
    EXPECT_FALSE(NetDataAnalysis::GetOpenAnalysis());
    SpProtocol protocol("sayhello", 1);
    NetDataAnalysis::SendData("sayhello", StreamOf(10));
    NetDataAnalysis::RecieveData(SpRpcResult(1, &protocol, SpRpcOp::Response, std::nullopt), StreamOf(10));
    // Without entries the line break before each summary remains, so the text starts with one.
    EXPECT_EQ(NetDataAnalysis::GetInstance().GetDeBugInfo(),
              "\nSend:0Byte/0.000KB/0.000000M\nRecv:0Byte/0.000KB/0.000000M");
}

TEST_F(NetDataAnalysisTest, TotalsPerNameInFirstSeenOrder)
{
    NetDataAnalysis::SetOpenNetAnalysis(true);
    ASSERT_TRUE(NetDataAnalysis::GetOpenAnalysis());
    SpProtocol hello("sayhello", 1);
    SpProtocol login("login", 2);
    // The frame's length counts, not the capacity of the buffer that holds it.
    NetDataAnalysis::SendData("sayhello", StreamOf(10));
    NetDataAnalysis::SendData("login", StreamOf(2000));
    NetDataAnalysis::SendData("sayhello", StreamOf(20));
    NetDataAnalysis::RecieveData(SpRpcResult(1, &login, SpRpcOp::Response, std::nullopt), StreamOf(5));
    NetDataAnalysis::RecieveData(SpRpcResult(2, &hello, SpRpcOp::Response, std::nullopt), StreamOf(7));
    // A result without a protocol has no name to count under. Its 9 bytes are absent from the
    // receive total, which is 5 + 7 = 12.
    NetDataAnalysis::RecieveData(SpRpcResult(3, nullptr, SpRpcOp::Unknown, std::nullopt), StreamOf(9));
    const std::string report = NetDataAnalysis::GetInstance().GetDeBugInfo();
    // KB divides by 1024 and M by 1048576: 2030 bytes give 1.982KB and 0.001936M. Each entry ends
    // in four spaces, and the first receive entry follows the send summary without a line break.
    EXPECT_EQ(report, "Proto:sayhello,Size:30Byte/0.029KB/0.000029M    "
                      "Proto:login,Size:2000Byte/1.953KB/0.001907M    \n"
                      "Send:2030Byte/1.982KB/0.001936M"
                      "Proto:login,Size:5Byte/0.005KB/0.000005M    "
                      "Proto:sayhello,Size:7Byte/0.007KB/0.000007M    \n"
                      "Recv:12Byte/0.012KB/0.000011M");
    // Nothing in between: the same text again.
    EXPECT_EQ(NetDataAnalysis::GetInstance().GetDeBugInfo(), report);
}

TEST_F(NetDataAnalysisTest, LargeTotalsAreGroupedAndDoNotWrap)
{
    NetDataAnalysis analysis;
    analysis.SetStringLookup(Summary);
    analysis.AddSendData("bulk", 1500000000);
    // The sum of 3000000000 is beyond the 2147483647 that a signed 32-bit total can hold. The
    // switch is off here, so the instance methods count without it.
    analysis.AddSendData("bulk", 1500000000);
    analysis.AddReceiveData("tiny", 1);
    EXPECT_EQ(analysis.GetDeBugInfo(), "Proto:bulk,Size:3000000000Byte/2,929,687.500KB/2,861.022949M    \n"
                                       "Send:3000000000Byte/2,929,687.500KB/2,861.022949M"
                                       "Proto:tiny,Size:1Byte/0.001KB/0.000001M    \n"
                                       "Recv:1Byte/0.001KB/0.000001M");
}

TEST_F(NetDataAnalysisTest, SummaryLinesComeFromTheLookup)
{
    NetDataAnalysis analysis;
    std::vector<std::int32_t> asked;
    analysis.SetStringLookup(
        [&asked](std::int32_t id, std::span<const FormatArg> args)
        {
            asked.push_back(id);
            EXPECT_EQ(args.size(), 3u);
            return std::string("[") + std::to_string(id) + "]";
        });
    analysis.AddSendData("a", 1);
    EXPECT_EQ(analysis.GetDeBugInfo(), "Proto:a,Size:1Byte/0.001KB/0.000001M    \n[2]\n[3]");
    // Only the two summaries go through the lookup, send first; the entry per name is formatted
    // without it.
    EXPECT_EQ(asked, (std::vector<std::int32_t>{2, 3}));
}

TEST_F(NetDataAnalysisTest, SendsFromManyThreadsWhileReporting)
{
    NetDataAnalysis::SetOpenNetAnalysis(true);
    SpProtocol hello("sayhello", 1);
    constexpr int PER_THREAD = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(
            [t]
            {
                const std::string name = t == 0 ? "heartbeat" : "sayhello";
                for (int i = 0; i < PER_THREAD; ++i)
                    NetDataAnalysis::SendData(name, StreamOf(3));
            });
    for (int i = 0; i < PER_THREAD; ++i)
    {
        NetDataAnalysis::RecieveData(SpRpcResult(i, &hello, SpRpcOp::Response, std::nullopt), StreamOf(2));
        if (i % 200 == 0)
        {
            // A report in the middle depends on thread timing, so only its presence is checked.
            EXPECT_FALSE(NetDataAnalysis::GetInstance().GetDeBugInfo().empty());
        }
    }
    for (auto& thread : threads)
        thread.join();
    const std::string report = NetDataAnalysis::GetInstance().GetDeBugInfo();
    // The order of first sight varies between runs, hence the searches instead of a whole text.
    // One thread sends heartbeat, 2000 * 3 = 6000 bytes; two send sayhello, 12000 bytes.
    EXPECT_NE(report.find("Proto:heartbeat,Size:6000Byte/"), std::string::npos) << report;
    EXPECT_NE(report.find("Proto:sayhello,Size:12000Byte/"), std::string::npos) << report;
    EXPECT_NE(report.find("Send:18000Byte/"), std::string::npos) << report;
    EXPECT_NE(report.find("Recv:4000Byte/"), std::string::npos) << report;
}
} // namespace
} // namespace hk
