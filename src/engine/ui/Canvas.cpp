/*
 * Fits a root canvas to the screen; a nested canvas, or one without a RectTransform, is left as it
 * is.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"

namespace hk::engine
{
bool Canvas::isRootCanvas() const
{
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (t->gameObject()->GetComponent<Canvas>())
            return false;
    return true;
}

void Canvas::LayoutToScreen()
{
    auto* rect = dynamic_cast<RectTransform*>(transform());
    if (!rect || !isRootCanvas())
        return;
    // A factor of 0 or less counts as 1, which keeps the divisions below finite.
    const float scale = scaleFactor > 0.0f ? scaleFactor : 1.0f;
    const auto width = static_cast<float>(Screen::width());
    const auto height = static_cast<float>(Screen::height());
    rect->SetAnchorMin({0.5f, 0.5f});
    rect->SetAnchorMax({0.5f, 0.5f});
    rect->SetPivot({0.5f, 0.5f});
    // A 1920x1080 screen at scale 2 gets a 960x540 rectangle, which the local scale brings back to
    // 1920x1080.
    rect->SetSizeDelta({width / scale, height / scale});
    rect->SetLocalScale({scale, scale, 1.0f});
    rect->SetLocalPosition({width * 0.5f, height * 0.5f, 0.0f});
}
} // namespace hk::engine
