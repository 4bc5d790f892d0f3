#include "CryptTestKeys.h"
#include "net/crypt/RSADERParser.h"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace hk
{
namespace
{
using engine::Bytes;
using test::FromHexText;

// OpenSSL's own reading of a DER public key's parameter ("n" or "e"), big-endian.
Bytes OpenSslParameter(const Bytes& der, const char* name)
{
    const unsigned char* in = der.data();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &in, static_cast<long>(der.size())),
                                                            EVP_PKEY_free);
    EXPECT_TRUE(key);
    BIGNUM* bn = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key.get(), name, &bn), 1);
    Bytes out(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_free(bn);
    return out;
}

Bytes WithoutLeadingZeros(Bytes bytes)
{
    while (!bytes.empty() && bytes.front() == 0)
        bytes.erase(bytes.begin());
    return bytes;
}

TEST(RSADERParser, ReadsModulusAndExponentAsOpenSslDoes)
{
    const Bytes& der = test::SharedPacketKeys().pair.publicKeyDer;
    const RSAParameters parameters = RSADERParser::ParsePublicKey(der);
    // A 512-bit modulus has its top bit set, so the INTEGER keeps a leading zero byte.
    ASSERT_EQ(parameters.Modulus.size(), 65u);
    EXPECT_EQ(parameters.Modulus[0], 0);
    EXPECT_EQ(WithoutLeadingZeros(parameters.Modulus), OpenSslParameter(der, OSSL_PKEY_PARAM_RSA_N));
    EXPECT_EQ(parameters.Exponent, (Bytes{0x01, 0x00, 0x01}));
    EXPECT_EQ(parameters.Exponent, OpenSslParameter(der, OSSL_PKEY_PARAM_RSA_E));
}

TEST(RSADERParser, EncoderEncryptsForThePrivateHalf)
{
    const auto& keys = test::SharedPacketKeys();
    const Bytes secret = {1, 2, 3, 4, 5, 6, 7, 8};
    auto cipher = RSADERParser::CreateEncoder(keys.pair.publicKeyDer).Encrypt(secret);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(cipher->size(), 64u);
    EXPECT_EQ(RsaPkcs1Decrypt(keys.pair.privateKeyPem, *cipher), secret);
    // Type 2 padding is random: the same data never enciphers the same way twice.
    EXPECT_NE(RSADERParser::CreateEncoder(keys.pair.publicKeyDer).Encrypt(secret), cipher);
}

TEST(RSADERParser, DecodesEveryLengthFormAndNesting)
{
    struct Case
    {
        const char* hex;
        std::size_t offset;
        std::uint8_t tag;
        const char* content; // primitive element
        std::size_t children;
    };
    const Case cases[] = {
        {"0403aabbcc", 0, 0x04, "aabbcc", 0},      {"ffff0481 02aabb", 2, 0x04, "aabb", 0},
        {"02820003 00abcd", 0, 0x02, "00abcd", 0}, {"0400", 0, 0x04, "", 0},
        {"300602010503010a", 0, 0x30, "", 2},      {"3081050201050500", 0, 0x30, "", 2},
        {"0401aaffffff", 0, 0x04, "aa", 0}, // bytes after the element are ignored
    };
    for (const auto& c : cases)
    {
        const DERNotation element = RSADERParser::DERDecode(FromHexText(c.hex), c.offset);
        EXPECT_EQ(element.tag, c.tag) << c.hex;
        EXPECT_EQ(element.content, FromHexText(c.content)) << c.hex;
        EXPECT_EQ(element.constructed.size(), c.children) << c.hex;
    }
    const DERNotation sequence = RSADERParser::DERDecode(FromHexText("3009020105a00404020aff"), 0);
    ASSERT_EQ(sequence.constructed.size(), 2u);
    EXPECT_EQ(sequence.constructed[0].content, Bytes{0x05});
    ASSERT_EQ(sequence.constructed[1].tag, 0xa0);
    ASSERT_EQ(sequence.constructed[1].constructed.size(), 1u);
    EXPECT_EQ(sequence.constructed[1].constructed[0].content, (Bytes{0x0a, 0xff}));
}

TEST(RSADERParser, RefusesMalformedElements)
{
    struct Case
    {
        const char* hex;
        std::size_t offset;
        const char* text; // part of the error text
    };
    const Case cases[] = {
        {"048301000000", 0, "DERGetNLength Unexpected length"},
        {"3080020105 0000", 0, "DERGetNLength Unexpected length"},
        {"04ff", 0, "DERGetNLength Unexpected length"},
        {"0405aabb", 0, "runs past the end"},
        {"0482ffff00", 0, "runs past the end"},
        {"0482ff", 0, "ends inside a length"},
        {"04", 0, "ends before a length"},
        {"", 0, "no element"},
        {"0400", 2, "no element"},
        {"0400", 3, "beyond"},
        // The child claims more than its parent holds.
        {"3003 0405aabbccddee", 0, "runs past the end"},
    };
    for (const auto& c : cases)
    {
        try
        {
            RSADERParser::DERDecode(FromHexText(c.hex), c.offset);
            ADD_FAILURE() << c.hex << " decoded";
        }
        catch (const DerError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << c.hex << ": " << e.what();
        }
    }
}

TEST(RSADERParser, DeepNestingIsAnErrorNotACrash)
{
    // 5000 nested SEQUENCEs around one empty OCTET STRING, each with a two-byte length.
    Bytes der = {0x04, 0x00};
    for (int i = 0; i < 5000 && der.size() < 0xfff0; ++i)
    {
        const std::size_t n = der.size();
        der.insert(der.begin(), {0x30, 0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    }
    EXPECT_THROW(RSADERParser::DERDecode(der, 0), DerError);
    EXPECT_THROW(RSADERParser::ParsePublicKey(der), DerError);
}

TEST(RSADERParser, KeysWithMissingPartsFail)
{
    // SubjectPublicKeyInfo with one element; a BIT STRING with nothing in it; an RSAPublicKey
    // with the modulus alone; a BIT STRING that is not DER inside.
    EXPECT_THROW(RSADERParser::ParsePublicKey(FromHexText("30053003060100")), std::out_of_range);
    EXPECT_THROW(RSADERParser::ParsePublicKey(FromHexText("3007300306010003 00")), DerError);
    EXPECT_THROW(RSADERParser::ParsePublicKey(FromHexText("300d3003060100 0306003003020105")), std::out_of_range);
    EXPECT_THROW(RSADERParser::ParsePublicKey(FromHexText("300a300306010003030004ff")), DerError);
    // A key whose numbers OpenSSL cannot use encrypts nothing.
    const RSAEncoder zero = RSADERParser::CreateEncoder(FromHexText("30103003060100 0309003006020100020101"));
    EXPECT_EQ(zero.parameters().Modulus, Bytes{0x00});
    EXPECT_FALSE(zero.Encrypt(Bytes{1, 2, 3}));
}
} // namespace
} // namespace hk
