/*
 * Makes RSA key pairs and deciphers with their private half, through OpenSSL's EVP interface. The
 * PEM text that GenerateRsaKeyPair writes is the form RsaPkcs1Decrypt reads back. Every OpenSSL
 * object sits in an owning pointer, so each early return frees what was made so far.
 */
#include "net/crypt/RsaKeyPair.h"

#include "engine/services/OpenSslHandle.h"

#include <climits>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace hk
{
namespace
{
using engine::OpenSslFree;
using engine::PkeyCtxPtr;
using engine::PkeyPtr;
using BioPtr = std::unique_ptr<BIO, OpenSslFree<BIO_free>>;
} // namespace

std::optional<RsaKeyPair> GenerateRsaKeyPair(int bits)
{
    // A negative count would turn into a huge size in the cast below.
    if (bits <= 0)
        return std::nullopt;
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits)));
    if (!key)
        return std::nullopt;
    RsaKeyPair pair;
    // With a null output i2d_PUBKEY only reports the length, which sizes the buffer for the second
    // call.
    const int derSize = i2d_PUBKEY(key.get(), nullptr);
    if (derSize <= 0)
        return std::nullopt;
    pair.publicKeyDer.resize(static_cast<std::size_t>(derSize));
    // The call advances the pointer it is given past the bytes written, hence a separate variable.
    unsigned char* out = pair.publicKeyDer.data();
    if (i2d_PUBKEY(key.get(), &out) != derSize)
        return std::nullopt;

    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    char* text = nullptr;
    // The text still belongs to the BIO, so it is copied before the BIO goes.
    const long size = BIO_get_mem_data(bio.get(), &text);
    if (size <= 0 || !text)
        return std::nullopt;
    pair.privateKeyPem.assign(text, static_cast<std::size_t>(size));
    return pair;
}

std::optional<engine::Bytes> RsaPkcs1Decrypt(std::string_view privateKeyPem, engine::ByteView cipher)
{
    // BIO_new_mem_buf takes its length as an int.
    if (privateKeyPem.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    BioPtr bio(BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())));
    PkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key)
        return std::nullopt;
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return std::nullopt;
    // The first call gives an upper bound, the second the true length: with a 2048-bit key the
    // buffer starts at 256 bytes and an 8-byte message shrinks it to 8.
    std::size_t size = 0;
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, cipher.data(), cipher.size()) != 1)
        return std::nullopt;
    engine::Bytes plain(size);
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &size, cipher.data(), cipher.size()) != 1)
        return std::nullopt;
    plain.resize(size);
    return plain;
}
} // namespace hk
