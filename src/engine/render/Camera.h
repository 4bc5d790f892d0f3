#pragma once
// A camera: what it sees and where it draws. The world camera draws the sprites and particle
// systems of the world (objects on the default layer, bit 0 of `cullingMask`) and whatever the
// world passes add; a camera that is a canvas's `worldCamera` draws that canvas over them.
// Each frame that makes pixels, the enabled cameras that draw to the screen draw in the order
// of their `depth`; Render draws one camera at once, into `targetTexture` when it has one.

#include "engine/core/Behaviour.h"
#include "engine/ui/Color.h"

#include <memory>

namespace hk::engine
{
class RenderTexture;

// Values of Camera::clearFlags: what the camera does with the picture before it draws.
enum CameraClearFlags : int
{
    CLEAR_SKYBOX = 1, // no sky here: cleared to the background colour, as SOLID_COLOR
    CLEAR_SOLID_COLOR = 2,
    CLEAR_DEPTH = 3, // keeps what earlier cameras drew
    CLEAR_NOTHING = 4,
};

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
    int clearFlags = CLEAR_SKYBOX;
    Color backgroundColor{0.192f, 0.302f, 0.475f, 1.0f};

    // Null: the camera draws to the screen.
    const std::shared_ptr<RenderTexture>& targetTexture() const { return m_targetTexture; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> target) { m_targetTexture = std::move(target); }
    // The size of the picture it draws: its target's, or the screen's.
    int pixelWidth() const;
    int pixelHeight() const;
    // Draws what the camera sees now, into its target or the screen's picture.
    void Render();

private:
    std::shared_ptr<RenderTexture> m_targetTexture;
};
} // namespace hk::engine
