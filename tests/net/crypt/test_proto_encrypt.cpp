/*
 * Checks the packet cipher's frame layout, padding, key exchange and errors against results
 * computed with plain DES and RSA calls. The fixture loads the shared keys into the settings and
 * then builds the cipher; a test installs a session key with SetupDes or Init before it enciphers
 * anything. Padding is one 0x80 byte and then zeros up to a multiple of 8, so even a body that
 * fills its last block gains a further block. The tests outside the fixture call the static
 * helpers or build ciphers under settings of their own.
 */
#include "CryptTestKeys.h"
#include "app/Settings.h"
#include "net/crypt/ProtoEncrypt.h"
#include "net/crypt/RSADERParser.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace hk
{
namespace
{
using engine::Bytes;
using test::FromHexText;

// A plain frame as the connection builds it: two bytes reserved for the length, then the body.
SpStream PlainFrame(const Bytes& body)
{
    SpStream stream;
    stream.Write(static_cast<std::uint16_t>(0));
    stream.Write(body);
    return stream;
}

Bytes Body(std::size_t n)
{
    Bytes body(n);
    // The factor 37 is odd, so the values (11, 48, 85 and so on, modulo 256) repeat only after 256
    // bytes. Swapped or shifted blocks therefore show up in a comparison.
    for (std::size_t i = 0; i < n; ++i)
        body[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return body;
}

class ProtoEncryptTest : public ::testing::Test
{
protected:
    // Must be declared before m_cipher: members are built in this order, and the cipher's
    // constructor reads its keys from the settings.
    test::ScopedSettings m_settings{test::SharedPacketKeys()};
    ProtoEncrypt m_cipher;
    const Bytes m_key = FromHexText("133457799bbcdff1");

    // Enciphers a frame of the body and returns the frame's bytes.
    Bytes EncryptFrame(const Bytes& body)
    {
        SpStream stream = PlainFrame(body);
        std::span<const std::uint8_t> out;
        const int length = m_cipher.EncryptProtoBeforeSend(stream, out);
        EXPECT_GE(out.size(), static_cast<std::size_t>(length));
        // `out` spans the cipher's whole output buffer, not just the frame, so only the first
        // `length` bytes are taken. The copy lets a test keep a frame while the next one is
        // enciphered.
        return Bytes(out.begin(), out.begin() + length);
    }
};

TEST_F(ProtoEncryptTest, FrameLayoutFor0And8And13ByteBodies)
{
    struct Case
    {
        std::size_t body;
        std::uint8_t prefix;
        const char* padding;
    };
    // The prefix is the enciphered length: 13 bytes need 3 of padding to make 16 (0x10), while 8
    // bytes already fill a block and get 8 more, also 16.
    const Case cases[] = {
        {0, 0x08, "8000000000000000"},
        {8, 0x10, "8000000000000000"},
        {13, 0x10, "800000"},
        {7, 0x08, "80"},
    };
    m_cipher.SetupDes(m_key);
    for (const auto& c : cases)
    {
        const Bytes body = Body(c.body);
        const Bytes frame = EncryptFrame(body);
        // The prefix does not count its own two bytes, hence the 2 added here.
        ASSERT_EQ(frame.size(), 2u + c.prefix) << c.body;
        EXPECT_EQ(frame[0], 0) << c.body;
        EXPECT_EQ(frame[1], c.prefix) << c.body;
        Bytes expected = body;
        const Bytes padding = FromHexText(c.padding);
        expected.insert(expected.end(), padding.begin(), padding.end());
        // Deciphering with plain DES leaves the padding in place, so the padding bytes are
        // compared as well as the body.
        EXPECT_EQ(engine::Crypto::DesEcbDecrypt(m_key, Bytes(frame.begin() + 2, frame.end())), expected) << c.body;
    }
}

TEST_F(ProtoEncryptTest, FrameMatchesTheDesKnownAnswer)
{
    // The classic single-DES test vector: key 133457799BBCDFF1, 0123456789ABCDEF -> 85E813540F0AB405.
    m_cipher.SetupDes(m_key);
    const Bytes frame = EncryptFrame(FromHexText("0123456789abcdef"));
    // The 8-byte body fills one block and the padding takes another: 2 + 8 + 8 = 18.
    ASSERT_EQ(frame.size(), 18u);
    EXPECT_EQ(engine::Crypto::ToHex(Bytes(frame.begin(), frame.begin() + 10)), "001085e813540f0ab405");
    const Bytes padBlock(ProtoEncrypt::kPandding.begin(), ProtoEncrypt::kPandding.end());
    // ECB enciphers each block on its own, so the second block must equal the padding block
    // enciphered alone.
    EXPECT_EQ(Bytes(frame.begin() + 10, frame.end()), engine::Crypto::DesEcbEncrypt(m_key, padBlock));
}

TEST_F(ProtoEncryptTest, StreamKeepsItsPadding)
{
    m_cipher.SetupDes(m_key);
    SpStream stream = PlainFrame(Body(13));
    std::span<const std::uint8_t> out;
    m_cipher.EncryptProtoBeforeSend(stream, out);
    // Enciphering appends the padding to the caller's stream: 2 + 13 = 15 bytes become 18, and the
    // three new ones start at index 15.
    ASSERT_EQ(stream.Length(), 2 + 16);
    EXPECT_EQ(engine::Crypto::ToHex(stream.Buffer().subspan(15, 3)), "800000");
}

TEST_F(ProtoEncryptTest, DecryptingAFrameGivesTheBodyBack)
{
    m_cipher.SetupDes(m_key);
    // The sizes sit on both sides of the 8-byte block edge and of the first output buffer: 1015
    // bytes make a frame of 1018, 1016 bytes one of 1026, which no longer fits in 1024.
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 13u, 16u, 100u, 1015u, 1016u, 3000u})
    {
        const Bytes body = Body(n);
        const Bytes frame = EncryptFrame(body);
        // Offset 2 skips the length prefix, which is not enciphered; the length passed is that of
        // the cipher bytes alone.
        SpStream plain = m_cipher.DecryptAsSpStream(frame, 2, static_cast<int>(frame.size()) - 2);
        ASSERT_EQ(plain.Length(), static_cast<int>(n));
        EXPECT_EQ(Bytes(plain.Remaining().begin(), plain.Remaining().end()), body) << n;
        // Another object with the same key reads it too, padding kept by Decrypt.
        ProtoEncrypt other;
        other.SetupDes(m_key);
        const Bytes padded = other.Decrypt(frame, 2, static_cast<int>(frame.size()) - 2);
        EXPECT_EQ(ProtoEncrypt::CalcDataLen(padded), static_cast<int>(n));
        EXPECT_TRUE(std::equal(body.begin(), body.end(), padded.begin()));
    }
}

TEST_F(ProtoEncryptTest, EncryptWritesIntoTheCallersBuffer)
{
    m_cipher.SetupDes(m_key);
    const Bytes data = Body(30);
    Bytes out(40, 0xEE);
    // Ten bytes from offset 5: 16 cipher bytes written from offset 3.
    ASSERT_EQ(m_cipher.Encrypt(data, 5, 10, out, 3), 16);
    // Bytes 2 and 19 lie just outside the written range of 3 to 18, so they show a write that
    // starts early or runs over.
    EXPECT_EQ(out[2], 0xEE);
    EXPECT_EQ(out[19], 0xEE);
    const Bytes plain = m_cipher.Decrypt(out, 3, 16);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 10), Bytes(data.begin() + 5, data.begin() + 15));
    EXPECT_EQ(engine::Crypto::ToHex(Bytes(plain.begin() + 10, plain.end())), "800000000000");

    // Too small from the offset on: -1 and nothing written.
    Bytes small(20, 0xEE);
    // The padded size decides: 16 bytes need 24, more than the 20 available. In the next calls 8
    // bytes need 16, which from offset 5 would end at 21, and offset 25 is already past the end.
    // From offset 4 the 16 bytes end exactly at 20 and fit.
    EXPECT_EQ(m_cipher.Encrypt(data, 0, 16, small, 0), -1);
    EXPECT_EQ(m_cipher.Encrypt(data, 0, 8, small, 5), -1);
    EXPECT_EQ(m_cipher.Encrypt(data, 0, 8, small, 25), -1);
    EXPECT_EQ(small, Bytes(20, 0xEE));
    EXPECT_EQ(m_cipher.Encrypt(data, 0, 8, small, 4), 16);
    // A bad source range throws, unlike a short destination, which returns -1. Here 25 + 10 passes
    // the 30 bytes of data.
    EXPECT_THROW(m_cipher.Encrypt(data, 25, 10, out, 0), std::out_of_range);
    EXPECT_THROW(m_cipher.Encrypt(data, -1, 4, out, 0), std::out_of_range);
}

TEST_F(ProtoEncryptTest, OutputBufferGrowsToExactlyTheFrame)
{
    m_cipher.SetupDes(m_key);
    EXPECT_EQ(m_cipher.outBufferCapacity(), ProtoEncrypt::OUT_BUFFER_SIZE);
    // A body of 1015 pads to 1016 and its frame of 1018 fits the starting 1024; 1016 pads to 1024
    // and needs 1026. 2000 pads to 2008, giving 2010, and the later body of 10 leaves that
    // capacity alone.
    struct Case
    {
        std::size_t body;
        int capacity;
    };
    // In order: the buffer never shrinks.
    const Case cases[] = {{0, 1024}, {1014, 1024}, {1015, 1024}, {1016, 1026}, {1020, 1026}, {2000, 2010}, {10, 2010}};
    for (const auto& c : cases)
    {
        SpStream stream = PlainFrame(Body(c.body));
        std::span<const std::uint8_t> out;
        const int length = m_cipher.EncryptProtoBeforeSend(stream, out);
        EXPECT_EQ(length, ProtoEncrypt::CalcPanddingDataLen(static_cast<int>(c.body)) + 2) << c.body;
        EXPECT_EQ(m_cipher.outBufferCapacity(), c.capacity) << c.body;
        // The span covers the full capacity, so a sender has to use the returned length and not
        // out.size().
        EXPECT_EQ(out.size(), static_cast<std::size_t>(c.capacity)) << c.body;
    }
}

TEST_F(ProtoEncryptTest, BodiesTooLongForTheLengthPrefixAreRefused)
{
    m_cipher.SetupDes(m_key);
    // The longest body that fits: 65527 pads to 65528, which is 0xFFF8, and the prefix makes it
    // 65530. One byte more pads to 65536, which two bytes cannot express.
    SpStream fits = PlainFrame(Body(65527));
    std::span<const std::uint8_t> out;
    EXPECT_EQ(m_cipher.EncryptProtoBeforeSend(fits, out), 65530);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xF8);
    SpStream tooLong = PlainFrame(Body(65528));
    EXPECT_THROW(m_cipher.EncryptProtoBeforeSend(tooLong, out), std::length_error);
    // Still 2 + 65528 bytes: the refusal comes before any padding is appended to the stream.
    EXPECT_EQ(tooLong.Length(), 65530);
}

TEST_F(ProtoEncryptTest, DecryptAsSpStreamErrors)
{
    m_cipher.SetupDes(m_key);
    const Bytes data(16);
    try
    {
        // DES works on 8-byte blocks, so 12 is refused, and the message carries the offending
        // length.
        m_cipher.DecryptAsSpStream(data, 0, 12);
        ADD_FAILURE() << "len 12 accepted";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "proto Encrypt : DecryptAsSpStream : len % 8 != 0 len=12");
    }
    try
    {
        // An empty span counts as missing data and has its own exception type, separate from a bad
        // range.
        m_cipher.DecryptAsSpStream({}, 0, 8);
        ADD_FAILURE() << "missing data accepted";
    }
    catch (const MissingArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "proto Encrypt : DecryptAsSpStream : data == null");
    }
    EXPECT_THROW(m_cipher.DecryptAsSpStream(data, 8, 16), std::out_of_range);
    // -8 is a multiple of 8, so it passes the block check and has to be caught as a range error.
    EXPECT_THROW(m_cipher.DecryptAsSpStream(data, 0, -8), std::out_of_range);
    // Zero length over existing data is valid and gives an empty stream.
    EXPECT_EQ(m_cipher.DecryptAsSpStream(data, 0, 0).Length(), 0);
}

TEST_F(ProtoEncryptTest, PlainTextWithoutPaddingGivesAnEmptyStream)
{
    m_cipher.SetupDes(m_key);
    // Going back from the end over zeros, the first other byte must be 0x80 and must lie in the
    // last 8 bytes. These rows break that rule with an all-zero last block, a final 0x01, a 0x80
    // only in the first block, or 0x7f in its place. The result is an empty stream and no
    // exception, so a caller cannot tell it from an empty body.
    for (const char* plainHex :
         {"0102030405060708 0000000000000000", "0102030405060708 0000000000000001", "0102030405060708 0000000000008001",
          "8000000000000000 0000000000000000", "0102030405060708 7f00000000000000"})
    {
        const Bytes cipher = *engine::Crypto::DesEcbEncrypt(m_key, FromHexText(plainHex));
        EXPECT_EQ(m_cipher.DecryptAsSpStream(cipher, 0, 16).Length(), 0) << plainHex;
    }
    // The last block holds one data byte before its 0x80, so the length is 8 + 1 = 9.
    const Bytes good = *engine::Crypto::DesEcbEncrypt(m_key, FromHexText("0102030405060708 0980000000000000"));
    EXPECT_EQ(m_cipher.DecryptAsSpStream(good, 0, 16).Length(), 9);
}

TEST(ProtoEncryptPadding, LengthsFollowTheScheme)
{
    // Between 1 and 8 bytes are added, never 0: 15 becomes 16, but 16 becomes 24.
    for (auto [in, out] : {std::pair{0, 8}, {1, 8}, {7, 8}, {8, 16}, {13, 16}, {15, 16}, {16, 24}, {1016, 1024}})
        EXPECT_EQ(ProtoEncrypt::CalcPanddingDataLen(in), out) << in;

    struct Case
    {
        const char* hex;
        int dataLen; // -1: the whole array
        int length;
        int sLength;
    };
    // Without a valid marker CalcDataLen gives -1, while SCalcDataLen falls back to the whole
    // array's length. In "80aabbccddeeff00" the last byte that is not zero is 0xff, so the leading
    // 0x80 counts as data.
    const Case cases[] = {
        {"8000000000000000", -1, 0, 0},
        {"aabbcc8000000000", -1, 3, 3},
        {"aabbccddeeff0080", -1, 7, 7},
        {"1122334455667788 8000000000000000", -1, 8, 8},
        {"0000000000000000", -1, -1, 8},
        {"aabbccddeeff0001", -1, -1, 8},
        {"80aabbccddeeff00", -1, -1, 8},
        {"8000000000000000 00", -1, -1, 9}, // the 0x80 lies before the last 8 bytes
        {"80000000000000", -1, -1, 7},      // fewer than 8 bytes
        {"", -1, -1, 0},
        {"aa80000000000000 ffff", 8, 1, 0}, // only the first dataLen bytes count
        {"aa80000000000000", 7, -1, 0},
    };
    for (const auto& c : cases)
    {
        const Bytes data = FromHexText(c.hex);
        if (c.dataLen < 0)
        {
            EXPECT_EQ(ProtoEncrypt::CalcDataLen(data), c.length) << c.hex;
            EXPECT_EQ(ProtoEncrypt::SCalcDataLen(data), c.sLength) << c.hex;
        }
        else
        {
            // Only CalcDataLen is called with an explicit length, so sLength is not used for these
            // rows.
            EXPECT_EQ(ProtoEncrypt::CalcDataLen(data, c.dataLen), c.length) << c.hex;
        }
    }
    EXPECT_THROW(ProtoEncrypt::CalcDataLen(Bytes(8), 9), std::out_of_range);
}

TEST(ProtoEncryptSessionKey, BytesCoverZeroTo254AndNever255)
{
    std::set<Bytes> keys;
    std::array<int, 256> seen{};
    for (int i = 0; i < 2000; ++i)
    {
        // 2000 keys of 8 bytes give 16000 samples, enough to check the range of values as well as
        // the uniqueness of the keys.
        const Bytes key = ProtoEncrypt::GenDesKey();
        ASSERT_EQ(key.size(), 8u);
        for (std::uint8_t b : key)
            ++seen[b];
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 2000u);
    EXPECT_EQ(seen[255], 0);
    // 16000 draws: a value of 0 to 254 missing would be a one-in-10^27 event.
    EXPECT_EQ(std::count(seen.begin(), seen.begin() + 255, 0), 0);
}

// The fixture's cipher has its public key from the settings, but no session key exists until
// SetupDes or Init is called.
TEST_F(ProtoEncryptTest, WithoutASessionKeyNothingIsEnciphered)
{
    SpStream stream = PlainFrame(Body(5));
    std::span<const std::uint8_t> out;
    EXPECT_THROW(m_cipher.EncryptProtoBeforeSend(stream, out), std::logic_error);
    // Still 2 + 5 bytes, so the failed call added no padding to the stream.
    EXPECT_EQ(stream.Length(), 7);
    Bytes buffer(16);
    EXPECT_THROW(m_cipher.Encrypt(Body(5), 0, 5, buffer, 0), std::logic_error);
    EXPECT_THROW(m_cipher.Decrypt(buffer, 0, 8), std::logic_error);
    EXPECT_THROW(m_cipher.DecryptAsSpStream(buffer, 0, 8), std::logic_error);
    EXPECT_THROW(m_cipher.SetupDes(Bytes(7)), std::invalid_argument);
}

TEST_F(ProtoEncryptTest, KeyExchangeCarriesTheInstalledSessionKey)
{
    const auto& keys = test::SharedPacketKeys();
    const Bytes packet = m_cipher.Init();
    // RSA output is as long as the modulus: 512 bits are 64 bytes, after the same two-byte length
    // prefix the frames use.
    ASSERT_EQ(packet.size(), 2u + 64u);
    EXPECT_EQ(packet[0], 0);
    EXPECT_EQ(packet[1], 64);
    const auto sessionKey = RsaPkcs1Decrypt(keys.pair.privateKeyPem, Bytes(packet.begin() + 2, packet.end()));
    ASSERT_TRUE(sessionKey);
    ASSERT_EQ(sessionKey->size(), 8u);
    EXPECT_TRUE(std::none_of(sessionKey->begin(), sessionKey->end(), [](std::uint8_t b) { return b == 255; }));

    // The frames that follow are enciphered under exactly that key.
    const Bytes body = Body(21);
    const Bytes frame = EncryptFrame(body);
    Bytes expected = body;
    // 21 bytes need three of padding to reach 24.
    expected.insert(expected.end(), {0x80, 0, 0});
    EXPECT_EQ(engine::Crypto::DesEcbDecrypt(*sessionKey, Bytes(frame.begin() + 2, frame.end())), expected);

    // A second Init makes a new key.
    const Bytes again = m_cipher.Init();
    // The deciphered keys are compared and not the packets, because PKCS#1 padding is random and
    // would make two packets differ even with the same key inside.
    EXPECT_NE(RsaPkcs1Decrypt(keys.pair.privateKeyPem, Bytes(again.begin() + 2, again.end())), sessionKey);
}

TEST_F(ProtoEncryptTest, KeyExchangeUnderAGivenWrappedKey)
{
    const auto& other = test::OtherPacketKeys();
    // The key passed here takes the place of the one from the settings, so only the other pair's
    // private half can open the packet.
    const Bytes packet = m_cipher.Init(other.wrappedPublicKey);
    const Bytes cipher(packet.begin() + 2, packet.end());
    EXPECT_TRUE(RsaPkcs1Decrypt(other.pair.privateKeyPem, cipher));
    EXPECT_FALSE(RsaPkcs1Decrypt(test::SharedPacketKeys().pair.privateKeyPem, cipher));
}

TEST(ProtoEncryptWrappedKey, WrapsAndUnwrapsTheDerKey)
{
    const auto& keys = test::SharedPacketKeys();
    ASSERT_EQ(keys.pair.publicKeyDer.size(), 94u);
    ASSERT_EQ(keys.wrappedPublicKey.size(), ProtoEncrypt::WRAPPED_KEY_SIZE);
    // The wrapped form is DES-ECB of the DER key and its padding.
    Bytes padded = keys.pair.publicKeyDer;
    // 94 bytes of DER and two of padding make 96, a multiple of 8.
    padded.insert(padded.end(), {0x80, 0});
    EXPECT_EQ(engine::Crypto::DesEcbEncrypt(keys.unwrapKey, padded), keys.wrappedPublicKey);
    EXPECT_EQ(ProtoEncrypt::DecodePublicKey(keys.wrappedPublicKey, keys.unwrapKey), keys.pair.publicKeyDer);
    {
        // This test has no fixture, so the settings are loaded only for this block, where the
        // unwrap key is no longer passed in and has to come from them.
        test::ScopedSettings settings(keys);
        EXPECT_EQ(ProtoEncrypt::DecodePublicKey(keys.wrappedPublicKey), keys.pair.publicKeyDer);
        EXPECT_EQ(ProtoEncrypt().publicKey(), keys.wrappedPublicKey);
    }
    // Without padding the whole deciphered array comes back.
    const Bytes unpadded = *engine::Crypto::DesEcbEncrypt(keys.unwrapKey, Bytes(16, 0x41));
    EXPECT_EQ(ProtoEncrypt::DecodePublicKey(unpadded, keys.unwrapKey), Bytes(16, 0x41));
    // 12 bytes are not whole DES blocks; in the next line the unwrap key is one byte short of 8.
    EXPECT_THROW(ProtoEncrypt::DecodePublicKey(Bytes(12), keys.unwrapKey), std::invalid_argument);
    EXPECT_THROW(ProtoEncrypt::DecodePublicKey(keys.wrappedPublicKey, Bytes(7)), std::invalid_argument);
}

TEST(ProtoEncryptSettings, BadKeysAreStartUpErrorsNamingTheKey)
{
    const auto& keys = test::SharedPacketKeys();
    const std::string unwrapHex = engine::Crypto::ToHex(keys.unwrapKey);
    const std::string publicHex = engine::Crypto::ToHex(keys.wrappedPublicKey);
    struct Case
    {
        std::string json;
        std::string text;
    };
    // With both keys absent the public key is the one reported. The third row pairs a good wrapped
    // key with the wrong unwrap key. The last has the right size, 192 hex digits for 96 bytes, but
    // does not unwrap to an RSA key.
    const Case cases[] = {
        {"{}", "settings.json: missing required key 'PacketPublicKey'"},
        {R"({"PacketPublicKey": ")" + publicHex + R"("})", "settings.json: missing required key 'PacketUnwrapKey'"},
        {R"({"PacketUnwrapKey": "0011223344556677", "PacketPublicKey": ")" + publicHex + R"("})",
         "settings.json: key 'PacketPublicKey' does not hold an RSA public key wrapped under key 'PacketUnwrapKey'"},
        {R"({"PacketUnwrapKey": ")" + unwrapHex + R"(", "PacketPublicKey": ")" + std::string(192, '0') + R"("})",
         "settings.json: key 'PacketPublicKey' does not hold an RSA public key wrapped under key 'PacketUnwrapKey'"},
    };
    for (const auto& c : cases)
    {
        test::ScopedSettings settings(c.json);
        try
        {
            // The constructor itself must throw, so bad settings show before a packet is
            // enciphered.
            ProtoEncrypt cipher;
            ADD_FAILURE() << c.json << " accepted";
        }
        catch (const SettingsError& e)
        {
            EXPECT_EQ(e.what(), c.text);
        }
    }
}
} // namespace
} // namespace hk
