#pragma once
// Sessions awaiting an answer and their protocols: an open-addressing table of 32-bit keys
// (linear probing, deletion by shifting back, so it never fills with tombstones). Every
// response takes its session out, so finding and removing must cost next to nothing. Keys are
// scattered by a multiplicative hash: sessions come from a counter, and consecutive keys in
// consecutive slots would make one long run that every removal walks to its end. Session 0 is
// never stored: it means "no session" on the wire. Not locked: its owner locks.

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

    std::size_t Home(std::int32_t key) const
    {
        return (static_cast<std::uint32_t>(key) * 2654435769u) & (m_slots.size() - 1);
    }
    // The slot holding the key, or the empty slot where it would go.
    std::size_t Probe(std::int32_t key) const;
    void Grow();

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};
} // namespace hk
