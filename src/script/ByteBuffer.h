#pragma once
// A byte stream for scripts that build or parse binary data. Integers are little-endian,
// floats and doubles big-endian (the reverse); texts carry a 2-byte and byte strings a 4-byte
// length in front. A buffer made from bytes reads them; one made without writes. Every fault
// (reading past the end, writing a reading buffer, any use after Close) throws std::exception,
// which scripts see as a Lua error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace hk
{
class ByteBuffer
{
public:
    // Open for writing.
    ByteBuffer() = default;
    // Reading `data`; none gives a buffer open for writing.
    explicit ByteBuffer(std::optional<std::string> data);

    void Close();

    void WriteByte(std::uint8_t v);
    void WriteInt(std::int32_t v);
    void WriteShort(std::uint16_t v);
    void WriteLong(std::int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    // UTF-8 bytes after their length in 2 bytes; longer than 65535 bytes is refused.
    void WriteString(const std::string& v);
    // Bytes after their length in 4 bytes.
    void WriteBytes(const std::string& v);
    void WriteBuffer(const std::string& strBuffer) { WriteBytes(strBuffer); }

    std::uint8_t ReadByte();
    std::int32_t ReadInt();
    std::uint16_t ReadShort();
    std::int64_t ReadLong();
    float ReadFloat();
    double ReadDouble();
    std::string ReadString();
    std::string ReadBytes();
    std::string ReadBuffer() { return ReadBytes(); }

    // Every byte written so far (a reading buffer: its bytes).
    std::string ToBytes();
    void Flush();

private:
    std::string& Writable();
    // The next `n` bytes, advancing past them.
    const char* Take(std::size_t n);
    template <class T> void PutLittle(T v);
    template <class T> T GetLittle();

    std::string m_bytes;
    std::size_t m_position = 0;
    bool m_reading = false;
    bool m_closed = false;
};
} // namespace hk
