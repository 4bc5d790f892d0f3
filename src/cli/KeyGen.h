#pragma once
// `hearthkit keygen`: fresh values of every key setting, printed as a JSON object ready to
// merge into a package's settings.json, the RSA private half of PacketPublicKey written to a
// file for the game server, and the Ed25519 private half of UpdateListPublicKey written as
// PEM beside it (FILE.sign.pem) for signing update lists. Both files get mode 0600; existing
// files are kept unless forced.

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

// The same fresh keys as settings (name, value) in settings order, the private halves written
// to `privateKeyFile` and `privateKeyFile`.sign.pem as GenerateKeys writes them (never over
// existing files); throws
// std::runtime_error naming what failed.
std::vector<std::pair<std::string, std::string>> MakeKeySettings(const std::string& privateKeyFile);
} // namespace hk::cli
