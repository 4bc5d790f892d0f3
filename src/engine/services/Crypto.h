#pragma once
// The cryptography the framework calls on, over OpenSSL 3. Every operation is safe from any
// thread. A failed operation returns no value (std::nullopt or false) and writes nothing out;
// callers log their own texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hk::engine
{
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using Md5Digest = std::array<std::uint8_t, 16>;

class Crypto
{
public:
    static Md5Digest Md5(ByteView data);
    static Md5Digest Md5(std::string_view text);
    // 32 lower-case hexadecimal digits.
    static std::string Md5Hex(ByteView data);
    static std::string Md5Hex(std::string_view text);
    // The digest of a file's bytes, read in chunks; on failure `error` (when given) receives the
    // cause, e.g. "No such file or directory".
    static std::optional<Md5Digest> Md5File(const std::filesystem::path& path, std::string* error = nullptr);
    static std::optional<std::string> Md5FileHex(const std::filesystem::path& path, std::string* error = nullptr);

    static std::string ToHex(ByteView data);

    // AES-256-ECB with PKCS#7 padding; the key is 32 bytes. Decrypt fails on a length that is
    // not a multiple of 16 and on bad padding.
    static std::optional<Bytes> AesEcbEncrypt(ByteView key, ByteView plain);
    static std::optional<Bytes> AesEcbDecrypt(ByteView key, ByteView cipher);

    // Single DES in ECB mode without padding; the key is 8 bytes and the input a multiple of 8.
    static std::optional<Bytes> DesEcbEncrypt(ByteView key, ByteView plain);
    static std::optional<Bytes> DesEcbDecrypt(ByteView key, ByteView cipher);

    // RSA encryption with PKCS#1 v1.5 padding (type 2) under a public key given as DER or PEM,
    // either an X.509 SubjectPublicKeyInfo or a PKCS#1 RSAPublicKey. The data may be at most
    // the modulus length minus 11 bytes; the result is the modulus length.
    static std::optional<Bytes> RsaPkcs1Encrypt(ByteView publicKey, ByteView data);
    // The same under a key given as big-endian modulus and exponent (a leading zero is allowed).
    static std::optional<Bytes> RsaPkcs1Encrypt(ByteView modulus, ByteView exponent, ByteView data);

    // Bytes from the operating system's secure generator.
    static bool RandomBytes(std::span<std::uint8_t> out);
    static std::optional<Bytes> RandomBytes(std::size_t count);
};
} // namespace hk::engine
