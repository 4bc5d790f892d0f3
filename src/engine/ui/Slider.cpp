/*
 * Keeps a slider's value inside its range: SetValue, Drag and Awake all meet in Set, which clamps
 * before it compares.
 */
#include "engine/ui/Slider.h"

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
    // At 1 in a range of 0 to 1, setting 5 clamps to 1 and fires nothing.
    if (clamped == m_value)
        return;
    m_value = clamped;
    if (notify)
        onValueChanged.Invoke(m_value);
}

float Slider::normalizedValue() const
{
    if (maxValue == minValue)
        return 0.0f;
    // A reversed range works too: min 10, max 0, value 4 gives -6 / -10 = 0.6.
    return std::clamp((m_value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

bool Slider::Drag(float value)
{
    if (!IsInteractable())
        return false;
    SetValue(value);
    return true;
}
} // namespace hk::engine
