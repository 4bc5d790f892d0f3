/*
 * Derives a rectangle's size and position from its anchors, pivot and offsets each time they are
 * asked for. Nothing derived is stored, so a change in a parent shows at the next call, and each
 * query walks up the chain of rectangular parents.
 */
#include "engine/core/RectTransform.h"

namespace hk::engine
{
std::unique_ptr<Component> RectTransform::Clone() const
{
    return std::unique_ptr<Component>(new RectTransform(*this));
}

Rect RectTransform::ParentRect() const
{
    if (auto* p = dynamic_cast<const RectTransform*>(parent()))
        return p->rect();
    return {};
}

Vector2 RectTransform::AnchorReference() const
{
    Rect pr = ParentRect();
    Vector2 lo = pr.min() + Vector2::Scale(pr.size(), m_anchorMin);
    Vector2 hi = pr.min() + Vector2::Scale(pr.size(), m_anchorMax);
    // For a parent spanning x from -100 to 100, anchors 0 and 0.5 give lo = -100 and hi = 0; a
    // pivot of 0.5 puts the reference at -50.
    return lo + Vector2::Scale(hi - lo, m_pivot);
}

Rect RectTransform::rect() const
{
    Vector2 size = Vector2::Scale(ParentRect().size(), m_anchorMax - m_anchorMin) + m_sizeDelta;
    Vector2 origin = -Vector2::Scale(m_pivot, size);
    return {origin.x, origin.y, size.x, size.y};
}

Vector2 RectTransform::offsetMin() const
{
    return m_anchoredPosition - Vector2::Scale(m_sizeDelta, m_pivot);
}

void RectTransform::SetOffsetMin(Vector2 v)
{
    Vector2 shift = v - offsetMin();
    // The size gives up what the lower-left corner gains, and the pivot moves by its share, so
    // offsetMax stays put. With size 100, position 0 and pivot 0.5, moving the minimum from -50 to
    // -30 gives size 80 and position 10; the maximum is still 50.
    m_sizeDelta = m_sizeDelta - shift;
    m_anchoredPosition = m_anchoredPosition + Vector2::Scale(shift, Vector2::one() - m_pivot);
}

Vector2 RectTransform::offsetMax() const
{
    return m_anchoredPosition + Vector2::Scale(m_sizeDelta, Vector2::one() - m_pivot);
}

void RectTransform::SetOffsetMax(Vector2 v)
{
    Vector2 shift = v - offsetMax();
    m_sizeDelta = m_sizeDelta + shift;
    m_anchoredPosition = m_anchoredPosition + Vector2::Scale(shift, m_pivot);
}

void RectTransform::GetLocalCorners(Vector3 (&corners)[4]) const
{
    Rect r = rect();
    corners[0] = {r.x, r.y, 0.0f};
    corners[1] = {r.x, r.y + r.height, 0.0f};
    corners[2] = {r.x + r.width, r.y + r.height, 0.0f};
    corners[3] = {r.x + r.width, r.y, 0.0f};
}

void RectTransform::GetWorldCorners(Vector3 (&corners)[4]) const
{
    GetLocalCorners(corners);
    Matrix4x4 m = localToWorldMatrix();
    for (auto& c : corners)
        c = m.MultiplyPoint(c);
}

Vector3 RectTransform::localPosition() const
{
    Vector2 p = AnchorReference() + m_anchoredPosition;
    return {p.x, p.y, Transform::localPosition().z};
}

void RectTransform::SetLocalPosition(Vector3 position)
{
    m_anchoredPosition = Vector2{position.x, position.y} - AnchorReference();
    // Only z lives in the base class; localPosition() takes x and y from the anchors.
    Transform::SetLocalPosition({0.0f, 0.0f, position.z});
}
} // namespace hk::engine
