#pragma once
// A camera's settings. Nothing renders in the headless engine; the fields are data for the
// parts that ask a camera about its view (capture, pointer rays).

#include "engine/core/Behaviour.h"

namespace hk::engine
{
class Camera final : public Behaviour
{
public:
    bool orthographic = false;
    float orthographicSize = 5.0f;
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0.0f;
    int cullingMask = -1;
};
} // namespace hk::engine
