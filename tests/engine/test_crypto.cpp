/*
 * Checks Crypto's digests, ciphers and random bytes against published vectors, round trips and
 * input that must be refused. FromHex and FromText turn literals into Bytes, and the ciphers
 * answer with optionals, so a refusal shows as an empty one. The AES tests expect PKCS#7 padding
 * and the DES tests none, which is why the two give different lengths for the same input. RsaTest
 * makes one key pair for its suite, encodes the public half with OpenSSL directly and decrypts
 * with the private half, so Crypto's RSA encryption is judged by code outside Crypto.
 */
#include "engine/services/Crypto.h"
#include "support/TestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <thread>

namespace hk::engine
{
namespace
{
// Takes two digits per byte, so "0a1" gives the single byte 0x0a and the odd last digit is
// dropped. A pair that does not start with a number makes std::stoi throw, which fails the test.
Bytes FromHex(std::string_view hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Keeps the characters as they are: "01" becomes the bytes 0x30 0x31, where FromHex would give
// 0x01.
Bytes FromText(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

TEST(Crypto, Md5OfKnownTexts)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const auto& [text, hex] : cases)
    {
        EXPECT_EQ(Crypto::Md5Hex(text), hex);
        EXPECT_EQ(Crypto::Md5Hex(ByteView(FromText(text))), hex);
        // The raw digest must hold the same sixteen bytes, in the same order, as the hex text
        // spells out.
        const Md5Digest raw = Crypto::Md5(text);
        EXPECT_EQ(Bytes(raw.begin(), raw.end()), FromHex(hex));
    }
}

TEST(Crypto, Md5OfAFileMatchesItsBytesAcrossChunks)
{
    test::TempDir dir;
    // 204807 bytes: the odd 7 leaves a partial chunk at the end for any even read size. The
    // pattern repeats every 253 bytes, out of step with power-of-two chunks, so a chunk skipped or
    // read twice changes the digest.
    std::string big(200 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 253);
    const std::vector<std::string> contents = {"", "abc", big};
    for (const auto& content : contents)
    {
        const auto path = dir.path() / "file.bin";
        test::WriteFile(path, content);
        std::string error;
        const auto hex = Crypto::Md5FileHex(path, &error);
        ASSERT_TRUE(hex.has_value()) << error;
        // The in-memory digest is the reference here; the known texts above tie that one to
        // published values.
        EXPECT_EQ(*hex, Crypto::Md5Hex(content));
        EXPECT_EQ(Crypto::Md5File(path), Crypto::Md5(content));
    }
}

TEST(Crypto, Md5OfAFileThatCannotBeReadGivesTheCause)
{
    test::TempDir dir;
    // The causes are the system's texts for ENOENT and EISDIR. On Linux a directory can be opened
    // for reading and fails only when read, so the two rows can fail at different steps.
    const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {dir.path() / "missing.bin", "No such file or directory"},
        {dir.path(), "Is a directory"},
    };
    for (const auto& [path, cause] : cases)
    {
        std::string error;
        EXPECT_FALSE(Crypto::Md5FileHex(path, &error).has_value());
        EXPECT_EQ(error, cause);
        EXPECT_FALSE(Crypto::Md5File(path).has_value()); // without an error text
    }
}

// FIPS-197 appendix C.3 and SP 800-38A F.1.5 (first block), AES-256.
TEST(Crypto, AesEcbKnownAnswersThenPkcs7Block)
{
    struct Case
    {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const std::vector<Case> cases = {
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
         "8ea2b7ca516745bfeafc49904b496089"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "6bc1bee22e409f96e93d7e117393172a",
         "f3eed1bdb5d2a03c064b5a7e3db181f8"},
    };
    for (const auto& c : cases)
    {
        const Bytes key = FromHex(c.key);
        const auto out = Crypto::AesEcbEncrypt(key, FromHex(c.plain));
        ASSERT_TRUE(out.has_value());
        ASSERT_EQ(out->size(), 32u); // a whole block of padding follows block-aligned input
        // The published vectors cover one block without padding, so only the first 16 of the 32
        // bytes are compared with them.
        EXPECT_EQ(Crypto::ToHex(ByteView(*out).first(16)), c.cipher);
        // The padding block is sixteen 0x10 bytes under the same key.
        const auto padding = Crypto::AesEcbEncrypt(key, Bytes(16, 0x10));
        // ECB enciphers each block on its own, so bytes 16 to 31 must equal the first block of a
        // separate encryption of the padding bytes. That second result is 32 bytes long too, and
        // only its first half is read.
        EXPECT_TRUE(std::equal(out->begin() + 16, out->end(), padding->begin()));
    }
}

TEST(Crypto, AesEcbRoundTripsEveryLengthAndRepeatsEqualBlocks)
{
    // The 32 characters serve as 32 raw key bytes, the AES-256 length, and are not read as hex.
    const Bytes key = FromText("0123456789abcdef0123456789abcdef");
    // The sizes sit on both sides of the 16-byte block edge, with the empty input and a longer one
    // that ends mid-block.
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 100u})
    {
        Bytes plain(size);
        for (std::size_t i = 0; i < size; ++i)
            plain[i] = static_cast<std::uint8_t>(i * 7);
        const auto cipher = Crypto::AesEcbEncrypt(key, plain);
        ASSERT_TRUE(cipher.has_value());
        // Padding adds 1 to 16 bytes: 0 and 15 give 16, 16 and 17 give 32, and 100 gives 112.
        EXPECT_EQ(cipher->size(), (size / 16 + 1) * 16);
        EXPECT_EQ(Crypto::AesEcbDecrypt(key, *cipher), plain);
    }
    const auto twice = Crypto::AesEcbEncrypt(key, Bytes(32, 0x42));
    // Equal plain blocks must give equal cipher blocks under ECB. A chained mode would pass the
    // round trips above but fail here.
    EXPECT_TRUE(std::equal(twice->begin(), twice->begin() + 16, twice->begin() + 16));
}

TEST(Crypto, AesEcbRejectsBadPaddingLengthsAndKeys)
{
    const Bytes key = FromText("0123456789abcdef0123456789abcdef");
    // One enciphered block alone decrypts to its plain text, whose last byte is then the padding.
    auto blockEndingWith = [&](std::uint8_t last)
    {
        Bytes plain(16, 0x01);
        plain.back() = last;
        Bytes block = *Crypto::AesEcbEncrypt(key, plain);
        // Encrypting 16 bytes yields 32. Dropping the second block, the real padding, makes the
        // chosen last byte count as the padding length when decrypting.
        block.resize(16);
        return block;
    };
    // A PKCS#7 padding length runs from 1 to 16, so 0x00 lies just below the range and 0x11, which
    // is 17, just above it.
    EXPECT_FALSE(Crypto::AesEcbDecrypt(key, blockEndingWith(0x00)).has_value());
    EXPECT_FALSE(Crypto::AesEcbDecrypt(key, blockEndingWith(0x11)).has_value());
    EXPECT_EQ(Crypto::AesEcbDecrypt(key, blockEndingWith(0x01)), Bytes(15, 0x01)); // valid padding
    EXPECT_FALSE(Crypto::AesEcbDecrypt(key, Bytes(17, 0)).has_value());
    // Even an empty plain text enciphers to one block of padding, so an empty cipher text cannot
    // be valid.
    EXPECT_FALSE(Crypto::AesEcbDecrypt(key, Bytes{}).has_value());
    // Keys of 31 and 33 bytes bracket the required 32. The cipher text in the second call is one
    // whole block, so its length is no reason for the refusal.
    EXPECT_FALSE(Crypto::AesEcbEncrypt(Bytes(31, 0), Bytes(4, 0)).has_value());
    EXPECT_FALSE(Crypto::AesEcbDecrypt(Bytes(33, 0), Bytes(16, 0)).has_value());
}

// The classic worked example and two NIST variable-plaintext/variable-key entries.
TEST(Crypto, DesEcbKnownAnswersWithoutPadding)
{
    struct Case
    {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const std::vector<Case> cases = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    };
    for (const auto& c : cases)
    {
        const auto cipher = Crypto::DesEcbEncrypt(FromHex(c.key), FromHex(c.plain));
        // Stops before the optional is dereferenced below. OpenSSL 3 keeps single DES in its
        // legacy provider, which an installation may lack.
        ASSERT_TRUE(cipher.has_value()) << "single DES unavailable";
        EXPECT_EQ(Crypto::ToHex(*cipher), c.cipher);
        EXPECT_EQ(Crypto::DesEcbDecrypt(FromHex(c.key), *cipher), FromHex(c.plain));
    }
}

TEST(Crypto, DesEcbNeedsWholeBlocksAndAnEightByteKey)
{
    const Bytes key = FromHex("133457799bbcdff1");
    // Zero bytes are a whole number of blocks, so the result is an empty value and not a missing
    // one; an empty optional would not compare equal to Bytes{}.
    EXPECT_EQ(Crypto::DesEcbEncrypt(key, Bytes{}), Bytes{});
    EXPECT_EQ(Crypto::DesEcbEncrypt(key, Bytes(24, 7))->size(), 24u); // no padding block
    // None of these is a multiple of 8, and both directions must refuse them rather than pad or
    // cut the data.
    for (std::size_t size : {1u, 7u, 9u, 15u})
    {
        EXPECT_FALSE(Crypto::DesEcbEncrypt(key, Bytes(size, 0)).has_value());
        EXPECT_FALSE(Crypto::DesEcbDecrypt(key, Bytes(size, 0)).has_value());
    }
    EXPECT_FALSE(Crypto::DesEcbEncrypt(Bytes(7, 1), Bytes(8, 0)).has_value());
}

// Four threads run 200 rounds each with the same keys, so state shared between calls inside Crypto
// would show up as wrong round trips.
TEST(Crypto, CiphersWorkFromManyThreadsAtOnce)
{
    const Bytes desKey = FromHex("133457799bbcdff1");
    const Bytes aesKey(32, 9);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // The lambda refers to the keys and the counter on this stack frame, so the threads must
        // be joined before the function ends.
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 200; ++i)
                {
                    const Bytes plain(16, static_cast<std::uint8_t>(i));
                    auto des = Crypto::DesEcbEncrypt(desKey, plain);
                    auto aes = Crypto::AesEcbEncrypt(aesKey, plain);
                    // The order matters: each optional is tested before it is dereferenced. A
                    // round adds at most one failure, whichever cipher broke, and the digest is
                    // checked only for its 32 hex digits.
                    if (!des || Crypto::DesEcbDecrypt(desKey, *des) != plain || !aes ||
                        Crypto::AesEcbDecrypt(aesKey, *aes) != plain || Crypto::Md5Hex(ByteView(plain)).size() != 32)
                        ++failures;
                }
            });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

// Lets unique_ptr release OpenSSL keys, which must go back through EVP_PKEY_free and not delete.
struct PkeyFree
{
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A fresh RSA key pair and the public half in every form the encryption accepts.
class RsaTest : public ::testing::Test
{
protected:
    // Generating 2048-bit keys is slow, so the suite's tests share one pair and must not change
    // it.
    static void SetUpTestSuite() { s_key.reset(EVP_RSA_gen(2048)); }
    // Frees the key when the suite ends, ahead of the destruction of static objects at exit, when
    // OpenSSL may already have cleaned up.
    static void TearDownTestSuite() { s_key.reset(); }

    // The public key in `format` ("DER", "PEM") and `structure` ("SubjectPublicKeyInfo",
    // "type-specific": PKCS#1 RSAPublicKey).
    static Bytes Encode(const char* format, const char* structure)
    {
        OSSL_ENCODER_CTX* ctx =
            OSSL_ENCODER_CTX_new_for_pkey(s_key.get(), EVP_PKEY_PUBLIC_KEY, format, structure, nullptr);
        // Starting from null makes OSSL_ENCODER_to_data allocate the buffer itself. The bytes are
        // copied out and the buffer freed here; on failure the result stays empty, which callers
        // check.
        unsigned char* data = nullptr;
        std::size_t size = 0;
        Bytes out;
        if (ctx && OSSL_ENCODER_to_data(ctx, &data, &size) == 1)
            out.assign(data, data + size);
        OPENSSL_free(data);
        OSSL_ENCODER_CTX_free(ctx);
        return out;
    }

    // Returns the number big-endian with no leading zeros, as BN_bn2bin writes it: 65537 comes out
    // as 01 00 01. OpenSSL allocates the BIGNUM because the pointer starts null, and it is freed
    // here.
    static Bytes Param(const char* name)
    {
        BIGNUM* bn = nullptr;
        EVP_PKEY_get_bn_param(s_key.get(), name, &bn);
        Bytes out(static_cast<std::size_t>(BN_num_bytes(bn)));
        BN_bn2bin(bn, out.data());
        BN_free(bn);
        return out;
    }

    static Bytes Decrypt(const Bytes& cipher)
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, s_key.get(), nullptr);
        EVP_PKEY_decrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        std::size_t size = 0;
        // Without an output buffer this call only reports the largest possible size, 256 bytes for
        // this key. The second call sets the true length, 8 for an 8-byte secret, and the buffer
        // is cut to it; a failure gives empty Bytes.
        EVP_PKEY_decrypt(ctx, nullptr, &size, cipher.data(), cipher.size());
        Bytes out(size);
        const bool ok = EVP_PKEY_decrypt(ctx, out.data(), &size, cipher.data(), cipher.size()) == 1;
        EVP_PKEY_CTX_free(ctx);
        out.resize(ok ? size : 0);
        return out;
    }

    static PkeyPtr s_key;
};

PkeyPtr RsaTest::s_key;

TEST_F(RsaTest, EncryptsUnderEveryKeyFormAndThePrivateKeyDecrypts)
{
    const Bytes secret = FromHex("0011223344556677");
    const std::vector<std::pair<std::string, Bytes>> keys = {
        {"DER SubjectPublicKeyInfo", Encode("DER", "SubjectPublicKeyInfo")},
        {"PEM SubjectPublicKeyInfo", Encode("PEM", "SubjectPublicKeyInfo")},
        {"DER RSAPublicKey", Encode("DER", "type-specific")},
        {"PEM RSAPublicKey", Encode("PEM", "type-specific")},
    };
    for (const auto& [form, key] : keys)
    {
        SCOPED_TRACE(form);
        // Empty means that Encode failed, which would otherwise look like a fault in the
        // encryption.
        ASSERT_FALSE(key.empty());
        const auto first = Crypto::RsaPkcs1Encrypt(key, secret);
        const auto second = Crypto::RsaPkcs1Encrypt(key, secret);
        ASSERT_TRUE(first.has_value() && second.has_value());
        // The cipher text is as long as the modulus: 2048 / 8 bytes.
        EXPECT_EQ(first->size(), 256u);
        EXPECT_NE(*first, *second); // random padding
        EXPECT_EQ(Decrypt(*first), secret);
    }
}

TEST_F(RsaTest, EncryptsUnderModulusAndExponentWithOrWithoutALeadingZero)
{
    const Bytes secret = FromText("session!");
    Bytes modulus = Param(OSSL_PKEY_PARAM_RSA_N);
    const Bytes exponent = Param(OSSL_PKEY_PARAM_RSA_E);
    EXPECT_EQ(exponent, FromHex("010001"));
    // The modulus has 256 bytes in the first pass and 257 in the second. Both must name the same
    // key, since a leading zero does not change the number.
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto cipher = Crypto::RsaPkcs1Encrypt(modulus, exponent, secret);
        ASSERT_TRUE(cipher.has_value());
        EXPECT_EQ(Decrypt(*cipher), secret);
        modulus.insert(modulus.begin(), 0x00); // as a DER INTEGER holds it
    }
}

TEST_F(RsaTest, RejectsOversizedDataAndKeysThatAreNotRsaPublicKeys)
{
    const Bytes key = Encode("DER", "SubjectPublicKeyInfo");
    // PKCS#1 v1.5 needs 11 bytes of the 256: two fixed ones, at least eight random ones and a zero
    // separator. That leaves 245.
    EXPECT_TRUE(Crypto::RsaPkcs1Encrypt(key, Bytes(245, 1)).has_value()); // modulus length - 11
    EXPECT_FALSE(Crypto::RsaPkcs1Encrypt(key, Bytes(246, 1)).has_value());

    // This key is well-formed DER in the same outer structure as the RSA one, so it must be
    // refused for its algorithm and not for failing to parse.
    PkeyPtr ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    unsigned char* raw = nullptr;
    const int size = i2d_PUBKEY(ec.get(), &raw);
    const Bytes ecKey(raw, raw + size);
    OPENSSL_free(raw);
    Bytes truncated = key;
    // Half of the DER keeps an outer length that points past the end of the data.
    truncated.resize(truncated.size() / 2);
    for (const Bytes& bad : {ecKey, truncated, FromText("not a key"), Bytes{}})
        EXPECT_FALSE(Crypto::RsaPkcs1Encrypt(bad, Bytes(8, 1)).has_value());
    EXPECT_FALSE(Crypto::RsaPkcs1Encrypt(Bytes{}, FromHex("010001"), Bytes(8, 1)).has_value());
}

TEST(Crypto, RandomBytesAreFreshEachTime)
{
    const auto a = Crypto::RandomBytes(32);
    const auto b = Crypto::RandomBytes(32);
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(a->size(), 32u);
    // Two independent 32-byte draws match with a chance of 1 in 2^256, so equality means the
    // generator repeats itself.
    EXPECT_NE(*a, *b);
    // Asking for nothing succeeds with an empty value, as opposed to the empty optional of a
    // failure.
    EXPECT_EQ(Crypto::RandomBytes(0), Bytes{});
}
} // namespace
} // namespace hk::engine
