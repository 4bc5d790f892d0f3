#pragma once
// The dense list of behaviours that receive one per-frame callback. A pass is a plain loop over
// an array of pointers that does not move while the pass runs: behaviours added during a pass
// wait in a side list for the next one, and removal leaves a hole (skipped) that is compacted
// away, in order, after the pass. Each behaviour keeps its index in every list, so adding and
// removing cost O(1).

#include "engine/core/Behaviour.h"

#include <cstdint>
#include <vector>

namespace hk::engine::detail
{
class CallbackList
{
public:
    explicit CallbackList(int kind) : m_kind(kind) {}

    // Adding a behaviour that is already listed does nothing.
    void Add(Behaviour& b);
    void Remove(Behaviour& b);
    std::size_t size() const { return m_items.size() + m_added.size() - m_holes; }
    // Not during a pass.
    void Clear();

    template <class F> void ForEach(F&& f)
    {
        ++m_iterating;
        Behaviour* const* items = m_items.data();
        const std::size_t n = m_items.size();
        for (std::size_t i = 0; i < n; ++i)
            if (Behaviour* b = items[i])
                f(*b);
        if (--m_iterating == 0)
            EndPass();
    }

private:
    void EndPass();
    void Compact();
    std::uint32_t& SlotOf(const Behaviour& b) const;

    std::vector<Behaviour*> m_items;
    std::vector<Behaviour*> m_added; // during a pass; their indices continue m_items'
    std::size_t m_holes = 0;
    int m_iterating = 0;
    int m_kind;
};
} // namespace hk::engine::detail
