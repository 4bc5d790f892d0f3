/*
 * Creates Ed25519 keys, signs and verifies with them through OpenSSL, and converts bytes to and
 * from base64. Private keys travel as PEM text and public keys as raw bytes, so each call builds
 * its own OpenSSL objects and shares no state with another. Owning handles free those objects on
 * every return path.
 */
#include "engine/services/Signature.h"

#include "engine/services/OpenSslHandle.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace hk::engine
{
namespace
{
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslFree<BIO_free_all>>;

bool IsBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}
} // namespace

std::optional<Signature::KeyPair> Signature::GenerateEd25519()
{
    EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!raw)
        return std::nullopt;
    PkeyPtr key(raw);
    KeyPair pair;
    pair.publicKey.resize(PUBLIC_KEY_SIZE);
    std::size_t length = pair.publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), pair.publicKey.data(), &length) != 1 || length != PUBLIC_KEY_SIZE)
        return std::nullopt;
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The null cipher and password arguments make this PEM unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the text is copied out before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    if (size <= 0 || !data)
        return std::nullopt;
    pair.privatePem.assign(data, static_cast<std::size_t>(size));
    return pair;
}

std::optional<Bytes> Signature::SignEd25519(std::string_view privatePem, ByteView message)
{
    BioPtr bio(BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size())));
    if (!bio)
        return std::nullopt;
    PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // PEM can carry other key types, such as RSA, which would parse without error.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return std::nullopt;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    Bytes signature(SIGNATURE_SIZE);
    std::size_t length = signature.size();
    // No digest is named because Ed25519 does its own hashing; it also takes the message in one
    // call, not in pieces.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
        length != SIGNATURE_SIZE)
        return std::nullopt;
    return signature;
}

bool Signature::VerifyEd25519(ByteView publicKey, ByteView message, ByteView signature)
{
    if (publicKey.size() != PUBLIC_KEY_SIZE || signature.size() != SIGNATURE_SIZE)
        return false;
    PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    // OpenSSL reports a mismatch as 0 and other errors possibly as negative values, so only a
    // result of exactly 1 counts.
    return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

std::string Signature::Base64Encode(ByteView data)
{
    // Four characters for every started group of three bytes, plus the NUL that EVP_EncodeBlock
    // appends: 32 bytes need 44 + 1, and the resize below drops the NUL.
    std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(), static_cast<int>(data.size()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::optional<Bytes> Signature::Base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // Stops at two, so a third "=" is left for the alphabet check, which rejects it.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (!IsBase64Char(text[i]))
            return std::nullopt;
    Bytes out(text.size() / 4 * 3);
    const int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0 || static_cast<std::size_t>(n) < padding)
        return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: 44 characters ending in one "=" give 33, cut
    // here to 32. The comparison that follows refuses "QR==", which decodes to the same byte as
    // "QQ==".
    out.resize(static_cast<std::size_t>(n) - padding);
    // Stray bits in the last character would let two texts stand for one key.
    if (Base64Encode(out) != text)
        return std::nullopt;
    return out;
}
} // namespace hk::engine
