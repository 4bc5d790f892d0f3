// libFuzzer target for the check of a signed update list: the input is the signature file's
// 64 bytes followed by the list. Whatever it holds, the check never crashes and accepts only
// the one list that the fixed key really signed; the key setting's base64 reader takes a text
// only when writing the bytes back gives that same text.

#include "engine/services/Signature.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <string_view>

namespace
{
using hk::engine::Bytes;
using hk::engine::Signature;

// The key of the seed corpus: Ed25519 from the private bytes 0x01 0x02 ... 0x20.
struct Fixture
{
    Bytes publicKey;
    Bytes signedList;
    Bytes signature;

    Fixture()
    {
        std::uint8_t seed[32];
        for (int i = 0; i < 32; ++i)
            seed[i] = static_cast<std::uint8_t>(i + 1);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed), EVP_PKEY_free);
        publicKey.resize(Signature::PUBLIC_KEY_SIZE);
        std::size_t length = publicKey.size();
        if (!key || EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &length) != 1)
            std::abort();
        const std::string_view list = R"([{"appVersion": "1.0.0.0", "updateList": []}])";
        signedList.assign(list.begin(), list.end());
        signature.resize(Signature::SIGNATURE_SIZE);
        length = signature.size();
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
            EVP_DigestSign(ctx.get(), signature.data(), &length, signedList.data(), signedList.size()) != 1)
            std::abort();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Fixture fixture;
    const std::size_t split = size < Signature::SIGNATURE_SIZE ? size : Signature::SIGNATURE_SIZE;
    const hk::engine::ByteView signature(data, split);
    const hk::engine::ByteView list(data + split, size - split);
    if (Signature::VerifyEd25519(fixture.publicKey, list, signature) &&
        !(Bytes(list.begin(), list.end()) == fixture.signedList &&
          Bytes(signature.begin(), signature.end()) == fixture.signature))
        std::abort(); // a forgery

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto decoded = Signature::Base64Decode(text); decoded && Signature::Base64Encode(*decoded) != text)
        std::abort();
    return 0;
}
