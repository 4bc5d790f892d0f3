#include "CryptTestKeys.h"
#include "net/crypt/RSADERParser.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::Bytes;

TEST(RsaKeyPair, PrivateHalfDeciphersWhatThePublicHalfEnciphers)
{
    const auto& keys = test::SharedPacketKeys();
    EXPECT_TRUE(keys.pair.privateKeyPem.starts_with("-----BEGIN PRIVATE KEY-----\n"));
    const Bytes secret = {9, 8, 7, 6, 5, 4, 3, 2};
    const auto cipher = engine::Crypto::RsaPkcs1Encrypt(keys.pair.publicKeyDer, secret);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(RsaPkcs1Decrypt(keys.pair.privateKeyPem, *cipher), secret);
    EXPECT_NE(keys.pair.publicKeyDer, test::OtherPacketKeys().pair.publicKeyDer);
}

TEST(RsaKeyPair, BadKeysAndCiphertextsGiveNothing)
{
    const auto& keys = test::SharedPacketKeys();
    auto cipher = *engine::Crypto::RsaPkcs1Encrypt(keys.pair.publicKeyDer, Bytes{1, 2, 3});
    EXPECT_FALSE(RsaPkcs1Decrypt("not a key", cipher));
    EXPECT_FALSE(RsaPkcs1Decrypt(test::OtherPacketKeys().pair.privateKeyPem, cipher));
    EXPECT_FALSE(RsaPkcs1Decrypt(keys.pair.privateKeyPem, Bytes(cipher.begin(), cipher.end() - 1)));
    EXPECT_FALSE(GenerateRsaKeyPair(256));
    EXPECT_FALSE(GenerateRsaKeyPair(0));
}

TEST(RsaKeyPair, SizeFollowsTheBits)
{
    const auto pair = GenerateRsaKeyPair(1024);
    ASSERT_TRUE(pair);
    EXPECT_EQ(RSADERParser::ParsePublicKey(pair->publicKeyDer).Modulus.size(), 129u);
}
} // namespace
} // namespace hk
