#pragma once
// A slider over [minValue, maxValue]. A value set is clamped to the range (and rounded with
// wholeNumbers); when that changes the value, onValueChanged fires with it. Drag(value) is the
// player moving the handle: the same, when the slider is interactable, active and enabled.
// A press or a drag of the primary pointer button moves the handle to the pointer: the slider's
// rectangle spans the range from its left edge (minValue) to its right edge (maxValue).
// fillRect, when set, is the bar that shows the value: its anchors span from the left edge to
// the value's place, so an image on it draws the slider as a progress bar.

#include "engine/core/RectTransform.h"
#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/WidgetEvent.h"

namespace hk::engine
{
class Slider final : public Selectable, public IInitializePotentialDragHandler, public IDragHandler
{
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    Ref<RectTransform> fillRect;
    WidgetEvent<float> onValueChanged;

    float value() const { return m_value; }
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    // The value as a fraction of the range (0 when the range is empty).
    float normalizedValue() const;
    // True when the move went through.
    bool Drag(float value);

    void OnPointerDown(PointerEventData& eventData) override;
    // The handle follows the pointer from the first pixel.
    void OnInitializePotentialDrag(PointerEventData& eventData) override { eventData.useDragThreshold = false; }
    void OnDrag(PointerEventData& eventData) override;

    // A value loaded from a file is brought into the range, silently.
    void Awake() override
    {
        Set(m_value, false);
        UpdateFill();
    }

private:
    friend void RegisterUiComponents();

    float Clamp(float value) const;
    void MoveTo(Vector2 screenPosition);
    void Set(float value, bool notify);
    void UpdateFill();

    float m_value = 0.0f;
};
} // namespace hk::engine
