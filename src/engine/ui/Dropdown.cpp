/*
 * Keeps the chosen index inside the option list and the caption in step with it.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

namespace hk::engine
{
void Dropdown::Set(int value, bool notify)
{
    // With no options there is nothing to choose.
    if (options.empty())
        return;
    // With 3 options, 7 becomes 2 and -1 becomes 0. Comparing after clamping means 7 fires nothing
    // when 2 is already chosen.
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
    m_value = options.empty() ? 0 : std::clamp(m_value, 0, static_cast<int>(options.size()) - 1);
}

bool Dropdown::Choose(int index)
{
    if (!IsInteractable())
        return false;
    // Choosing the current option again still returns true, though no event fires.
    SetValue(index);
    return true;
}

void Dropdown::AddOptions(const std::vector<std::string>& more)
{
    options.insert(options.end(), more.begin(), more.end());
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
    // The range is checked because `options` is public and can shrink without m_value changing.
    if (Text* caption = captionText.Get())
        caption->text = m_value >= 0 && m_value < static_cast<int>(options.size())
                            ? options[static_cast<std::size_t>(m_value)]
                            : std::string();
}
} // namespace hk::engine
