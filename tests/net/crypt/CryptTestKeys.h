#pragma once
// Packet keys for the cipher tests: one real RSA pair made with OpenSSL for the whole program
// (key generation is the slow part), its public half wrapped under a fixed unwrap key, and a
// scope that puts both into the settings as a package's settings.json would.

#include "engine/services/Crypto.h"
#include "net/crypt/RsaKeyPair.h"

#include <string>

namespace hk::test
{
struct PacketKeys
{
    RsaKeyPair pair;
    engine::Bytes unwrapKey;
    engine::Bytes wrappedPublicKey;
};

// The program's pair (512 bits: the wrapped form is 96 bytes) under the given unwrap key.
const PacketKeys& SharedPacketKeys();
// A second, unrelated pair under the same unwrap key.
const PacketKeys& OtherPacketKeys();

// Spaces in the text are ignored.
engine::Bytes FromHexText(std::string hex);

// Loads the settings text for the duration of a test, cleared afterwards.
class ScopedSettings
{
public:
    explicit ScopedSettings(const std::string& json);
    // PacketUnwrapKey and PacketPublicKey of the keys.
    explicit ScopedSettings(const PacketKeys& keys);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;
};

std::string PacketKeysJson(const PacketKeys& keys);
} // namespace hk::test
