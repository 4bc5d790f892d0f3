/*
 * Encrypts and decrypts packet bodies with DES in 8-byte blocks and sets up the session key for
 * it. Init encrypts a fresh random key with the RSA public key and returns the length-prefixed
 * packet that carries it; the same key then serves later Encrypt and Decrypt calls through one
 * cached cipher. Init or SetupDes must therefore run first, or those calls throw. The real length
 * of decrypted data is recovered from its padding, which CalcDataLen reads from the end as a 0x80
 * byte followed by zeros.
 */
#include "net/crypt/ProtoEncrypt.h"

#include "app/Settings.h"
#include "net/crypt/RSADERParser.h"

#include <algorithm>
#include <fmt/core.h>

namespace hk
{
namespace
{
constexpr int BLOCK = 8;
// What the two-byte length prefix of an encrypted frame can count.
constexpr std::size_t MAX_PREFIXED = 0xFFFF;

std::string SettingsSource()
{
    const std::string& source = Settings::Instance().source();
    return source.empty() ? std::string("settings") : source;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A key setting of `size` bytes in hexadecimal; the error names the key, never its value.
engine::Bytes HexSetting(const char* key, std::size_t size)
{
    const std::string& hex = Settings::Instance().Require(key);
    engine::Bytes bytes;
    // The length test comes first because it guarantees that hex[i + 1] exists. The pair 4F gives
    // 4 << 4 | 15 = 79. A bad digit still pushes a byte, but the loop then stops and the throw
    // below discards it.
    bool ok = hex.size() == size * 2;
    for (std::size_t i = 0; ok && i < hex.size(); i += 2)
    {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        ok = high >= 0 && low >= 0;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    if (!ok)
        throw SettingsError(fmt::format("{}: key '{}' must be {} hexadecimal digits", SettingsSource(), key, size * 2));
    return bytes;
}

std::array<std::uint8_t, DesEcb::KEY_SIZE> DesKey(engine::ByteView key, const char* what)
{
    if (key.size() != DesEcb::KEY_SIZE)
        throw std::invalid_argument(
            fmt::format("proto Encrypt : {} : the key must be 8 bytes, not {}", what, key.size()));
    std::array<std::uint8_t, DesEcb::KEY_SIZE> out{};
    std::copy(key.begin(), key.end(), out.begin());
    return out;
}

// data[offset, offset + len) as a view; std::out_of_range when it leaves the array.
engine::ByteView Range(engine::ByteView data, int offset, int len, const char* what)
{
    // With negatives refused first, the sum of two ints fits in size_t and cannot wrap round to
    // pass the test.
    if (offset < 0 || len < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(len) > data.size())
        throw std::out_of_range(fmt::format("proto Encrypt : {} : offset={} len={} outside the {} bytes of data", what,
                                            offset, len, data.size()));
    return data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(len));
}

// The data followed by its padding.
engine::Bytes Padded(engine::ByteView data)
{
    engine::Bytes out(data.begin(), data.end());
    // At least one byte is added whatever the length: 13 bytes get 3, and 16 get a whole block of
    // 8.
    const std::size_t pad = BLOCK - data.size() % BLOCK;
    out.insert(out.end(), ProtoEncrypt::kPandding.begin(), ProtoEncrypt::kPandding.begin() + pad);
    return out;
}

// High byte first: 264 becomes 01 08. Only the low 16 bits are stored, so the caller must bound
// the length.
void PutLength(std::uint8_t* at, std::size_t length)
{
    at[0] = static_cast<std::uint8_t>(length >> 8 & 0xFF);
    at[1] = static_cast<std::uint8_t>(length & 0xFF);
}
} // namespace

std::optional<engine::Bytes> DesEcb::Encrypt(engine::ByteView plain) const
{
    return engine::Crypto::DesEcbEncrypt(m_key, plain);
}

std::optional<engine::Bytes> DesEcb::Decrypt(engine::ByteView cipher) const
{
    return engine::Crypto::DesEcbDecrypt(m_key, cipher);
}

// A wrapped key that does not parse is reported as a settings error at construction, not at the
// first Init. Unwrapping stands outside the try, so its own errors keep their text.
ProtoEncrypt::ProtoEncrypt() : kPublicKey(HexSetting("PacketPublicKey", WRAPPED_KEY_SIZE)), m_outBuffer(OUT_BUFFER_SIZE)
{
    const engine::Bytes der = DecodePublicKey(kPublicKey);
    try
    {
        RSADERParser::ParsePublicKey(der);
    }
    catch (const std::exception&)
    {
        throw SettingsError(
            fmt::format("{}: key 'PacketPublicKey' does not hold an RSA public key wrapped under key 'PacketUnwrapKey'",
                        SettingsSource()));
    }
}

// A key passed in must be wrapped just like the configured one. It is unwrapped before the session
// key changes, so a failure there leaves the earlier cipher in place. The packet is the RSA output
// behind two length bytes: 128 bytes of output give 00 80 and a packet of 130.
engine::Bytes ProtoEncrypt::Init(std::optional<engine::ByteView> rsa_public_key)
{
    const engine::Bytes der = DecodePublicKey(rsa_public_key ? *rsa_public_key : engine::ByteView(kPublicKey));
    const engine::Bytes key = GenDesKey();
    SetupDes(key);
    const engine::Bytes cipher = RsaEncrypt(der, key);
    engine::Bytes packet(2 + cipher.size());
    PutLength(packet.data(), cipher.size());
    std::copy(cipher.begin(), cipher.end(), packet.begin() + 2);
    return packet;
}

engine::Bytes ProtoEncrypt::DecodePublicKey(engine::ByteView data)
{
    return DecodePublicKey(data, HexSetting("PacketUnwrapKey", DesEcb::KEY_SIZE));
}

engine::Bytes ProtoEncrypt::DecodePublicKey(engine::ByteView data, engine::ByteView unwrapKey)
{
    auto plain = DesEcb(DesKey(unwrapKey, "DecodePublicKey")).Decrypt(data);
    if (!plain)
        throw std::invalid_argument(fmt::format("proto Encrypt : DecodePublicKey : len % 8 != 0 len={}", data.size()));
    // The padding tells where the key ends. Without a valid end mark the decrypted bytes are
    // returned whole.
    const int length = CalcDataLen(*plain);
    if (length >= 0)
        plain->resize(static_cast<std::size_t>(length));
    return std::move(*plain);
}

engine::Bytes ProtoEncrypt::EncodePublicKey(engine::ByteView der, engine::ByteView unwrapKey)
{
    auto cipher = DesEcb(DesKey(unwrapKey, "EncodePublicKey")).Encrypt(Padded(der));
    if (!cipher)
        throw std::runtime_error("proto Encrypt : EncodePublicKey : DES is unavailable");
    return std::move(*cipher);
}

engine::Bytes ProtoEncrypt::GenDesKey()
{
    engine::Bytes key;
    key.reserve(DesEcb::KEY_SIZE);
    std::array<std::uint8_t, 16> pool{};
    // One pool is enough unless more than eight of its sixteen bytes are 255; then another is
    // drawn.
    while (key.size() < DesEcb::KEY_SIZE)
    {
        if (!engine::Crypto::RandomBytes(pool))
            throw std::runtime_error("proto Encrypt : GenDesKey : the secure random source failed");
        // Dropping 255 keeps the others uniform over 0 to 254.
        for (std::uint8_t b : pool)
            if (b != 0xFF && key.size() < DesEcb::KEY_SIZE)
                key.push_back(b);
    }
    return key;
}

void ProtoEncrypt::SetupDes(engine::ByteView key)
{
    // Called only for its size check, before anything is stored, so a key of the wrong size leaves
    // the current key and cipher as they were.
    DesKey(key, "SetupDes");
    m_des_key.assign(key.begin(), key.end());
    m_des = CreateDES();
}

DesEcb ProtoEncrypt::CreateDES() const
{
    if (m_des_key.empty())
        throw std::logic_error("proto Encrypt : no session key: Init or SetupDes first");
    return DesEcb(DesKey(m_des_key, "CreateDES"));
}

const DesEcb& ProtoEncrypt::Des()
{
    if (!m_des)
        m_des = CreateDES();
    return *m_des;
}

engine::Bytes ProtoEncrypt::RsaEncrypt(engine::ByteView rsaKey, engine::ByteView data)
{
    auto cipher = RSADERParser::CreateEncoder(rsaKey).Encrypt(data);
    if (!cipher)
        throw std::runtime_error("proto Encrypt : RsaEncrypt : the RSA public key does not encrypt the data");
    return std::move(*cipher);
}

// Gives the next multiple of 8 above the length, never the length itself: 13 gives 16 and 16 gives
// 24. It must agree with the size Padded produces.
int ProtoEncrypt::CalcPanddingDataLen(int dataLen)
{
    return dataLen / BLOCK * BLOCK + BLOCK;
}

int ProtoEncrypt::Encrypt(engine::ByteView data, int dataOffset, int dataLen, std::span<std::uint8_t> outBuff,
                          int outBuffOffset)
{
    const engine::ByteView body = Range(data, dataOffset, dataLen, "Encrypt");
    const int padded = CalcPanddingDataLen(dataLen);
    // The offset is subtracted only once it is known to lie inside the buffer, which avoids
    // unsigned wrap-round. Too little room is answered with -1, while a bad input range throws.
    if (outBuffOffset < 0 || static_cast<std::size_t>(outBuffOffset) > outBuff.size() ||
        outBuff.size() - static_cast<std::size_t>(outBuffOffset) < static_cast<std::size_t>(padded))
        return -1;
    auto cipher = Des().Encrypt(Padded(body));
    if (!cipher)
        throw std::runtime_error("proto Encrypt : Encrypt : DES is unavailable");
    std::copy(cipher->begin(), cipher->end(), outBuff.begin() + outBuffOffset);
    return static_cast<int>(cipher->size());
}

bool ProtoEncrypt::CheckOutBufferCapacity(int needCapacity)
{
    // Growing replaces the buffer without copying it, so spans handed out earlier no longer hold.
    if (outBufferCapacity() < needCapacity)
        m_outBuffer = engine::Bytes(static_cast<std::size_t>(needCapacity));
    return true;
}

int ProtoEncrypt::EncryptProtoBeforeSend(SpStream& inputStream, std::span<const std::uint8_t>& outBuff)
{
    // The first two bytes of the frame are the place of the length prefix and are not encrypted.
    const int body = inputStream.Length() - 2;
    if (body < 0)
        throw std::invalid_argument("proto Encrypt : EncryptProtoBeforeSend : the frame has no length bytes");
    const int padded = CalcPanddingDataLen(body);
    // The largest padded body is 65528 bytes, reached from 65527; one byte more pads to 65536 and
    // throws.
    if (static_cast<std::size_t>(padded) > MAX_PREFIXED)
        throw std::length_error(fmt::format(
            "proto Encrypt : EncryptProtoBeforeSend : a body of {} bytes is too long for the length prefix", body));
    // Fetched before the stream is touched, so a missing session key throws with the frame
    // unchanged.
    const DesEcb& des = Des();
    // The padding goes into the caller's own stream, right behind the body, so the frame is
    // altered by this call.
    inputStream.SetPosition(inputStream.Tail());
    inputStream.Write(engine::ByteView(kPandding).first(static_cast<std::size_t>(padded - body)));
    CheckOutBufferCapacity(padded + 2);
    auto cipher = des.Encrypt(inputStream.Buffer().subspan(static_cast<std::size_t>(inputStream.Offset()) + 2,
                                                           static_cast<std::size_t>(padded)));
    if (!cipher)
        throw std::runtime_error("proto Encrypt : EncryptProtoBeforeSend : DES is unavailable");
    std::copy(cipher->begin(), cipher->end(), m_outBuffer.begin() + 2);
    PutLength(m_outBuffer.data(), cipher->size());
    // The span covers the whole buffer, and only the returned count of bytes belongs to this
    // frame. The next call writes over them, so they must be used or copied before it.
    outBuff = m_outBuffer;
    return static_cast<int>(cipher->size()) + 2;
}

engine::Bytes ProtoEncrypt::Decrypt(engine::ByteView data, int offset, int len)
{
    auto plain = Des().Decrypt(Range(data, offset, len, "Decrypt"));
    if (!plain)
        throw std::invalid_argument(fmt::format("proto Encrypt : Decrypt : len % 8 != 0 len={}", len));
    return std::move(*plain);
}

SpStream ProtoEncrypt::DecryptAsSpStream(engine::ByteView data, int offset, int len)
{
    if (len % BLOCK != 0)
        throw std::invalid_argument(fmt::format("proto Encrypt : DecryptAsSpStream : len % 8 != 0 len={}", len));
    if (data.data() == nullptr)
        throw MissingArgumentError("proto Encrypt : DecryptAsSpStream : data == null");
    engine::Bytes plain = Decrypt(data, offset, len);
    const int length = CalcDataLen(plain, static_cast<int>(plain.size()));
    // Without a valid end mark the stream has nothing to read, rather than showing bytes with
    // their padding still on.
    const int readable = length < 0 ? 0 : length;
    return SpStream(std::move(plain), 0, readable);
}

int ProtoEncrypt::CalcDataLen(engine::ByteView data, int dataLen)
{
    if (dataLen < BLOCK)
        return -1;
    if (static_cast<std::size_t>(dataLen) > data.size())
        throw std::out_of_range(
            fmt::format("proto Encrypt : CalcDataLen : dataLen={} beyond the {} bytes of data", dataLen, data.size()));
    // Only the last block can hold the mark. For 16 bytes with 0x80 at index 13 and zeros after
    // it, the scan passes 15 and 14 and returns 13. Any other nonzero byte met first, or a block
    // of zeros, gives -1.
    for (int i = dataLen - 1; i >= dataLen - BLOCK; --i)
    {
        if (data[static_cast<std::size_t>(i)] == 0)
            continue;
        return data[static_cast<std::size_t>(i)] == 0x80 ? i : -1;
    }
    return -1;
}

int ProtoEncrypt::CalcDataLen(engine::ByteView data)
{
    return CalcDataLen(data, static_cast<int>(std::min<std::size_t>(data.size(), INT32_MAX)));
}

// Differs from CalcDataLen when no mark is found: the whole size then counts as data.
int ProtoEncrypt::SCalcDataLen(engine::ByteView data)
{
    const int length = CalcDataLen(data);
    return length < 0 ? static_cast<int>(data.size()) : length;
}
} // namespace hk
