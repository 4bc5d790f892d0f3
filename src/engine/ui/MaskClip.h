#pragma once
// Where rectangle masks clip. Drawing clips a mask's children to these rectangles and the
// pointer's ray cast leaves out what lies outside them, so the pointer takes only what shows.

#include "engine/core/Math.h"

namespace hk::engine
{
class GameObject;
class Transform;

// The axis-aligned bounds of the rectangle `local` placed by `world`.
Rect WorldBounds(const Rect& local, const Matrix4x4& world);
// The bounds of the rectangle of `t` placed by `world`; empty for a transform without a
// rectangle, so a mask on one shows nothing below it.
Rect WorldBounds(const Transform& t, const Matrix4x4& world);
// Whether `p` lies in `r`, edges included; an empty rectangle covers nothing.
bool Covers(const Rect& r, Vector2 p);
// Whether `go` clips its children (not its own graphics): it holds an active, enabled
// RectMask2D. Nested masks clip to the part they share.
bool ClipsBelow(const GameObject& go);
} // namespace hk::engine
