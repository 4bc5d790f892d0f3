#pragma once
// What an event handler is told about the pointer. Positions are screen pixels, origin at the
// lower left. One object lives per pointer (the mouse, each finger) and carries its press,
// drag and hover state from frame to frame.

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <vector>

namespace hk::engine
{
// A graphic under the pointer, as the ray cast found it.
struct RaycastResult
{
    Ref<GameObject> gameObject;
    // The canvas's sorting order and the graphic's place in its drawing order: higher is on top.
    int sortingOrder = 0;
    int depth = 0;
    Vector2 screenPosition;

    bool isValid() const { return gameObject.Get() != nullptr; }
};

class BaseEventData
{
public:
    virtual ~BaseEventData() = default;
    // A handler may mark the event used; the event system then stops offering it.
    bool used() const { return m_used; }
    void Use() { m_used = true; }
    void Reset() { m_used = false; }

private:
    bool m_used = false;
};

class PointerEventData : public BaseEventData
{
public:
    enum class InputButton : int
    {
        Left = 0,
        Right = 1,
        Middle = 2,
    };

    // -1, -2, -3 for the mouse's left, right and middle button; a finger's id for touches.
    int pointerId = -1;
    InputButton button = InputButton::Left;
    Vector2 position;
    // Movement since the last event of this pointer.
    Vector2 delta;
    // Where the current press began.
    Vector2 pressPosition;
    float clickTime = 0.0f;
    int clickCount = 0;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;

    // The object the pointer is over (the one that received enter), and the chain from it up to
    // the root, which all count as hovered.
    Ref<GameObject> pointerEnter;
    std::vector<Ref<GameObject>> hovered;
    // The object that took the press (it received pointer down, or would take the click).
    Ref<GameObject> pointerPress;
    // The object under the pointer when the press began, handler or not.
    Ref<GameObject> rawPointerPress;
    Ref<GameObject> pointerDrag;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;

    bool IsPointerMoving() const { return delta.x != 0.0f || delta.y != 0.0f; }
};
} // namespace hk::engine
