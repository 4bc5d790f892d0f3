#pragma once
// The tutorial's guide mask: a full-screen overlay image that darkens everything but a
// circular hole around one widget, and lets pointer events through to that widget only (the
// EventPermeate on the same object). Each DoGuide centres the hole on the widget and opens it
// to cover the whole screen; each frame it then shrinks onto the widget (half its diagonal) as
// a critically damped spring of 0.3 s, and stops writing the material once it has settled.
//
// The overlay's material (shader "UI/GuideMask") takes the hole's centre "_Center" (x, y, 0,
// 0) and radius "_Silder" in canvas-local units. An overlay image without a material is
// given one of that shader.
//
// Main thread only.

#include "engine/assets/Material.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <memory>

namespace hk
{
namespace engine
{
class Canvas;
}

class GuideMaskBhv : public engine::Behaviour
{
public:
    static constexpr const char* SHADER = "UI/GuideMask";
    static constexpr float SMOOTH_TIME = 0.3f;

    engine::Ref<engine::GameObject> target;
    std::shared_ptr<engine::Material> material;
    // The radius the hole shrinks to.
    float diameter = 0.0f;
    // The radius shown now.
    float current = 0.0f;
    engine::Vector3 corners[4];
    float yVelocity = 0.0f;

    // A guide step on `target`, or on the stored target when null. Without a target, a canvas
    // (GlobalObjs.s_canvas) or an overlay image: one error line, and nothing changes.
    void DoGuide(engine::GameObject* newTarget = nullptr);
    void Update() override;

    // The canvas-local point of the canvas's rectangle at `world`, whose x and y are taken as
    // screen coordinates. A root canvas lies on the screen in screen pixels whether or not a
    // camera draws it, so the canvas's camera does not change the point.
    static engine::Vector2 WordToCanvasPos(engine::Canvas* canvas, engine::Vector3 world);
};
} // namespace hk
