/*
 * Keeps one byte string that is either filled or consumed, as fixed at construction. Writes pass
 * through Writable and reads through Take, which check the closed flag and the direction first.
 * Integers use PutLittle and GetLittle; floats and doubles shift their bits in the opposite order.
 * The stream holds no type marks, so reads must repeat the order and widths of the writes.
 */
#include "script/ByteBuffer.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace hk
{
namespace
{
void CheckOpen(bool closed)
{
    if (closed)
        throw std::logic_error("ByteBuffer: the buffer is closed");
}

template <class T> T FromBits(std::uint64_t bits)
{
    using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    // bit_cast demands equal sizes, so the bits are first narrowed to an integer as wide as T.
    return std::bit_cast<T>(static_cast<U>(bits));
}
} // namespace

ByteBuffer::ByteBuffer(std::optional<std::string> data)
{
    // An empty string still makes a reading buffer; only an absent one leaves the buffer open for
    // writing.
    if (data)
    {
        m_bytes = std::move(*data);
        m_reading = true;
    }
}

void ByteBuffer::Close()
{
    m_closed = true;
    m_bytes.clear();
    m_bytes.shrink_to_fit();
}

std::string& ByteBuffer::Writable()
{
    CheckOpen(m_closed);
    if (m_reading)
        throw std::logic_error("ByteBuffer: the buffer was made for reading");
    return m_bytes;
}

const char* ByteBuffer::Take(std::size_t n)
{
    CheckOpen(m_closed);
    if (!m_reading)
        throw std::logic_error("ByteBuffer: the buffer was made for writing");
    // Comparing with the remainder avoids the overflow that m_position + n could have. The
    // subtraction cannot wrap, because the position never passes the size while the buffer is
    // open.
    if (n > m_bytes.size() - m_position)
        throw std::out_of_range("ByteBuffer: unable to read beyond the end of the stream");
    // Points into m_bytes, so it holds only until Close; the read methods copy from it at once.
    const char* p = m_bytes.data() + m_position;
    m_position += n;
    return p;
}

template <class T> void ByteBuffer::PutLittle(T v)
{
    std::string& out = Writable();
    using U = std::make_unsigned_t<T>;
    // Unsigned, so that the shifts work on the plain bit pattern: WriteInt(-2) appends FE FF FF
    // FF.
    auto u = static_cast<U>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

template <class T> T ByteBuffer::GetLittle()
{
    const auto* p = reinterpret_cast<const unsigned char*>(Take(sizeof(T)));
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        u = static_cast<U>(u | (static_cast<U>(p[i]) << (8 * i)));
    // The cast back restores the sign: FE FF FF FF gathers to 0xFFFFFFFE, which becomes -2.
    return static_cast<T>(u);
}

void ByteBuffer::WriteByte(std::uint8_t v)
{
    Writable().push_back(static_cast<char>(v));
}

void ByteBuffer::WriteInt(std::int32_t v)
{
    PutLittle(v);
}

void ByteBuffer::WriteShort(std::uint16_t v)
{
    PutLittle(v);
}

void ByteBuffer::WriteLong(std::int64_t v)
{
    PutLittle(v);
}

// Floats go out most significant byte first: the little-endian bytes reversed.
void ByteBuffer::WriteFloat(float v)
{
    const auto bits = std::bit_cast<std::uint32_t>(v);
    std::string& out = Writable();
    // 1.0f has the bits 0x3F800000 and goes out as 3F 80 00 00.
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void ByteBuffer::WriteDouble(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    std::string& out = Writable();
    for (int i = 7; i >= 0; --i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void ByteBuffer::WriteString(const std::string& v)
{
    // A longer text would get a wrapped length and could not be read back.
    if (v.size() > std::numeric_limits<std::uint16_t>::max())
        throw std::length_error("ByteBuffer: a string of " + std::to_string(v.size()) +
                                " bytes is longer than 65535 bytes");
    // This call also checks that the buffer is open for writing, which is why the next line may
    // append to m_bytes directly.
    PutLittle(static_cast<std::uint16_t>(v.size()));
    m_bytes += v;
}

void ByteBuffer::WriteBytes(const std::string& v)
{
    // The limit is that of a signed 32-bit length, since ReadBytes refuses a negative one.
    if (v.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("ByteBuffer: too many bytes");
    PutLittle(static_cast<std::int32_t>(v.size()));
    m_bytes += v;
}

std::uint8_t ByteBuffer::ReadByte()
{
    return static_cast<std::uint8_t>(*Take(1));
}

std::int32_t ByteBuffer::ReadInt()
{
    return GetLittle<std::int32_t>();
}

std::uint16_t ByteBuffer::ReadShort()
{
    return GetLittle<std::uint16_t>();
}

std::int64_t ByteBuffer::ReadLong()
{
    return GetLittle<std::int64_t>();
}

float ByteBuffer::ReadFloat()
{
    const auto* p = reinterpret_cast<const unsigned char*>(Take(4));
    std::uint64_t bits = 0;
    // Each round moves the earlier bytes up by 8 bits, so the first byte read ends up highest.
    for (int i = 0; i < 4; ++i)
        bits = (bits << 8) | p[i];
    return FromBits<float>(bits);
}

double ByteBuffer::ReadDouble()
{
    const auto* p = reinterpret_cast<const unsigned char*>(Take(8));
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | p[i];
    return FromBits<double>(bits);
}

std::string ByteBuffer::ReadString()
{
    // If the text is cut short, Take throws with these two length bytes already consumed.
    const std::uint16_t n = ReadShort();
    return std::string(Take(n), n);
}

std::string ByteBuffer::ReadBytes()
{
    const std::int32_t n = ReadInt();
    // Checked before the cast to size_t, which would turn -1 into a huge size.
    if (n < 0)
        throw std::out_of_range("ByteBuffer: negative length " + std::to_string(n));
    const auto size = static_cast<std::size_t>(n);
    return std::string(Take(size), size);
}

std::string ByteBuffer::ToBytes()
{
    CheckOpen(m_closed);
    return m_bytes;
}

void ByteBuffer::Flush()
{
    // The bytes are already in memory, so only the check for a closed buffer remains.
    CheckOpen(m_closed);
}
} // namespace hk
