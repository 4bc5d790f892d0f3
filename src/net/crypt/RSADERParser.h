#pragma once
// Reads the server's RSA public key from its DER form (an X.509 SubjectPublicKeyInfo). Only
// definite lengths of up to two bytes occur in such keys; anything else is refused with a
// DerError, and missing elements with std::out_of_range, never a crash.

#include "engine/services/Crypto.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace hk
{
class DerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One DER element: primitive elements keep their content bytes as they stand (an INTEGER keeps
// its leading zero byte), constructed ones their children in order.
struct DERNotation
{
    std::uint8_t tag = 0;
    engine::Bytes content;
    std::vector<DERNotation> constructed;
};

// Big-endian modulus and public exponent, as the key holds them.
struct RSAParameters
{
    engine::Bytes Modulus;
    engine::Bytes Exponent;
};

// An RSA public key that encrypts with PKCS#1 v1.5 padding (type 2).
class RSAEncoder
{
public:
    explicit RSAEncoder(RSAParameters parameters) : m_parameters(std::move(parameters)) {}
    // The modulus length in bytes; nullopt when the key is unusable or the data too long.
    std::optional<engine::Bytes> Encrypt(engine::ByteView data) const;
    const RSAParameters& parameters() const { return m_parameters; }

private:
    RSAParameters m_parameters;
};

class RSADERParser
{
public:
    static RSAEncoder CreateEncoder(engine::ByteView PubKeyBytes);
    // The algorithm identifier is not checked.
    static RSAParameters ParsePublicKey(engine::ByteView PubKeyBytes);
    // The element that starts `offset` bytes into the data (bytes after it are ignored).
    static DERNotation DERDecode(engine::ByteView data, std::size_t offset);
};
} // namespace hk
