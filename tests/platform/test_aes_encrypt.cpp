/*
 * Checks the script cipher, AES-256 in ECB mode with PKCS#7 padding, against known ciphertexts,
 * round trips and malformed input. Key and IV are static state of the class: Configure installs
 * them, from strings or from the settings, and Reset removes them. The fixture does both around
 * its tests, while the plain tests at the end manage the state themselves because they start from
 * an unconfigured cipher.
 */
#include "app/Settings.h"
#include "engine/services/Crypto.h"
#include "platform/AESEncrypt.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hk
{
namespace
{
// Both keys are 32 ASCII characters and the IV is 16, the lengths that Configure accepts; the
// refusal cases below are made by altering them.
const std::string KEY = "test-script-key-0123456789abcdef";
const std::string OTHER_KEY = "another-script-key-9876543210zyx";
const std::string IV = "test-script-iv16";

std::string Hex(const std::string& bytes)
{
    return engine::Crypto::ToHex(engine::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

class AESEncryptTest : public ::testing::Test
{
protected:
    void SetUp() override { AESEncrypt::Configure(KEY, IV); }
    void TearDown() override { AESEncrypt::Reset(); }
};

TEST_F(AESEncryptTest, MatchesAes256EcbWithPkcs7)
{
    // Ciphertexts made with `openssl enc -aes-256-ecb` under the same key.
    EXPECT_EQ(Hex(AESEncrypt::Encrypt(std::string_view())), "e33bf94ee99e2813380ce92015192d54");
    // The 14 characters of this script take two padding bytes and fill one block. Empty input
    // still gives a block, made up of padding alone.
    EXPECT_EQ(Hex(AESEncrypt::Encrypt(std::string_view("print(\"hello\")"))), "746f7f2c04bf67de8984a0a99fe7c73e");
}

TEST_F(AESEncryptTest, PadsToTheNextBlockAndDecryptsBack)
{
    // The cipher size is (n / 16 + 1) * 16 in whole numbers, since padding adds at least one byte.
    // So 15 stays at 16, 16 grows to 32, and 1000 gives 63 blocks or 1008 bytes.
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {{0, 16},  {1, 16},  {15, 16},
                                                                    {16, 32}, {17, 32}, {1000, 1008}};
    for (const auto& [plainSize, cipherSize] : cases)
    {
        std::string plain(plainSize, '\0');
        // The step 7 shares no factor with 256, so the longest input holds every byte value, zero
        // included.
        for (std::size_t i = 0; i < plainSize; ++i)
            plain[i] = static_cast<char>(i * 7 + 3);
        const std::string cipher = AESEncrypt::Encrypt(std::string_view(plain));
        EXPECT_EQ(cipher.size(), cipherSize) << plainSize;
        EXPECT_EQ(AESEncrypt::Decrypt(std::string_view(cipher)), plain) << plainSize;
    }
}

TEST_F(AESEncryptTest, ByteArraysRoundTrip)
{
    // The leading zero byte would cut the data short if it were handled as a C string.
    const engine::Bytes plain = {0x00, 0xff, 0x10, 0x80};
    const engine::Bytes cipher = AESEncrypt::Encrypt(engine::ByteView(plain));
    EXPECT_EQ(cipher.size(), 16u);
    EXPECT_EQ(AESEncrypt::Decrypt(engine::ByteView(cipher)), plain);
}

TEST_F(AESEncryptTest, EqualAlignedBlocksGiveEqualCipherBlocks)
{
    const std::string a(16, 'a');
    const std::string b(16, 'b');
    const std::string cipher = AESEncrypt::Encrypt(std::string_view(a + b + a));
    // Three blocks of text are 48 bytes, and a full block of padding brings them to 64.
    ASSERT_EQ(cipher.size(), 64u);
    EXPECT_EQ(cipher.substr(0, 16), cipher.substr(32, 16));
    EXPECT_NE(cipher.substr(0, 16), cipher.substr(16, 16));
    // A block's ciphertext does not depend on its neighbours.
    EXPECT_EQ(cipher.substr(16, 16), AESEncrypt::Encrypt(std::string_view(b)).substr(0, 16));
}

TEST_F(AESEncryptTest, DecryptRejectsWhatIsNoCiphertext)
{
    // In ECB the first block of a padded ciphertext is that block enciphered alone, so these
    // are single blocks whose plaintext ends in invalid padding.
    const std::string noPadding = AESEncrypt::Encrypt(std::string_view("0123456789abcdef")).substr(0, 16);
    // The last byte, 2, claims two padding bytes, but the one before it is 3. In the block above,
    // the last byte is 'f', or 102, which is more than a block can hold.
    const std::string badRun = AESEncrypt::Encrypt(std::string_view("0123456789abcd\x03\x02")).substr(0, 16);
    // Eight characters pad to 16 bytes, so the cuts to 15 and 17 below are not whole blocks.
    const std::string valid = AESEncrypt::Encrypt(std::string_view("print(1)"));
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"15 bytes", valid.substr(0, 15)},
        {"17 bytes", valid + "x"},
        {"padding byte above 16", noPadding},
        {"padding run broken", badRun},
    };
    for (const auto& [what, data] : cases)
        EXPECT_THROW(AESEncrypt::Decrypt(std::string_view(data)), CryptographicException) << what;
}

TEST_F(AESEncryptTest, AnotherKeyDoesNotDecipher)
{
    const std::string cipher = AESEncrypt::Encrypt(std::string_view("print(1)"));
    AESEncrypt::Configure(OTHER_KEY, IV);
    // The wrong key yields a block without valid padding. Keys and text are fixed, so the outcome
    // does not vary between runs.
    EXPECT_THROW(AESEncrypt::Decrypt(std::string_view(cipher)), CryptographicException);
    AESEncrypt::Configure(KEY, IV);
    EXPECT_EQ(AESEncrypt::Decrypt(std::string_view(cipher)), "print(1)");
}

TEST_F(AESEncryptTest, BadKeysAreRefusedByNameAndKeepTheEarlierKey)
{
    struct Case
    {
        const char* what;
        std::string key;
        std::string iv;
        const char* named;
    };
    // The non-ASCII and space cases replace characters instead of adding them, so the length stays
    // 32 bytes and only the content can be at fault.
    const std::vector<Case> cases = {
        {"short key", KEY.substr(0, 31), IV, "'ScriptKey'"},
        {"long key", KEY + "x", IV, "'ScriptKey'"},
        {"non-ASCII key", "\xc3\xa9" + KEY.substr(2), IV, "'ScriptKey'"},
        {"key with a space", " " + KEY.substr(1), IV, "'ScriptKey'"},
        {"short iv", KEY, IV.substr(0, 15), "'ScriptIv'"},
        {"long iv", KEY, IV + "y", "'ScriptIv'"},
    };
    // Taken under the good key, to compare with after the refusals.
    const std::string before = AESEncrypt::Encrypt(std::string_view("x"));
    for (const Case& c : cases)
    {
        try
        {
            AESEncrypt::Configure(c.key, c.iv);
            ADD_FAILURE() << c.what << " was accepted";
        }
        catch (const SettingsError& e)
        {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.named), std::string::npos) << c.what << ": " << message;
            // The part searched for starts at the third character, past the altered ones, so it is
            // the same piece of the key in all the cases.
            EXPECT_EQ(message.find(c.key.substr(2, 20)), std::string::npos) << c.what << " shows the key";
        }
    }
    EXPECT_EQ(AESEncrypt::Encrypt(std::string_view("x")), before);
}

TEST(AESEncryptConfig, ComesFromTheSettings)
{
    AESEncrypt::Reset();
    Settings settings;
    settings.LoadText(R"({"ScriptKey": ")" + KEY + R"(", "ScriptIv": ")" + IV + R"("})", "test.json");
    AESEncrypt::Configure(settings);
    EXPECT_TRUE(AESEncrypt::IsConfigured());
    // The same ciphertext as with the key given directly, so the settings value reaches the cipher
    // unchanged.
    EXPECT_EQ(Hex(AESEncrypt::Encrypt(std::string_view())), "e33bf94ee99e2813380ce92015192d54");
    AESEncrypt::Reset();
}

TEST(AESEncryptConfig, MissingSettingsAndMissingKeyAreErrors)
{
    AESEncrypt::Reset();
    EXPECT_FALSE(AESEncrypt::IsConfigured());
    EXPECT_THROW(AESEncrypt::Encrypt(std::string_view("x")), CryptographicException);
    // Sixteen bytes is a valid ciphertext length, so the missing key has to be the reason for the
    // error.
    EXPECT_THROW(AESEncrypt::Decrypt(std::string_view(std::string(16, 'x'))), CryptographicException);

    const std::vector<std::pair<std::string, const char*>> cases = {
        {R"({"ScriptIv": ")" + IV + R"("})", "'ScriptKey'"},
        {R"({"ScriptKey": ")" + KEY + R"("})", "'ScriptIv'"},
    };
    for (const auto& [json, named] : cases)
    {
        Settings settings;
        settings.LoadText(json, "test.json");
        try
        {
            AESEncrypt::Configure(settings);
            ADD_FAILURE() << json;
        }
        catch (const SettingsError& e)
        {
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
        // One good value out of two must not leave the cipher half configured.
        EXPECT_FALSE(AESEncrypt::IsConfigured());
    }
}
} // namespace
} // namespace hk
