#pragma once
// An on/off switch. Setting isOn to a new value fires onValueChanged with it; Press() is the
// player's click, which flips the state when the toggle is interactable, active and enabled.
// `graphic` (the check mark) is shown while the toggle is on. A pointer click (primary
// button) and submit press it.

#include "engine/ui/Selectable.h"
#include "engine/ui/WidgetEvent.h"

namespace hk::engine
{
class Toggle final : public Selectable, public IPointerClickHandler, public ISubmitHandler
{
public:
    Ref<Graphic> graphic;
    WidgetEvent<bool> onValueChanged;

    bool isOn() const { return m_isOn; }
    void SetIsOn(bool value) { Set(value, true); }
    void SetIsOnWithoutNotify(bool value) { Set(value, false); }
    // True when the click went through.
    bool Press();

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData&) override { Press(); }

    void OnEnable() override { ShowState(); }

private:
    friend void RegisterUiComponents();

    void Set(bool value, bool notify);
    void ShowState() const;

    bool m_isOn = false;
};
} // namespace hk::engine
