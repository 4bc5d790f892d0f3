#include "app/Settings.h"
#include "engine/services/Signature.h"
#include "net/crypt/ProtoEncrypt.h"
#include "net/crypt/RsaKeyPair.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace hk
{
namespace
{
test::ProcessResult Keygen(std::vector<std::string> args)
{
    args.insert(args.begin(), {HK_CLI_PATH, "keygen"});
    return test::RunProcess(args);
}

unsigned Mode(const std::filesystem::path& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

bool AllOf(const std::string& text, int (*pred)(int))
{
    return std::all_of(text.begin(), text.end(), [pred](unsigned char c) { return pred(c) != 0; });
}

int IsBase64(int c)
{
    return std::isalnum(c) || c == '+' || c == '/';
}

int IsBase64Padded(int c)
{
    return IsBase64(c) || c == '=';
}

int IsPrintable(int c)
{
    return c > 0x20 && c < 0x7f;
}

class KeygenTest : public ::testing::Test
{
protected:
    ~KeygenTest() override { Settings::Instance().Clear(); }

    test::TempDir m_dir;
    std::filesystem::path m_keyFile = m_dir.path() / "server-key.pem";
};

TEST_F(KeygenTest, PrintsEveryKeySettingInItsForm)
{
    const auto run = Keygen({"--private-key", m_keyFile.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto keys = nlohmann::json::parse(run.out);
    ASSERT_TRUE(keys.is_object());
    struct Case
    {
        const char* key;
        std::size_t length;
        int (*pred)(int);
    };
    const Case cases[] = {{"LuaSecretKey", 22, IsBase64},     {"ScriptKey", 32, IsPrintable},
                          {"ScriptIv", 16, IsPrintable},      {"PacketUnwrapKey", 16, isxdigit},
                          {"PacketPublicKey", 192, isxdigit}, {"UpdateListPublicKey", 44, IsBase64Padded}};
    EXPECT_EQ(keys.size(), std::size(cases));
    for (const auto& c : cases)
    {
        ASSERT_TRUE(keys.contains(c.key)) << c.key;
        const std::string value = keys[c.key].get<std::string>();
        EXPECT_EQ(value.size(), c.length) << c.key;
        EXPECT_TRUE(AllOf(value, c.pred)) << c.key << ": " << value;
        // One key a line, ready to merge into a settings.json.
        EXPECT_NE(run.out.find("\n    \"" + std::string(c.key) + "\": "), std::string::npos) << c.key;
    }
    // The settings reader takes all of them as they stand.
    EXPECT_NO_THROW(Settings::Instance().LoadText(run.out, "settings.json"));
    // Nothing secret goes to the log stream, only where the private key went.
    EXPECT_EQ(run.err.find(keys["PacketUnwrapKey"].get<std::string>()), std::string::npos);
    EXPECT_NE(run.err.find(m_keyFile.string()), std::string::npos);
}

TEST_F(KeygenTest, ThePrivateKeyOpensTheKeyExchangeOfThePrintedKeys)
{
    const auto run = Keygen({"--private-key", m_keyFile.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Mode(m_keyFile), 0600u);

    Settings::Instance().LoadText(run.out, "settings.json");
    ProtoEncrypt cipher;
    const engine::Bytes packet = cipher.Init();
    ASSERT_EQ(packet.size(), 66u);
    const auto sessionKey = RsaPkcs1Decrypt(test::ReadFile(m_keyFile), engine::Bytes(packet.begin() + 2, packet.end()));
    ASSERT_TRUE(sessionKey);
    ASSERT_EQ(sessionKey->size(), 8u);

    // A frame enciphered after the exchange opens with that key.
    SpStream frame;
    frame.Write(static_cast<std::uint16_t>(0));
    frame.Write(engine::Bytes{'h', 'e', 'l', 'l', 'o'});
    std::span<const std::uint8_t> out;
    const int length = cipher.EncryptProtoBeforeSend(frame, out);
    const auto plain = engine::Crypto::DesEcbDecrypt(*sessionKey, out.subspan(2, static_cast<std::size_t>(length) - 2));
    EXPECT_EQ(plain, (engine::Bytes{'h', 'e', 'l', 'l', 'o', 0x80, 0, 0}));
}

TEST_F(KeygenTest, EveryRunMakesNewKeys)
{
    const auto first = Keygen({"--private-key", m_keyFile.string()});
    const auto second = Keygen({"--private-key", (m_dir.path() / "other.pem").string()});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    const auto a = nlohmann::json::parse(first.out);
    const auto b = nlohmann::json::parse(second.out);
    for (const auto& [key, value] : a.items())
        EXPECT_NE(value, b[key]) << key;
    EXPECT_NE(test::ReadFile(m_keyFile), test::ReadFile(m_dir.path() / "other.pem"));
}

TEST_F(KeygenTest, AnExistingKeyFileIsKeptUnlessForced)
{
    test::WriteFile(m_keyFile, "old key");
    ::chmod(m_keyFile.c_str(), 0644);
    const auto refused = Keygen({"--private-key", m_keyFile.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "hearthkit keygen: " + m_keyFile.string() + " exists; pass --force to replace it\n");
    EXPECT_EQ(test::ReadFile(m_keyFile), "old key");

    const auto forced = Keygen({"--private-key", m_keyFile.string(), "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(test::ReadFile(m_keyFile).starts_with("-----BEGIN PRIVATE KEY-----"));
    EXPECT_EQ(Mode(m_keyFile), 0600u);
    // No temporary file is left beside the two keys.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 2);

    // An existing signing key alone also stops a run before anything is written.
    const std::filesystem::path other = m_dir.path() / "other.pem";
    test::WriteFile(other.string() + ".sign.pem", "old signing key");
    const auto blocked = Keygen({"--private-key", other.string()});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(test::ReadFile(other.string() + ".sign.pem"), "old signing key");
}

TEST_F(KeygenTest, TheSigningKeySignsWhatThePrintedPublicKeyVerifies)
{
    const auto run = Keygen({"--private-key", m_keyFile.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::filesystem::path signingKey = m_keyFile.string() + ".sign.pem";
    EXPECT_EQ(Mode(signingKey), 0600u);
    EXPECT_NE(run.err.find(signingKey.string()), std::string::npos);
    const auto publicKey =
        engine::Signature::Base64Decode(nlohmann::json::parse(run.out)["UpdateListPublicKey"].get<std::string>());
    ASSERT_TRUE(publicKey);
    const engine::Bytes list = {'[', ']'};
    const auto signature = engine::Signature::SignEd25519(test::ReadFile(signingKey), list);
    ASSERT_TRUE(signature);
    EXPECT_TRUE(engine::Signature::VerifyEd25519(*publicKey, list, *signature));
    EXPECT_FALSE(engine::Signature::VerifyEd25519(*publicKey, engine::Bytes{'[', ' ', ']'}, *signature));
}

TEST_F(KeygenTest, FailuresPrintOneLineAndNoKeys)
{
    const auto noFolder = Keygen({"--private-key", (m_dir.path() / "missing" / "key.pem").string()});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.out, "");
    EXPECT_TRUE(noFolder.err.starts_with("hearthkit keygen: cannot create ")) << noFolder.err;
    EXPECT_EQ(std::count(noFolder.err.begin(), noFolder.err.end(), '\n'), 1);

    const auto noOption = Keygen({});
    EXPECT_NE(noOption.status, 0);
    EXPECT_EQ(noOption.out.find("PacketPublicKey"), std::string::npos);
}
} // namespace
} // namespace hk
