#pragma once
// The packet cipher of the network client. A random 8-byte DES session key travels to the
// server enciphered with its RSA public key (PKCS#1 v1.5); packet bodies are then enciphered
// with single DES in ECB mode after a padding of the protocol's own: the byte 0x80, then zero
// bytes up to the next multiple of 8 strictly above the length (1 to 8 bytes always added).
// The server speaks exactly this byte layout.
//
// The server's public key comes from the settings in wrapped form: its DER SubjectPublicKeyInfo,
// padded as above and enciphered with DES-ECB under the PacketUnwrapKey setting.
//
// No lock: the output buffer is shared by every EncryptProtoBeforeSend, so the caller holds the
// connection lock from the encryption of a frame until it is sent. Bad arguments and bad keys
// raise exceptions with clear texts; key material never appears in them.

#include "engine/services/Crypto.h"
#include "net/sproto/SpStream.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>

namespace hk
{
// A required argument that is absent.
class MissingArgumentError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// Single DES in ECB mode without cipher padding, under one key.
class DesEcb
{
public:
    static constexpr std::size_t KEY_SIZE = 8;

    explicit DesEcb(std::array<std::uint8_t, KEY_SIZE> key) : m_key(key) {}
    // nullopt when the input is not a multiple of 8 bytes long.
    std::optional<engine::Bytes> Encrypt(engine::ByteView plain) const;
    std::optional<engine::Bytes> Decrypt(engine::ByteView cipher) const;

private:
    std::array<std::uint8_t, KEY_SIZE> m_key;
};

class ProtoEncrypt
{
public:
    // "Pandding" is the established spelling of these names in the network code.
    static constexpr std::array<std::uint8_t, 8> kPandding = {0x80, 0, 0, 0, 0, 0, 0, 0};
    static constexpr std::size_t WRAPPED_KEY_SIZE = 96;
    static constexpr int OUT_BUFFER_SIZE = 1024;

    // Reads kPublicKey from the PacketPublicKey setting and checks that it unwraps under
    // PacketUnwrapKey to an RSA public key; throws SettingsError naming the key otherwise.
    // No session key exists yet.
    ProtoEncrypt();

    // Makes and installs a fresh session key and returns the key-exchange packet: the RSA
    // ciphertext's length L in two big-endian bytes, then the L bytes. `rsa_public_key` is a
    // wrapped key like kPublicKey; none means kPublicKey.
    engine::Bytes Init(std::optional<engine::ByteView> rsa_public_key = std::nullopt);

    // The DER key inside a wrapped key, under the PacketUnwrapKey setting or the given key.
    // A wrapped key whose padding is not found is returned whole, deciphered.
    static engine::Bytes DecodePublicKey(engine::ByteView data);
    static engine::Bytes DecodePublicKey(engine::ByteView data, engine::ByteView unwrapKey);
    // The wrapped form of a DER key under an 8-byte unwrap key (what DecodePublicKey reads).
    static engine::Bytes EncodePublicKey(engine::ByteView der, engine::ByteView unwrapKey);

    // 8 bytes from the secure random source, each in 0 to 254 (the protocol never uses 255).
    static engine::Bytes GenDesKey();
    // Installs an 8-byte session key.
    void SetupDes(engine::ByteView key);
    // A DES object under the installed session key; std::logic_error when there is none.
    DesEcb CreateDES() const;
    // PKCS#1 v1.5 encryption (not OAEP) under a DER public key; std::runtime_error on failure.
    static engine::Bytes RsaEncrypt(engine::ByteView rsaKey, engine::ByteView data);

    // The padded length of dataLen bytes: dataLen / 8 * 8 + 8.
    static int CalcPanddingDataLen(int dataLen);
    // Enciphers data[dataOffset, dataOffset + dataLen) and its padding into outBuff from
    // outBuffOffset; the number of bytes written, or -1 (nothing written) when they do not fit.
    int Encrypt(engine::ByteView data, int dataOffset, int dataLen, std::span<std::uint8_t> outBuff, int outBuffOffset);
    // Replaces the output buffer (contents not kept) when it is smaller than needCapacity.
    bool CheckOutBufferCapacity(int needCapacity);
    // The stream holds a plain frame (two length bytes, then the body); the padding is appended
    // to it. Writes the encrypted frame (two length bytes counting the cipher bytes, then those)
    // to the output buffer, sets outBuff to that buffer and returns the frame's length.
    int EncryptProtoBeforeSend(SpStream& inputStream, std::span<const std::uint8_t>& outBuff);
    // DES-ECB decryption of data[offset, offset + len), padding kept.
    engine::Bytes Decrypt(engine::ByteView data, int offset, int len);
    // The unpadded plain body as a stream; an empty stream when the padding is not found. Data
    // without storage counts as missing.
    SpStream DecryptAsSpStream(engine::ByteView data, int offset, int len);

    // The unpadded length of the first dataLen bytes or of all of them, or -1 when the padding
    // is not found; SCalcDataLen gives the array's length instead of -1.
    static int CalcDataLen(engine::ByteView data, int dataLen);
    static int CalcDataLen(engine::ByteView data);
    static int SCalcDataLen(engine::ByteView data);

    const engine::Bytes& publicKey() const { return kPublicKey; }
    int outBufferCapacity() const { return static_cast<int>(m_outBuffer.size()); }

private:
    const DesEcb& Des();

    engine::Bytes kPublicKey;
    std::optional<DesEcb> m_des;
    engine::Bytes m_des_key;
    engine::Bytes m_outBuffer;
};
} // namespace hk
