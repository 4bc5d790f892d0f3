/*
 * Makes a set of fresh secrets and key pairs and stores the private halves in owner-only files.
 * MakeKeys builds everything in memory and hands the two private PEM texts back apart from the
 * JSON object, so what gets printed or returned never holds them. Both public functions store the
 * PEM files first and give out the settings afterwards. Failures travel as exceptions:
 * GenerateKeys turns them into an error line and status 1, while MakeKeySettings lets them reach
 * its caller.
 */
#include "cli/KeyGen.h"

#include "engine/services/Crypto.h"
#include "engine/services/Signature.h"
#include "net/crypt/ProtoEncrypt.h"
#include "net/crypt/RsaKeyPair.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace hk::cli
{
namespace
{
// The wrapped form of a 512-bit key's SubjectPublicKeyInfo is the 96 bytes the setting holds.
constexpr int RSA_BITS = 512;

// Derives from std::runtime_error, so callers of MakeKeySettings can catch it without seeing this
// type.
struct KeyGenError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// `count` characters drawn uniformly from the alphabet with the secure random source.
std::string RandomText(std::string_view alphabet, std::size_t count)
{
    // Bytes at or above the largest multiple of the alphabet's size are dropped: no bias.
    const unsigned limit = 256 / alphabet.size() * alphabet.size();
    std::string text;
    std::array<std::uint8_t, 64> pool{};
    // Dropped bytes can leave a pool short, so pools are drawn until the text is full; the length
    // test in the inner loop stops it at exactly `count`.
    while (text.size() < count)
    {
        if (!engine::Crypto::RandomBytes(pool))
            throw KeyGenError("the secure random source failed");
        // With 94 characters the limit is 188: byte 187 gives index 93, and 188 to 255 are
        // dropped. With 64 characters the limit is 256 and no byte is dropped.
        for (std::uint8_t b : pool)
            if (b < limit && text.size() < count)
                text += alphabet[b % alphabet.size()];
    }
    return text;
}

// The 94 characters from '!' to '~'; the space and the control characters are left out.
std::string PrintableAscii()
{
    std::string chars;
    for (char c = 0x21; c < 0x7f; ++c)
        chars += c;
    return chars;
}

// Returns only when the whole text is written and synced; `path` serves the error messages alone.
void WriteAll(int fd, const std::string& text, const std::string& path)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        // write may take only part of the text, so each round continues after the bytes already
        // accepted.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw KeyGenError(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
        done += static_cast<std::size_t>(n);
    }
    // Synced before returning, so a write error the system reports late still surfaces here, and a
    // forced replacement is renamed only after its contents are stored.
    if (::fsync(fd) != 0)
        throw KeyGenError(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
}

// Owns one descriptor and closes it on every way out, exceptions included. A negative value from a
// failed open is allowed and never closed; copying is deleted because two owners would close the
// same descriptor twice.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Owner-only from its creation. With force, a new file replaces the old one in one rename,
// so a link or a wider mode of the old file is never followed or kept.
void WritePrivateKey(const std::string& path, const std::string& pem, bool force)
{
    if (!force)
    {
        // O_EXCL makes the existence test and the creation one step, and it refuses a symbolic
        // link at that name too, even one that points nowhere.
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            throw KeyGenError(errno == EEXIST ? fmt::format("{} exists; pass --force to replace it", path)
                                              : fmt::format("cannot create {}: {}", path, std::strerror(errno)));
        WriteAll(fd.get(), pem, path);
        return;
    }
    // The temporary file sits beside the target because rename cannot cross file systems. mkostemp
    // overwrites the six X's in place, so `temp` holds the real name afterwards, and it creates
    // the file with mode 0600.
    std::string temp = path + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        throw KeyGenError(fmt::format("cannot create {}: {}", temp, std::strerror(errno)));
    try
    {
        WriteAll(fd.get(), pem, temp);
        if (::rename(temp.c_str(), path.c_str()) != 0)
            throw KeyGenError(fmt::format("cannot replace {}: {}", path, std::strerror(errno)));
    }
    catch (...)
    {
        ::unlink(temp.c_str());
        // The half-made file is gone by now and the old key file is untouched, since rename is the
        // last step that can fail.
        throw;
    }
}

// Fills the two PEM arguments and returns the settings by name. The ordered JSON type keeps them
// in the order of insertion, which is also the order printed and returned by the callers.
nlohmann::ordered_json MakeKeys(std::string& privateKeyPem, std::string& signingKeyPem)
{
    static constexpr std::string_view BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string ascii = PrintableAscii();

    auto pair = GenerateRsaKeyPair(RSA_BITS);
    if (!pair)
        throw KeyGenError("OpenSSL made no RSA key pair");
    auto unwrapKey = engine::Crypto::RandomBytes(8);
    if (!unwrapKey)
        throw KeyGenError("the secure random source failed");
    const engine::Bytes wrapped = ProtoEncrypt::EncodePublicKey(pair->publicKeyDer, *unwrapKey);
    // Ties RSA_BITS to the size the setting must have: a different key length would change the
    // encoded size and stop here instead of giving an unusable setting.
    if (wrapped.size() != ProtoEncrypt::WRAPPED_KEY_SIZE)
        throw KeyGenError(
            fmt::format("the wrapped public key is {} bytes, not {}", wrapped.size(), ProtoEncrypt::WRAPPED_KEY_SIZE));
    privateKeyPem = std::move(pair->privateKeyPem);
    auto signing = engine::Signature::GenerateEd25519();
    if (!signing)
        throw KeyGenError("OpenSSL made no Ed25519 key pair");
    // Only the private text is moved out; `signing->publicKey` is still read below.
    signingKeyPem = std::move(signing->privatePem);

    nlohmann::ordered_json keys;
    // 22 characters of 6 bits each carry 132 random bits.
    keys["LuaSecretKey"] = RandomText(BASE64, 22);
    keys["ScriptKey"] = RandomText(ascii, 32);
    keys["ScriptIv"] = RandomText(ascii, 16);
    keys["PacketUnwrapKey"] = engine::Crypto::ToHex(*unwrapKey);
    keys["PacketPublicKey"] = engine::Crypto::ToHex(wrapped);
    keys["UpdateListPublicKey"] = engine::Signature::Base64Encode(signing->publicKey);
    return keys;
}
} // namespace

std::vector<std::pair<std::string, std::string>> MakeKeySettings(const std::string& privateKeyFile)
{
    std::string privateKeyPem;
    std::string signingKeyPem;
    const nlohmann::ordered_json keys = MakeKeys(privateKeyPem, signingKeyPem);
    WritePrivateKey(privateKeyFile, privateKeyPem, false);
    WritePrivateKey(privateKeyFile + ".sign.pem", signingKeyPem, false);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : keys.items())
        out.emplace_back(name, value.get<std::string>());
    return out;
}

int GenerateKeys(const KeyGenOptions& options)
{
    try
    {
        if (options.privateKeyFile.empty())
            throw KeyGenError("--private-key names no file");
        std::string privateKeyPem;
        std::string signingKeyPem;
        const nlohmann::ordered_json keys = MakeKeys(privateKeyPem, signingKeyPem);
        // The test below uses symlink_status, which looks at the name itself, so a dangling link
        // counts as existing here just as it does for O_EXCL.
        const std::string signingKeyFile = options.privateKeyFile + ".sign.pem";
        // Neither file is written when the other would be refused.
        for (const std::string& path : {options.privateKeyFile, signingKeyFile})
            if (!options.force && std::filesystem::exists(std::filesystem::symlink_status(path)))
                throw KeyGenError(fmt::format("{} exists; pass --force to replace it", path));
        // The keys are printed only once their private halves are safely stored.
        WritePrivateKey(options.privateKeyFile, privateKeyPem, options.force);
        WritePrivateKey(signingKeyFile, signingKeyPem, options.force);
        // Standard output carries the JSON alone; the notes go to standard error, so the output
        // can be redirected straight into a file.
        fmt::print("{}\n", keys.dump(4));
        std::fflush(stdout);
        fmt::print(stderr, "hearthkit keygen: RSA private key written to {}; keep it on the game server only\n",
                   options.privateKeyFile);
        fmt::print(stderr,
                   "hearthkit keygen: update-list signing key written to {}; keep it where update lists are made "
                   "(make-update --sign-key)\n",
                   signingKeyFile);
        return 0;
    }
    catch (const std::exception& e)
    {
        fmt::print(stderr, "hearthkit keygen: {}\n", e.what());
        return 1;
    }
}
} // namespace hk::cli
