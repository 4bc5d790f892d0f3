#pragma once
// The cipher of the script archives: AES-256 in ECB mode with PKCS#7 padding under the
// application's script key. The key (PUBLIC_KEY) and the IV are the deployment settings
// "ScriptKey" and "ScriptIv"; they are configured once at start and never logged or shown.
// ECB takes no IV: the setting is checked, and has no effect on the output.
//
// Safe from any thread; every call uses a fresh cipher.

#include "engine/services/Crypto.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace hk
{
class Settings;

// Raised by Decrypt for data that is no ciphertext under the key, and by both operations
// before a key is configured. No partial result is ever returned.
class CryptographicException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class AESEncrypt
{
public:
    static constexpr std::size_t KEY_LENGTH = 32;
    static constexpr std::size_t IV_LENGTH = 16;
    static constexpr const char* KEY_SETTING = "ScriptKey";
    static constexpr const char* IV_SETTING = "ScriptIv";

    // Takes the key (32 ASCII characters) and the IV (16). Throws SettingsError naming the
    // setting, never the value, when one has another length or holds other characters; the
    // earlier configuration then stays.
    static void Configure(std::string_view publicKey, std::string_view iv);
    // The same from the settings "ScriptKey" and "ScriptIv"; a missing one is a SettingsError
    // naming it.
    static void Configure(const Settings& settings);
    static bool IsConfigured();
    // Forgets the key (tests).
    static void Reset();

    // The ciphertext: the input padded to the next multiple of 16 (a full block when it is one).
    static engine::Bytes Encrypt(engine::ByteView toEncryptArray);
    static std::string Encrypt(std::string_view toEncryptArray);
    // The plaintext without its padding. Throws CryptographicException when the length is no
    // multiple of 16 or the last block holds no valid padding.
    static engine::Bytes Decrypt(engine::ByteView toDecryptArray);
    static std::string Decrypt(std::string_view toDecryptArray);
};
} // namespace hk
