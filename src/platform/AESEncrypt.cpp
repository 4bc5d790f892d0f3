/*
 * Keeps one script key for the whole process behind a mutex and runs the AES operations with it.
 * Configure stores the key and Reset wipes it; Encrypt and Decrypt each take their own copy under
 * the lock and then run the cipher unlocked, so a concurrent Configure cannot change a key in
 * mid-operation. The text overloads convert to bytes, call the byte versions and convert back. A
 * failure reported by the engine's cipher leaves as a CryptographicException.
 */
#include "platform/AESEncrypt.h"

#include "app/Settings.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <openssl/crypto.h>

namespace hk
{
namespace
{
constexpr std::size_t BLOCK = 16;

struct KeyStore
{
    std::mutex mutex;
    std::array<std::uint8_t, AESEncrypt::KEY_LENGTH> key{};
    bool configured = false;
};

KeyStore& Store()
{
    // Built on the first call, which the language makes thread-safe, so the mutex exists before
    // anyone can lock it.
    static KeyStore store;
    return store;
}

// The characters the settings accept for a key: printable ASCII, no space.
bool IsKeyText(std::string_view text, std::size_t length)
{
    // The bounds also refuse bytes from 0x80 up: where char is signed they are negative and fail
    // the first test, elsewhere they fail the second.
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

std::array<std::uint8_t, AESEncrypt::KEY_LENGTH> CurrentKey()
{
    KeyStore& store = Store();
    std::lock_guard lock(store.mutex);
    if (!store.configured)
        throw CryptographicException(std::string("AESEncrypt: no script key configured (setting '") +
                                     AESEncrypt::KEY_SETTING + "')");
    // The returned copy is made before the lock is released.
    return store.key;
}

engine::ByteView View(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Text(const engine::Bytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
} // namespace

void AESEncrypt::Configure(std::string_view publicKey, std::string_view iv)
{
    // Both values are checked before the store is touched, so a good key with a bad IV changes
    // nothing. The IV is dropped after its check.
    if (!IsKeyText(publicKey, KEY_LENGTH))
        throw SettingsError(std::string("key '") + KEY_SETTING + "' must be 32 ASCII characters");
    if (!IsKeyText(iv, IV_LENGTH))
        throw SettingsError(std::string("key '") + IV_SETTING + "' must be 16 ASCII characters");
    KeyStore& store = Store();
    std::lock_guard lock(store.mutex);
    std::copy(publicKey.begin(), publicKey.end(), store.key.begin());
    store.configured = true;
}

void AESEncrypt::Configure(const Settings& settings)
{
    // These lookups stand outside the try block: an error for a missing setting passes on without
    // the source prefix added below.
    const std::string& key = settings.Require(KEY_SETTING);
    const std::string& iv = settings.Require(IV_SETTING);
    try
    {
        Configure(key, iv);
    }
    catch (const SettingsError& e)
    {
        const std::string source = settings.source().empty() ? "settings" : settings.source();
        throw SettingsError(source + ": " + e.what());
    }
}

bool AESEncrypt::IsConfigured()
{
    KeyStore& store = Store();
    std::lock_guard lock(store.mutex);
    return store.configured;
}

void AESEncrypt::Reset()
{
    KeyStore& store = Store();
    std::lock_guard lock(store.mutex);
    // Unlike a plain memset, this wipe is not optimised away.
    OPENSSL_cleanse(store.key.data(), store.key.size());
    store.configured = false;
}

engine::Bytes AESEncrypt::Encrypt(engine::ByteView toEncryptArray)
{
    auto key = CurrentKey();
    std::optional<engine::Bytes> out = engine::Crypto::AesEcbEncrypt(key, toEncryptArray);
    // The local copy is wiped before the result is tested, so the throw below leaves none behind.
    OPENSSL_cleanse(key.data(), key.size());
    if (!out)
        throw CryptographicException("AESEncrypt.Encrypt: the cipher failed");
    return std::move(*out);
}

std::string AESEncrypt::Encrypt(std::string_view toEncryptArray)
{
    return Text(Encrypt(View(toEncryptArray)));
}

engine::Bytes AESEncrypt::Decrypt(engine::ByteView toDecryptArray)
{
    // Zero is a multiple of 16, hence the separate test for empty: padding makes even an empty
    // plaintext one full block. A bad length is reported before the key is looked at.
    if (toDecryptArray.empty() || toDecryptArray.size() % BLOCK != 0)
        throw CryptographicException("AESEncrypt.Decrypt: the data length " + std::to_string(toDecryptArray.size()) +
                                     " is not a positive multiple of 16");
    auto key = CurrentKey();
    std::optional<engine::Bytes> out = engine::Crypto::AesEcbDecrypt(key, toDecryptArray);
    OPENSSL_cleanse(key.data(), key.size());
    if (!out)
        throw CryptographicException("AESEncrypt.Decrypt: the padding is invalid");
    return std::move(*out);
}

std::string AESEncrypt::Decrypt(std::string_view toDecryptArray)
{
    return Text(Decrypt(View(toDecryptArray)));
}
} // namespace hk
