/*
 * Keeps one value inside the slider's range and the fill bar in step with it. A press or drag runs
 * from MoveTo through Drag into Set, the same path code uses. Set stores the value and moves the
 * bar before it notifies, so listeners see both up to date.
 */
#include "engine/ui/Slider.h"

#include "engine/core/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace hk::engine
{
float Slider::Clamp(float value) const
{
    // A reversed range (min above max) spans the same values.
    float clamped = std::clamp(value, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (wholeNumbers)
        clamped = std::round(clamped);
    return clamped;
}

void Slider::Set(float value, bool notify)
{
    if (std::isnan(value)) // no place on the slider
        return;
    const float clamped = Clamp(value);
    // Compared after clamping: at value 1 of a 0 to 1 range, setting 5 fires nothing.
    if (clamped == m_value)
        return;
    m_value = clamped;
    UpdateFill();
    if (notify)
        onValueChanged.Invoke(m_value);
}

void Slider::UpdateFill()
{
    RectTransform* fill = fillRect.Get();
    if (!fill)
        return;
    const float t = normalizedValue();
    fill->SetAnchorMin({0.0f, 0.0f});
    fill->SetAnchorMax({t, 1.0f});
}

float Slider::normalizedValue() const
{
    if (maxValue == minValue)
        return 0.0f;
    // A reversed range works too: from 10 to 0, value 4 gives -6 / -10 = 0.6.
    return std::clamp((m_value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::OnPointerDown(PointerEventData& eventData)
{
    Selectable::OnPointerDown(eventData);
    if (IsPrimaryOn(eventData))
        MoveTo(eventData.position);
}

void Slider::OnDrag(PointerEventData& eventData)
{
    if (IsPrimaryOn(eventData))
        MoveTo(eventData.position);
}

void Slider::MoveTo(Vector2 screenPosition)
{
    const auto* rt = dynamic_cast<const RectTransform*>(transform());
    if (!rt)
        return;
    const Rect r = rt->rect();
    if (r.width <= 0.0f)
        return;
    const Vector3 local = rt->InverseTransformPoint({screenPosition.x, screenPosition.y, 0.0f});
    // With r.x = -50 and width 200, local x 0 gives 50 / 200 = 0.25.
    const float t = std::clamp((local.x - r.x) / r.width, 0.0f, 1.0f);
    Drag(minValue + t * (maxValue - minValue));
}

bool Slider::Drag(float value)
{
    if (!IsInteractable())
        return false;
    SetValue(value);
    return true;
}
} // namespace hk::engine
