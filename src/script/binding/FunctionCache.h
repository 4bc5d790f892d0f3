#pragma once
// The per-name cache of function references. Calls by dotted name look a name up on every
// call, so the table is open-addressed with a short hash of the name: a hit costs a few
// nanoseconds, where the standard map's modulo and node walk cost several times as much.
// Entries keep their address until Clear.

#include "script/binding/LuaRef.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hk::lua::detail
{
class FunctionCache
{
public:
    // Everything a hit reads, in 32 bytes.
    struct Slot
    {
        const char* name = nullptr;
        std::size_t size = ~std::size_t{0}; // no name is this long: free slots match nothing
        const LuaFunction* fn = nullptr;    // null: a free slot
        int ref = LUA_NOREF;                // fn's registry slot
    };

    FunctionCache();

    [[gnu::always_inline]] const Slot* Find(std::string_view name) const noexcept
    {
        // The same name as the last hit (callers often repeat one name): no hashing. Compared
        // by content, since a caller's buffer may hold another name at the same address.
        if (const Slot* last = m_last; last->size == name.size() && Same(last->name, name.data(), name.size()))
            return last;
        const Slot* slots = m_slots.data();
        for (std::size_t i = Hash(name) & m_mask; slots[i].fn; i = (i + 1) & m_mask)
        {
            const Slot& slot = slots[i];
            if (slot.size == name.size() && Same(slot.name, name.data(), name.size()))
            {
                m_last = &slot;
                return &slot;
            }
        }
        return nullptr;
    }
    // `name` must not be cached yet; `ref` is `fn`'s registry slot.
    const LuaFunction* Add(std::string_view name, LuaFunction fn, int ref);
    // Sorted.
    std::vector<std::string> Names() const;
    // Whether `keep(name, ref)` holds for every entry.
    template <class F> bool AllOf(F keep) const
    {
        for (const auto& entry : m_entries)
            if (!keep(std::string_view(entry->name), entry->ref))
                return false;
        return true;
    }
    void Clear();

private:
    struct Entry
    {
        std::string name;
        LuaFunction fn;
        int ref;
    };
    // Names are read in words, the last word overlapping the one before it.
    static std::uint64_t Load8(const char* p) noexcept
    {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static std::uint64_t Load4(const char* p) noexcept
    {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static std::uint64_t Mix(std::uint64_t h, std::uint64_t word) noexcept
    {
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        return h ^ (h >> 31);
    }
    static std::uint64_t Hash(std::string_view s) noexcept
    {
        const char* p = s.data();
        std::size_t n = s.size();
        const std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
        if (n > 16)
        {
            std::uint64_t acc = h;
            for (; n > 8; p += 8, n -= 8)
                acc = Mix(acc, Load8(p));
            return Mix(acc, Load8(p + n - 8));
        }
        if (n >= 8)
        {
            // Two words mixed side by side: the usual dotted names take this path.
            const std::uint64_t a = (Load8(p) ^ h) * 0xBF58476D1CE4E5B9ULL;
            const std::uint64_t b = (Load8(p + n - 8) ^ 0xD6E8FEB86659FD93ULL) * 0x94D049BB133111EBULL;
            const std::uint64_t m = a ^ (b >> 32) ^ (b << 32);
            return m ^ (m >> 29);
        }
        if (n >= 4)
            return Mix(h, Load4(p) | (Load4(p + n - 4) << 32));
        if (n > 0)
            return Mix(h, (static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) << 16) |
                              (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
                              static_cast<unsigned char>(p[n - 1]));
        return Mix(h, 0);
    }
    static bool Same(const char* a, const char* b, std::size_t n) noexcept
    {
        if (n > 16)
        {
            for (; n > 8; a += 8, b += 8, n -= 8)
                if (Load8(a) != Load8(b))
                    return false;
            return Load8(a + n - 8) == Load8(b + n - 8);
        }
        if (n >= 8)
            return ((Load8(a) ^ Load8(b)) | (Load8(a + n - 8) ^ Load8(b + n - 8))) == 0;
        if (n >= 4)
            return Load4(a) == Load4(b) && Load4(a + n - 4) == Load4(b + n - 4);
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    void Place(const Entry& entry) noexcept;
    void Reset(std::size_t slotCount);

    // The last hit before there is one.
    static const Slot s_noHit;

    std::vector<Slot> m_slots; // a power of two, at most half full
    std::size_t m_mask = 0;
    std::vector<std::unique_ptr<Entry>> m_entries;
    mutable const Slot* m_last = &s_noHit;
};
} // namespace hk::lua::detail
