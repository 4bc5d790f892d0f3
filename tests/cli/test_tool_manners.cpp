// What every tool does with a taken port and with bad arguments.

#include "CliTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace hk
{
namespace
{
TEST(ToolManners, AServerRefusesAPortAnotherServerListensOn)
{
    test::TempDir dir;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"serve-update", dir.path().string()}, std::vector<std::string>{"serve-game"}})
    {
        std::vector<std::string> first = command;
        first.insert(first.begin(), HK_CLI_PATH);
        first.insert(first.end(), {"--port", "0"});
        test::ChildProcess running(first);
        const std::string line = running.FirstLine();
        ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
        const std::string port = line.substr(line.rfind(':') + 1);

        std::vector<std::string> second = command;
        second.insert(second.end(), {"--port", port});
        test::ProcessResult r = test::RunHearthkit(second);
        EXPECT_EQ(r.status, 1) << command[0] << ": " << r.out;
        EXPECT_EQ(r.out.find("listening on"), std::string::npos) << command[0];
        EXPECT_NE(r.err.find(port), std::string::npos) << r.err;
        running.Stop();
    }
}

TEST(ToolManners, UsageErrorsAreOneLineNamingTheArgumentAndStatusTwo)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* names;
    };
    const std::vector<Case> cases = {
        {{"new"}, "NAME"},
        {{"dev"}, "SOURCE"},
        {{"check"}, "PACKAGE"},
        {{"run", ".", "--frames", "-3"}, "--frames"},
        {{"serve-game", "--port", "70000"}, "--port"},
        {{"api", "--bogus"}, "--bogus"},
    };
    for (const Case& c : cases)
    {
        test::ProcessResult r = test::RunHearthkit(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}
} // namespace
} // namespace hk
