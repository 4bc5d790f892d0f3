#pragma once
// The root of a user-interface tree: how it is placed on the screen and in which order it
// draws. A root canvas covers the screen: its rectangle is the screen's size divided by
// `scaleFactor`, its world coordinates are screen pixels from the bottom-left corner. An
// overlay canvas (or a camera canvas without a camera) draws over every camera on the screen;
// any other canvas is drawn by its `worldCamera`. Root canvases draw in `sortingOrder`, ties
// in hierarchy order.

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/render/Camera.h"

namespace hk::engine
{
class Canvas final : public Behaviour
{
public:
    // Values of renderMode.
    enum RenderMode : int
    {
        SCREEN_SPACE_OVERLAY = 0,
        SCREEN_SPACE_CAMERA = 1,
        WORLD_SPACE = 2,
    };

    int renderMode = SCREEN_SPACE_OVERLAY;
    Ref<Camera> worldCamera;
    int sortingOrder = 0;
    float planeDistance = 100.0f;
    float scaleFactor = 1.0f;

    // Whether no canvas lies above this one.
    bool isRootCanvas() const;
    // Places a root canvas over the screen as it is now (the renderer does so every frame).
    void LayoutToScreen();
    void OnEnable() override { LayoutToScreen(); }
};
} // namespace hk::engine
