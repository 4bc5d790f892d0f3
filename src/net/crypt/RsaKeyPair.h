#pragma once
// The server's half of the key exchange: making an RSA key pair and deciphering what a client
// enciphered under its public half (PKCS#1 v1.5, as ProtoEncrypt::Init sends it). Used by the
// key generator and by peers that play the server.

#include "engine/services/Crypto.h"

#include <optional>
#include <string>
#include <string_view>

namespace hk
{
struct RsaKeyPair
{
    engine::Bytes publicKeyDer; // X.509 SubjectPublicKeyInfo
    std::string privateKeyPem;  // PKCS#8, unencrypted
};

// The public exponent is 65537. nullopt when OpenSSL refuses (e.g. fewer than 512 bits).
std::optional<RsaKeyPair> GenerateRsaKeyPair(int bits);
// nullopt for a key that does not load or a ciphertext that does not decipher.
std::optional<engine::Bytes> RsaPkcs1Decrypt(std::string_view privateKeyPem, engine::ByteView cipher);
} // namespace hk
