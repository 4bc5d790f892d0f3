#pragma once
// References to the user-interface camera, the canvas and the four panel layer roots, filled
// from the first scene by the panel manager at start.

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

namespace hk
{
class GlobalObjs
{
public:
    static inline engine::Ref<engine::Camera> s_uicamera;
    static inline engine::Ref<engine::Canvas> s_canvas;
    static inline engine::Ref<engine::Transform> s_topPanel;
    static inline engine::Ref<engine::Transform> s_windowPanel;
    static inline engine::Ref<engine::Transform> s_gamePanel;
    static inline engine::Ref<engine::Transform> s_bgPanel;
};
} // namespace hk
