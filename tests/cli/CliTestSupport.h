#pragma once
// Runs the hearthkit executable under test with its arguments, as a user would.

#include "support/ChildProcess.h"

#include <string>
#include <vector>

namespace hk::test
{
inline ProcessResult RunHearthkit(std::vector<std::string> args)
{
    args.insert(args.begin(), HK_CLI_PATH);
    return RunProcess(args);
}
} // namespace hk::test
