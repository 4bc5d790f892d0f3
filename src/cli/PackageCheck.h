#pragma once
// `hearthkit check PACKAGE`: verifies an assembled game package against what the start-up
// needs (docs/package.md) and lists every problem at once, so that one look shows all a run
// would otherwise stop at one by one.

#include <filesystem>
#include <string>
#include <vector>

namespace hk::cli
{
// One line per problem, each naming the file and what is wrong with it.
std::vector<std::string> CheckPackage(const std::filesystem::path& package);

// Exit status 0 (no problems), 1 (problems, listed on standard output), 2 (not a folder).
int RunCheck(const std::string& package);
} // namespace hk::cli
