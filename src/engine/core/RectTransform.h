#pragma once
// The transform of user-interface objects: a rectangle placed by anchors in its parent's
// rectangle. anchorMin/anchorMax are fractions of the parent's rectangle; the pivot is a
// fraction of this one; sizeDelta is the size beyond the span of the anchors; anchoredPosition
// is the pivot's offset from the anchor reference point. The local position follows from them
// (so it moves when the parent's rectangle changes); setting it sets anchoredPosition. Under a
// parent without a rectangle the parent's rectangle counts as a point at its origin.

#include "engine/core/Transform.h"

namespace hk::engine
{
class RectTransform final : public Transform
{
public:
    Vector2 anchorMin() const { return m_anchorMin; }
    void SetAnchorMin(Vector2 v) { m_anchorMin = v; }
    Vector2 anchorMax() const { return m_anchorMax; }
    void SetAnchorMax(Vector2 v) { m_anchorMax = v; }
    Vector2 pivot() const { return m_pivot; }
    void SetPivot(Vector2 v) { m_pivot = v; }
    Vector2 sizeDelta() const { return m_sizeDelta; }
    void SetSizeDelta(Vector2 v) { m_sizeDelta = v; }
    Vector2 anchoredPosition() const { return m_anchoredPosition; }
    void SetAnchoredPosition(Vector2 v) { m_anchoredPosition = v; }

    // The lower-left and upper-right corners relative to the anchors' corners.
    Vector2 offsetMin() const;
    void SetOffsetMin(Vector2 v);
    Vector2 offsetMax() const;
    void SetOffsetMax(Vector2 v);

    // The rectangle in local space (the pivot at the origin).
    Rect rect() const;
    // Corners in local or world space: lower left, upper left, upper right, lower right.
    void GetLocalCorners(Vector3 (&corners)[4]) const;
    void GetWorldCorners(Vector3 (&corners)[4]) const;

    Vector3 localPosition() const override;
    void SetLocalPosition(Vector3 position) override;

    std::unique_ptr<Component> Clone() const override;

private:
    friend class GameObject;
    RectTransform() = default;
    RectTransform(const RectTransform& other) = default;

    // The anchor reference point in the parent's local space.
    Vector2 AnchorReference() const;
    Rect ParentRect() const;

    Vector2 m_anchorMin{0.5f, 0.5f};
    Vector2 m_anchorMax{0.5f, 0.5f};
    Vector2 m_pivot{0.5f, 0.5f};
    Vector2 m_sizeDelta{100.0f, 100.0f};
    Vector2 m_anchoredPosition;
};
} // namespace hk::engine
