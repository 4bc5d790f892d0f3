#pragma once
// Ed25519 signatures over OpenSSL 3, and the strict base64 that settings carry keys in. Safe
// from any thread; a failed operation returns no value or false.

#include "engine/services/Crypto.h"

#include <optional>
#include <string>
#include <string_view>

namespace hk::engine
{
class Signature
{
public:
    static constexpr std::size_t PUBLIC_KEY_SIZE = 32;
    static constexpr std::size_t SIGNATURE_SIZE = 64;

    struct KeyPair
    {
        Bytes publicKey;        // the 32 raw bytes
        std::string privatePem; // PKCS#8 PEM
    };

    static std::optional<KeyPair> GenerateEd25519();
    // The 64-byte signature of `message` under an Ed25519 private key in PEM (PKCS#8, as
    // `openssl genpkey -algorithm ed25519` writes it); no value for any other key.
    static std::optional<Bytes> SignEd25519(std::string_view privatePem, ByteView message);
    // True only for a 32-byte key and a 64-byte signature that verifies over `message`.
    static bool VerifyEd25519(ByteView publicKey, ByteView message, ByteView signature);

    static std::string Base64Encode(ByteView data);
    // Standard alphabet with "=" padding, no white space; no value for anything else.
    static std::optional<Bytes> Base64Decode(std::string_view text);
};
} // namespace hk::engine
