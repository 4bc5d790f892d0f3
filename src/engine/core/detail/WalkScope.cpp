#include "engine/core/detail/WalkScope.h"

namespace hk::engine::detail
{
void WalkScope::ReleaseKept() noexcept
{
    // Releasing frees no object, so no walk can start meanwhile.
    for (ObjectLife* life : s_kept)
        life->Release();
    s_kept.clear();
}

void ReleaseObjectLife(ObjectLife* life) noexcept
{
    if (WalkScope::t_depth == 0)
        life->Release();
    else
        WalkScope::s_kept.push_back(life);
}
} // namespace hk::engine::detail
