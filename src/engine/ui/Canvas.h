#pragma once
// The root of a user-interface tree: how it is placed on the screen and in which order it
// draws. Data only; the widgets read it.

#include "engine/core/Behaviour.h"
#include "engine/render/Camera.h"
#include "engine/core/Ref.h"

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
};
} // namespace hk::engine
