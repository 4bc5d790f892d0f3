/*
 * Makes RSA key pairs, wraps their public halves and loads them into the settings as JSON. Each
 * accessor keeps its own static, so key generation runs once per accessor and the two pairs
 * differ.
 */
#include "CryptTestKeys.h"

#include "app/Settings.h"
#include "net/crypt/ProtoEncrypt.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace hk::test
{
namespace
{
PacketKeys MakeKeys()
{
    auto pair = GenerateRsaKeyPair(512);
    if (!pair)
        throw std::runtime_error("OpenSSL made no RSA key pair");
    PacketKeys keys;
    keys.unwrapKey = FromHexText("0f1e2d3c4b5a6978");
    keys.wrappedPublicKey = ProtoEncrypt::EncodePublicKey(pair->publicKeyDer, keys.unwrapKey);
    // Moved last, because the wrapping above still reads the pair's public key.
    keys.pair = std::move(*pair);
    return keys;
}
} // namespace

const PacketKeys& SharedPacketKeys()
{
    static const PacketKeys keys = MakeKeys();
    return keys;
}

const PacketKeys& OtherPacketKeys()
{
    static const PacketKeys keys = MakeKeys();
    return keys;
}

engine::Bytes FromHexText(std::string hex)
{
    std::erase(hex, ' ');
    engine::Bytes bytes;
    // Takes two digits per byte and drops an odd last one: "abc" gives the single byte 0xAB.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string PacketKeysJson(const PacketKeys& keys)
{
    nlohmann::json doc = {{"PacketUnwrapKey", engine::Crypto::ToHex(keys.unwrapKey)},
                          {"PacketPublicKey", engine::Crypto::ToHex(keys.wrappedPublicKey)}};
    return doc.dump();
}

ScopedSettings::ScopedSettings(const std::string& json)
{
    Settings::Instance().LoadText(json, "settings.json");
}

ScopedSettings::ScopedSettings(const PacketKeys& keys) : ScopedSettings(PacketKeysJson(keys)) {}

// Clears the settings and does not bring back an earlier text, so scopes must not be nested.
ScopedSettings::~ScopedSettings()
{
    Settings::Instance().Clear();
}
} // namespace hk::test
