#pragma once
// `hearthkit keygen`: fresh values of every key setting, printed as a JSON object ready to
// merge into a package's settings.json, and the RSA private half of PacketPublicKey written
// to a file for the game server (mode 0600; an existing file is kept unless forced).

#include <string>

namespace hk::cli
{
struct KeyGenOptions
{
    std::string privateKeyFile;
    bool force = false;
};

// The exit status; a failure prints one error line on standard error, no keys, and gives 1.
int GenerateKeys(const KeyGenOptions& options);
} // namespace hk::cli
