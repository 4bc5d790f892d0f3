#pragma once
// Binding a template's widgets by the names its PrefabBinder gives them: a text into a label,
// a callback onto a button, input field, drop-down, toggle or slider. Each operation returns
// the widget, or null after one error line (the operation's name and the item's) when the
// binder has no widget of that kind under the name; nothing is bound then.
//
// Buttons and input fields gather listeners: every call adds one. Drop-downs, toggles and
// sliders keep one: a call first removes the listeners added at run time (those the template
// stores stay). A listener whose callback is empty does nothing.
//
// Main thread only.

#include "res/PrefabBinder.h"

#include <cstdint>
#include <functional>
#include <string>

namespace hk
{
namespace engine
{
class Button;
class Dropdown;
class GameObject;
class InputField;
class Slider;
class Text;
class Toggle;
} // namespace engine

class UGUITool
{
public:
    static engine::Text* SetText(PrefabBinder* binder, const std::string& name, const std::string& textStr);
    // `onClick` gets the button's object.
    static engine::Button* SetButton(PrefabBinder* binder, const std::string& name,
                                     std::function<void(engine::GameObject*)> onClick);
    // `onEndEdit` gets the text as entered.
    static engine::InputField* SetInputField(PrefabBinder* binder, const std::string& name,
                                             std::function<void(std::string)> onEndEdit);
    // `onValueChanged` gets the chosen option's index.
    static engine::Dropdown* SetDropDown(PrefabBinder* binder, const std::string& name,
                                         std::function<void(std::int32_t)> onValueChanged);
    static engine::Toggle* SetToggle(PrefabBinder* binder, const std::string& name,
                                     std::function<void(bool)> onValueChanged);
    static engine::Slider* SetSlider(PrefabBinder* binder, const std::string& name,
                                     std::function<void(float)> onValueChanged);
};
} // namespace hk
