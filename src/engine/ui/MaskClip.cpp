#include "engine/ui/MaskClip.h"

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/RectMask2D.h"

#include <algorithm>
#include <typeinfo>

namespace hk::engine
{
Rect WorldBounds(const Rect& local, const Matrix4x4& world)
{
    const Vector3 c0 = world.MultiplyPoint({local.x, local.y, 0.0f});
    const Vector3 c1 = world.MultiplyPoint({local.x, local.y + local.height, 0.0f});
    const Vector3 c2 = world.MultiplyPoint({local.x + local.width, local.y + local.height, 0.0f});
    const Vector3 c3 = world.MultiplyPoint({local.x + local.width, local.y, 0.0f});
    const float x0 = std::min({c0.x, c1.x, c2.x, c3.x});
    const float y0 = std::min({c0.y, c1.y, c2.y, c3.y});
    return {x0, y0, std::max({c0.x, c1.x, c2.x, c3.x}) - x0, std::max({c0.y, c1.y, c2.y, c3.y}) - y0};
}

Rect WorldBounds(const Transform& t, const Matrix4x4& world)
{
    const auto* rt = dynamic_cast<const RectTransform*>(&t);
    return rt ? WorldBounds(rt->rect(), world) : Rect{};
}

bool Covers(const Rect& r, Vector2 p)
{
    return r.width > 0.0f && r.height > 0.0f && p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y &&
           p.y <= r.y + r.height;
}

bool ClipsBelow(const GameObject& go)
{
    // Drawing and the ray cast ask this of every object with children: as the mask class is
    // final, comparing exact types finds it at a fraction of the cost of a cast per component.
    for (const auto& owned : go.components())
    {
        const Component& component = *owned;
        if (typeid(component) == typeid(RectMask2D) && static_cast<const RectMask2D&>(component).isActiveAndEnabled())
            return true;
    }
    return false;
}
} // namespace hk::engine
