#pragma once
// Sessions awaiting an answer and their protocols: an open-addressing table of 32-bit keys with
// Robin Hood probing (members of a run are ordered by their distance from home, so a search
// stops at the first member nearer home than itself, and a removal shifts the run back only as
// far as its members are displaced). Every response takes its session out, so finding and
// removing must cost next to nothing even with thousands outstanding. Sessions come from
// counters and are answered roughly in order: keys keep their order within blocks of 16, so
// consecutive sessions share cache lines, and the blocks are scattered by a multiplicative hash,
// so that sessions of different counters do not pile onto one run. Session 0 is never stored:
// it means "no session" on the wire. Not locked: its owner locks.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hk
{
class SpProtocol;

class SessionTable
{
public:
    // Stores or overwrites; a key of 0 is ignored.
    void Set(std::int32_t key, const SpProtocol* value);
    // Whether the key is stored; its value in `value`.
    bool Find(std::int32_t key, const SpProtocol*& value) const;
    // As Find, and the key is removed.
    bool Take(std::int32_t key, const SpProtocol*& value);
    std::size_t size() const { return m_count; }

private:
    struct Slot
    {
        std::int32_t key = 0;
        const SpProtocol* value = nullptr;
    };

    static constexpr unsigned BLOCK_BITS = 4;
    static constexpr std::size_t MIN_SLOTS = 64;
    static constexpr std::uint32_t PREFETCH_AHEAD = 8;

    std::size_t Home(std::int32_t key) const
    {
        const auto k = static_cast<std::uint32_t>(key);
        const std::uint64_t block = (std::uint64_t{k >> BLOCK_BITS} * 0x9E3779B97F4A7C15ull) >> m_blockShift;
        return static_cast<std::size_t>(block << BLOCK_BITS | (k & ((1u << BLOCK_BITS) - 1)));
    }
    // How far the member in slot i lies from its home.
    std::size_t Distance(std::size_t i) const { return (i - Home(m_slots[i].key)) & (m_slots.size() - 1); }
    // The slot holding the key, or the table's size when it is absent.
    std::size_t Locate(std::int32_t key) const;
    void Grow();

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
    // 64 less the number of block bits of a slot index.
    unsigned m_blockShift = 64;
};
} // namespace hk
