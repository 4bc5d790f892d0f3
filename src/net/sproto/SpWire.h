#pragma once
// Little-endian loads and stores shared by the codec's encoder, decoder and packer. On a
// little-endian host each is one unaligned move.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace hk::spwire
{
template <typename T> inline T Load(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    if constexpr (std::endian::native != std::endian::little)
    {
        T r = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            r = static_cast<T>(r | static_cast<T>(static_cast<T>(p[i]) << (8 * i)));
        v = r;
    }
    return v;
}

template <typename T> inline void Store(std::uint8_t* p, T v)
{
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(p, &v, sizeof(T));
    else
        for (std::size_t i = 0; i < sizeof(T); ++i)
            p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint16_t Load16(const std::uint8_t* p)
{
    return Load<std::uint16_t>(p);
}

inline std::uint32_t Load32(const std::uint8_t* p)
{
    return Load<std::uint32_t>(p);
}

inline std::uint64_t Load64(const std::uint8_t* p)
{
    return Load<std::uint64_t>(p);
}

inline void Store16(std::uint8_t* p, std::uint16_t v)
{
    Store(p, v);
}

inline void Store32(std::uint8_t* p, std::uint32_t v)
{
    Store(p, v);
}

inline void Store64(std::uint8_t* p, std::uint64_t v)
{
    Store(p, v);
}

// Inline slot values hold 0..32766 (a value v is the slot (v + 1) * 2); tags keep to the same
// range, so that every skip fits one slot.
inline constexpr std::int64_t MAX_INLINE = 0x7ffe;

// Fixed-point scales of integer(N), N = 0..9.
inline constexpr double POW10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
// A name's first seven bytes (big-endian, zero-padded) and its length (at most 255) in one word.
// Unequal words whose first seven bytes differ order the names as byte order does; equal words
// of names shorter than eight bytes mean equal names. Anything else needs the names themselves.
inline std::uint64_t NameWord(std::string_view name)
{
    std::uint64_t word = 0;
    const std::size_t n = name.size() < 7 ? name.size() : 7;
    for (std::size_t i = 0; i < n; ++i)
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (56 - 8 * i);
    return word | (name.size() < 255 ? name.size() : 255);
}
} // namespace hk::spwire
