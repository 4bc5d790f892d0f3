#pragma once
// Plain handles for the life-cycle walks.
//
// Activating or deactivating an object reads its behaviours and children, then runs game
// callbacks that may destroy any of them. Ref handles would do, but their shared count is
// atomic, and the few that a walk took per object were most of the cost of showing a panel.
// Instead, while a walk runs, an object freed on the walking thread keeps its life record
// until the outermost walk ends, so a walk holds plain pointers beside their records and asks
// the record after each callback. The handles of nested walks share one stack: a walk
// allocates nothing once the stack has grown. Walks run on the main thread, as the whole
// life-cycle does; objects freed on other threads release their records at once.

#include "engine/core/Object.h"

#include <cstddef>
#include <vector>

namespace hk::engine::detail
{
class WalkScope
{
public:
    WalkScope() noexcept : m_base(s_stack.size()) { ++t_depth; }
    ~WalkScope()
    {
        s_stack.resize(m_base);
        if (--t_depth == 0 && !s_kept.empty())
            ReleaseKept();
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

    void Push(Object& obj) { s_stack.push_back({&obj, LifeOf(obj)}); }
    // The handles pushed in this scope.
    std::size_t size() const { return s_stack.size() - m_base; }
    // The i-th of them as the type it was pushed as; null once destroyed.
    template <class T> T* Get(std::size_t i) const
    {
        const Watched& w = s_stack[m_base + i];
        return w.life->alive ? static_cast<T*>(w.object) : nullptr;
    }
    // Keeps the first `count` handles.
    void Truncate(std::size_t count) { s_stack.resize(m_base + count); }

private:
    friend void ReleaseObjectLife(ObjectLife* life) noexcept;

    struct Watched
    {
        Object* object;
        const ObjectLife* life;
    };
    static void ReleaseKept() noexcept;

    static inline std::vector<Watched> s_stack;
    static inline std::vector<ObjectLife*> s_kept; // records of objects freed during the walks
    static inline constinit thread_local int t_depth = 0;

    std::size_t m_base;
};
} // namespace hk::engine::detail
