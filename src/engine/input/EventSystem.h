#pragma once
// The event system: once per frame it casts the pointer (the mouse, or each finger) over the
// graphics that are ray-cast targets and sends pointer events to what it hits.
//
// Ray cast: a graphic is hit when it is active and enabled, marked raycastTarget, lies under
// an active canvas and its rectangle contains the point. On screen-space canvases world and
// screen coordinates coincide, so the point is taken as a world position. Hits come topmost
// first, as the canvases draw: a higher canvas sorting order on top, and within a canvas the
// drawing order of the hierarchy (a parent under its children, later siblings over earlier
// ones). A graphic that is not a target is not hit, so the pointer reaches what lies below.
//
// Per pointer and frame, in this order: enter and exit (each object from the newly hovered one
// up to the common parent with the old one gets enter, the old ones exit) and move (to every
// hovered object while the pointer moves); the press (pointer down to the first object up the hit
// object's parents that handles it; the click handler's object stands in when none does;
// release: pointer up to the pressed object, a click when the release lands on the object that
// would take a click and that was pressed, end of drag); and the drag (begin once the pointer
// moved DRAG_THRESHOLD pixels from the press, then drag each frame it moves). A press and a
// release between two frames are handled in that order in one frame. A finger enters as it
// touches down and exits as it lifts. The Return key sends
// submit to the selected object.

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/input/PointerEventData.h"

#include <vector>

namespace hk::engine
{
class EventSystem
{
public:
    static constexpr float DRAG_THRESHOLD = 10.0f;

    // Every ray-cast target under `screenPosition`, topmost first.
    static std::vector<RaycastResult> RaycastAll(Vector2 screenPosition);
    // Pointer processing for this frame's input. The runtime calls it before the updates.
    static void Process();

    // The object the player operates with the keyboard (the last pressed widget).
    static GameObject* currentSelectedGameObject();
    // Selecting another object sends the old one deselect.
    static void SetSelectedGameObject(GameObject* selected);

    // A tap whose ray hits `target` at its centre: enter, down, up, click and exit, delivered
    // as for a real pointer. For drivers and tests. False when nothing took the press.
    static bool Click(GameObject* target);
    // The centre of an object on the screen (its rectangle's, or its position).
    static Vector2 ScreenCenterOf(const GameObject& target);

    // Forgets every pointer and the selection.
    static void Reset();
};
} // namespace hk::engine
