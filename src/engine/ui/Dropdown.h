#pragma once
// A drop-down list of options. `value` is the index of the chosen option, kept within the
// list; setting it to a new index fires onValueChanged with the index and shows the option's
// text in `captionText`. Choose(index) is the player picking an option: the same, when the
// drop-down is interactable, active and enabled.
// A pointer click (or submit) opens the list: one row per option, as high as the drop-down,
// drawn below it by the immediate-mode GUI over everything else. A click on a row chooses its
// option; any press outside the list and the drop-down, or a second click, closes it.

#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/WidgetEvent.h"

#include <string>
#include <vector>

namespace hk::engine
{
class Dropdown final : public Selectable, public IPointerClickHandler, public ISubmitHandler
{
public:
    // Change the list through AddOptions and ClearOptions, or call RefreshShownValue after.
    std::vector<std::string> options;
    Ref<Text> captionText;
    WidgetEvent<int> onValueChanged;

    int value() const { return m_value; }
    void SetValue(int value) { Set(value, true); }
    void SetValueWithoutNotify(int value) { Set(value, false); }
    bool Choose(int index);

    void AddOptions(const std::vector<std::string>& more);
    // Empties the list; the value becomes 0, silently.
    void ClearOptions();
    // Shows the chosen option's text in captionText (empty when there is none).
    void RefreshShownValue() const;

    // A value loaded from a file is brought into the list, silently.
    void Awake() override;
    void OnEnable() override { RefreshShownValue(); }
    void OnDisable() override { m_expanded = false; }
    void OnGUI() override;
    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData&) override;
    bool IsExpanded() const { return m_expanded; }

private:
    friend void RegisterUiComponents();

    void Set(int value, bool notify);

    int m_value = 0;
    bool m_expanded = false;
};
} // namespace hk::engine
