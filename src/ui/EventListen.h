#pragma once
// Pointer events on an object as callbacks: a click (press and release on the object), and the
// press, release, movement over the object and leaving it, each with the pointer's screen
// position in pixels. An empty callback does nothing; the panel manager's AddClick family sets
// them.
//
// Main thread only.

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/input/EventHandlers.h"

#include <functional>

namespace hk
{
class EventListen : public engine::Behaviour,
                    public engine::IPointerClickHandler,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler,
                    public engine::IPointerMoveHandler,
                    public engine::IPointerExitHandler
{
public:
    using PositionCallback = std::function<void(engine::Vector2)>;

    std::function<void()> click;
    PositionCallback down;
    PositionCallback exit;
    PositionCallback move;
    PositionCallback up;

    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerMove(engine::PointerEventData& eventData) override;
    void OnPointerExit(engine::PointerEventData& eventData) override;

    // The listener on `go`, added when there is none.
    static EventListen* Get(engine::GameObject* go);
};
} // namespace hk
