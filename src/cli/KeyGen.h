#pragma once
// `hearthkit keygen`: fresh values of every key setting, printed as a JSON object ready to
// merge into a package's settings.json, and the RSA private half of PacketPublicKey written
// to a file for the game server (mode 0600; an existing file is kept unless forced).

#include <string>
#include <utility>
#include <vector>

namespace hk::cli
{
struct KeyGenOptions
{
    std::string privateKeyFile;
    bool force = false;
};

// The exit status; a failure prints one error line on standard error, no keys, and gives 1.
int GenerateKeys(const KeyGenOptions& options);

// The same fresh keys as settings (name, value) in settings order, the private half written
// to `privateKeyFile` as GenerateKeys writes it (never over an existing file); throws
// std::runtime_error naming what failed.
std::vector<std::pair<std::string, std::string>> MakeKeySettings(const std::string& privateKeyFile);
} // namespace hk::cli
