/*
 * Keeps the chosen index and the caption in step with the options, and draws the open list.
 * Pointer clicks and submits only toggle m_expanded; OnGUI draws the rows while it is set and
 * passes a clicked row to Choose, which goes through Set like any other change.
 */
#include "engine/ui/Dropdown.h"

#include "engine/core/Application.h"
#include "engine/core/RectTransform.h"
#include "engine/gui/GUI.h"
#include "engine/input/Input.h"

#include <algorithm>

namespace hk::engine
{
void Dropdown::Set(int value, bool notify)
{
    // With no options there is nothing to choose.
    if (options.empty())
        return;
    // With three options, 7 becomes 2 and -1 becomes 0. The comparison below uses the clamped
    // index, so 7 fires nothing when 2 is already chosen.
    const int clamped = std::clamp(value, 0, static_cast<int>(options.size()) - 1);
    if (clamped == m_value)
        return;
    m_value = clamped;
    RefreshShownValue();
    if (notify)
        onValueChanged.Invoke(m_value);
}

void Dropdown::Awake()
{
    // Writes the field directly, so no listener runs; the caption is left to OnEnable.
    m_value = options.empty() ? 0 : std::clamp(m_value, 0, static_cast<int>(options.size()) - 1);
}

// The result tells whether the player may choose, not whether the value changed: picking the
// current option also returns true.
bool Dropdown::Choose(int index)
{
    if (!IsInteractable())
        return false;
    SetValue(index);
    return true;
}

void Dropdown::OnPointerClick(PointerEventData& eventData)
{
    if (IsPrimaryOn(eventData))
        m_expanded = !m_expanded && !options.empty();
}

void Dropdown::OnSubmit(BaseEventData&)
{
    if (IsInteractable())
        m_expanded = !m_expanded && !options.empty();
}

void Dropdown::OnGUI()
{
    const auto* rt = dynamic_cast<const RectTransform*>(transform());
    if (!m_expanded || !rt)
        return;
    // The drop-down's rectangle in GUI coordinates (origin at the upper left).
    Vector3 corners[4];
    rt->GetWorldCorners(corners);
    const float height = corners[1].y - corners[0].y;
    // World y grows upwards and GUI y downwards: on a screen 1080 high, a top edge at 700 becomes
    // 380.
    const Rect own{corners[0].x, static_cast<float>(Screen::height()) - corners[1].y, corners[2].x - corners[0].x,
                   height};
    const Rect list{own.x, own.y + height, own.width, height * static_cast<float>(options.size())};
    for (std::size_t i = 0; i < options.size(); ++i)
        if (GUI::Button({list.x, list.y + height * static_cast<float>(i), list.width, height}, options[i]))
        {
            // Closed before choosing, so a listener of onValueChanged already finds the list
            // closed.
            m_expanded = false;
            Choose(static_cast<int>(i));
            return;
        }
    if (Input::GetMouseButtonDown(0))
    {
        const Vector3 p = Input::mousePosition();
        const float x = p.x;
        // The extra 1 maps pixel row 0 at the bottom to the last GUI row, 1079 on a screen 1080
        // high.
        const float y = static_cast<float>(Screen::height()) - 1.0f - p.y;
        auto inside = [x, y](const Rect& r)
        { return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height; };
        // A press on the drop-down itself is left to OnPointerClick, whose toggle would reopen a
        // list closed here.
        if (!inside(own) && !inside(list))
            m_expanded = false;
    }
}

void Dropdown::AddOptions(const std::vector<std::string>& more)
{
    options.insert(options.end(), more.begin(), more.end());
    // The index stays, but the caption may change: the first options added to an empty list make
    // index 0 valid.
    RefreshShownValue();
}

void Dropdown::ClearOptions()
{
    options.clear();
    m_value = 0;
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() const
{
    if (Text* caption = captionText.Get())
        caption->text = m_value >= 0 && m_value < static_cast<int>(options.size())
                            ? options[static_cast<std::size_t>(m_value)]
                            : std::string();
}
} // namespace hk::engine
