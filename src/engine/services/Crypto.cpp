/*
 * Wraps OpenSSL's digests, block ciphers, RSA encryption and random bytes behind calls that take
 * and return plain byte buffers. The algorithms are fetched once, on first use, into a shared
 * table that is only read afterwards. AES and DES go through one cipher routine and differ in key
 * size and padding; both forms of RSA key end in the same encryption step. Failures of the
 * ciphers, RSA and file hashing come back as an empty optional, and OpenSSL objects made for a
 * single call are released by their smart pointers on each way out.
 */
#include "engine/services/Crypto.h"

#include "engine/core/Log.h"
#include "engine/services/OpenSslHandle.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace hk::engine
{
namespace
{
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslFree<EVP_CIPHER_CTX_free>>;
using DecoderCtxPtr = std::unique_ptr<OSSL_DECODER_CTX, OpenSslFree<OSSL_DECODER_CTX_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslFree<BN_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, OpenSslFree<OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, OpenSslFree<OSSL_PARAM_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
struct FileCloser
{
    // std::unique_ptr does not call its deleter for null, so a failed fopen does not reach fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::size_t AES_KEY_SIZE = 32;
constexpr std::size_t DES_KEY_SIZE = 8;
constexpr std::size_t DES_BLOCK = 8;
constexpr std::size_t FILE_CHUNK = 64 * 1024;

// Single DES lives in OpenSSL's legacy provider. Loading any provider by hand stops the default
// one from loading by itself, so both are loaded, once, before the algorithms are fetched.
struct Algorithms
{
    EVP_MD* md5 = nullptr;
    EVP_CIPHER* aes256Ecb = nullptr;
    EVP_CIPHER* desEcb = nullptr;

    // A provider that fails to load is only logged. The fetch that needed it then leaves a null
    // pointer, which RunCipher answers with an empty result, so AES still works when only the
    // legacy provider is absent.
    Algorithms()
    {
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
        if (!standard)
            Debug::LogError("Crypto: the OpenSSL default provider could not be loaded");
        if (!legacy)
            Debug::LogError("Crypto: the OpenSSL legacy provider could not be loaded; single DES is unavailable");
        md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
        aes256Ecb = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
        desEcb = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    }
};

// Fetched on first use and kept for the life of the process (threads may use them at exit).
const Algorithms& Algos()
{
    static const Algorithms* algorithms = new Algorithms;
    return *algorithms;
}

// The key's length is not checked here: OpenSSL reads as many bytes as the cipher needs, so
// callers must check it first. ECB has no initialisation vector, hence the null.
std::optional<Bytes> RunCipher(const EVP_CIPHER* cipher, ByteView key, ByteView input, bool encrypt, bool padding)
{
    // OpenSSL takes lengths as int; the margin of 64 keeps the output length, which can be a block
    // longer than the input, within int too.
    if (!cipher || input.size() > static_cast<std::size_t>(INT_MAX) - 64)
        return std::nullopt;
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), nullptr, encrypt ? 1 : 0, nullptr) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    // Leaves room for a block of padding: 16 bytes of AES input encrypt to 32, while 20 bytes get
    // a buffer of 36 that is cut to 32 at the end.
    Bytes out(input.size() + static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher)));
    int updated = 0;
    int finished = 0;
    // The final step writes behind what the update wrote. When decrypting with padding, it is also
    // where malformed padding is noticed and makes the call fail.
    if (EVP_CipherUpdate(ctx.get(), out.data(), &updated, input.data(), static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + updated, &finished) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(updated + finished));
    return out;
}

std::optional<Bytes> RunDes(ByteView key, ByteView input, bool encrypt)
{
    // DES runs without padding in both directions, so the input must be whole blocks and the
    // output has the same length: 24 bytes are accepted, 20 are refused.
    if (key.size() != DES_KEY_SIZE || input.size() % DES_BLOCK != 0)
        return std::nullopt;
    return RunCipher(Algos().desEcb, key, input, encrypt, false);
}

// The key is borrowed and stays the caller's to free. PKCS#1 v1.5 padding takes at least 11 bytes,
// so a 2048-bit key accepts up to 245 bytes of data; more makes the call fail.
std::optional<Bytes> RsaEncryptWith(EVP_PKEY* key, ByteView data)
{
    if (!key || !EVP_PKEY_is_a(key, "RSA"))
        return std::nullopt;
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return std::nullopt;
    // The first call, without an output buffer, only asks for the largest size; the second
    // encrypts and sets the size really used.
    std::size_t size = 0;
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, data.data(), data.size()) != 1)
        return std::nullopt;
    Bytes out(size);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &size, data.data(), data.size()) != 1)
        return std::nullopt;
    out.resize(size);
    return out;
}
} // namespace

Md5Digest Crypto::Md5(ByteView data)
{
    Md5Digest digest{};
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &size, Algos().md5, nullptr);
    return digest;
}

Md5Digest Crypto::Md5(std::string_view text)
{
    return Md5(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string Crypto::Md5Hex(ByteView data)
{
    return ToHex(Md5(data));
}

std::string Crypto::Md5Hex(std::string_view text)
{
    return ToHex(Md5(text));
}

std::optional<Md5Digest> Crypto::Md5File(const std::filesystem::path& path, std::string* error)
{
    auto fail = [&](int code) -> std::optional<Md5Digest>
    {
        if (error)
            *error = std::strerror(code);
        return std::nullopt;
    };
    // Cleared so that an old error is not reported as the reason for this one; if nothing sets it,
    // the failure is given as EIO.
    errno = 0;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return fail(errno ? errno : EIO);
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex2(ctx.get(), Algos().md5, nullptr) != 1)
        return fail(ENOMEM);
    std::vector<std::uint8_t> chunk(FILE_CHUNK);
    while (true)
    {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (n > 0)
            EVP_DigestUpdate(ctx.get(), chunk.data(), n);
        // A short read means the end or an error, and ferror tells them apart. A file of 150000
        // bytes is read as 65536, 65536 and 18928; one of exactly 65536 needs a second read, which
        // returns 0.
        if (n < chunk.size())
        {
            if (std::ferror(file.get()))
                return fail(errno ? errno : EIO);
            break;
        }
    }
    Md5Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1)
        return fail(EIO);
    return digest;
}

std::optional<std::string> Crypto::Md5FileHex(const std::filesystem::path& path, std::string* error)
{
    auto digest = Md5File(path, error);
    if (!digest)
        return std::nullopt;
    return ToHex(*digest);
}

std::string Crypto::ToHex(ByteView data)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (std::uint8_t b : data)
    {
        // High half first: 0xA7 gives 'a', then '7'.
        out += DIGITS[b >> 4];
        out += DIGITS[b & 0x0F];
    }
    return out;
}

std::optional<Bytes> Crypto::AesEcbEncrypt(ByteView key, ByteView plain)
{
    if (key.size() != AES_KEY_SIZE)
        return std::nullopt;
    return RunCipher(Algos().aes256Ecb, key, plain, true, true);
}

std::optional<Bytes> Crypto::AesEcbDecrypt(ByteView key, ByteView cipher)
{
    // Padding adds 1 to 16 bytes when encrypting, so a valid ciphertext is never empty and is a
    // whole number of 16-byte blocks.
    if (key.size() != AES_KEY_SIZE || cipher.empty() || cipher.size() % 16 != 0)
        return std::nullopt;
    return RunCipher(Algos().aes256Ecb, key, cipher, false, true);
}

std::optional<Bytes> Crypto::DesEcbEncrypt(ByteView key, ByteView plain)
{
    return RunDes(key, plain, true);
}

std::optional<Bytes> Crypto::DesEcbDecrypt(ByteView key, ByteView cipher)
{
    return RunDes(key, cipher, false);
}

std::optional<Bytes> Crypto::RsaPkcs1Encrypt(ByteView publicKey, ByteView data)
{
    // Called only for its side effect: the providers are loaded before OpenSSL looks up RSA,
    // whichever function of this class is used first.
    Algos();
    EVP_PKEY* raw = nullptr;
    // No input type or structure given: DER and PEM, SubjectPublicKeyInfo and RSAPublicKey.
    DecoderCtxPtr decoder(
        OSSL_DECODER_CTX_new_for_pkey(&raw, nullptr, nullptr, "RSA", OSSL_KEYMGMT_SELECT_PUBLIC_KEY, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;
    // The decoder moves the pointer and the length forward as it reads, so it is given local
    // copies.
    const unsigned char* input = publicKey.data();
    std::size_t length = publicKey.size();
    if (OSSL_DECODER_from_data(decoder.get(), &input, &length) != 1)
        return std::nullopt;
    PkeyPtr key(raw);
    return RsaEncryptWith(key.get(), data);
}

std::optional<Bytes> Crypto::RsaPkcs1Encrypt(ByteView modulus, ByteView exponent, ByteView data)
{
    Algos();
    if (modulus.size() > static_cast<std::size_t>(INT_MAX) || exponent.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    // Both numbers are read as unsigned, most significant byte first: the exponent bytes 01 00 01
    // make 65537. Empty input reads as zero and is refused below.
    BignumPtr n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
    BignumPtr e(BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
    if (!n || !e || BN_is_zero(n.get()) || BN_is_zero(e.get()))
        return std::nullopt;
    ParamBldPtr builder(OSSL_PARAM_BLD_new());
    // The builder keeps references to the two numbers until OSSL_PARAM_BLD_to_param copies them
    // out, so `n` and `e` must live at least that long.
    if (!builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return std::nullopt;
    ParamPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return std::nullopt;
    PkeyPtr key(raw);
    return RsaEncryptWith(key.get(), data);
}

bool Crypto::RandomBytes(std::span<std::uint8_t> out)
{
    Algos();
    if (out.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    // An empty span succeeds without asking OpenSSL. After a false result the buffer must not be
    // used as random data.
    return out.empty() || RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

// A count of 0 gives an empty buffer, which is a success and differs from the empty optional of a
// failure.
std::optional<Bytes> Crypto::RandomBytes(std::size_t count)
{
    Bytes out(count);
    if (!RandomBytes(std::span<std::uint8_t>(out)))
        return std::nullopt;
    return out;
}
} // namespace hk::engine
