/*
 * Looks widgets up by name in a PrefabBinder and attaches text or callbacks to them. Every setter
 * goes through Widget, which does the lookup and the error line, and passes its result on, null
 * included. Callbacks with a value are wrapped by Guarded; Replace adds the clearing step for the
 * widgets that keep a single listener.
 */
#include "ui/UGUITool.h"

#include "app/GameLogger.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace hk
{
namespace
{
// The widget, or null after the operation's message.
template <class W> W* Widget(PrefabBinder* binder, const std::string& name, const char* message)
{
    // A null binder takes the same path as an unknown name, so callers need not check the binder
    // first.
    W* widget = binder ? binder->GetObj<W>(name) : nullptr;
    if (!widget)
        GameLogger::LogError(message + name);
    return widget;
}

// Calls `callback` when it is set.
template <class... A> auto Guarded(std::function<void(A...)> callback)
{
    // The wrapper owns the callback and tests it at each event, because calling an empty
    // std::function throws std::bad_function_call.
    return [callback = std::move(callback)](A... args)
    {
        if (callback)
            callback(args...);
    };
}

// The run-time listeners give way to one that calls `callback`.
template <class W, class... A> W* Replace(W* widget, std::function<void(A...)> callback)
{
    // Widget has already logged the miss, so null is only passed through here.
    if (!widget)
        return nullptr;
    // Clearing comes first; in the other order the new listener would be removed too. An empty
    // callback therefore still silences the earlier one.
    widget->onValueChanged.RemoveAllListeners();
    widget->onValueChanged.AddListener(Guarded(std::move(callback)));
    return widget;
}
} // namespace

engine::Text* UGUITool::SetText(PrefabBinder* binder, const std::string& name, const std::string& textStr)
{
    engine::Text* label = Widget<engine::Text>(binder, name, "SetText Error, obj is null: ");
    if (label)
        label->text = textStr;
    return label;
}

engine::Button* UGUITool::SetButton(PrefabBinder* binder, const std::string& name,
                                    std::function<void(engine::GameObject*)> onClick)
{
    engine::Button* button = Widget<engine::Button>(binder, name, "SetButton Error, obj is null: ");
    // The click event carries no argument, so the listener supplies the object itself. It holds a
    // Ref instead of the raw pointer, and the callback gets null if the button no longer exists
    // when it runs.
    if (button)
        button->onClick.AddListener(
            [button = engine::Ref<engine::Button>(button), onClick = std::move(onClick)]
            {
                if (onClick)
                    onClick(button ? button->gameObject() : nullptr);
            });
    return button;
}

engine::InputField* UGUITool::SetInputField(PrefabBinder* binder, const std::string& name,
                                            std::function<void(std::string)> onEndEdit)
{
    engine::InputField* field = Widget<engine::InputField>(binder, name, "SetInputField Error, obj is null: ");
    if (field)
        field->onEndEdit.AddListener(Guarded(std::move(onEndEdit)));
    return field;
}

engine::Dropdown* UGUITool::SetDropDown(PrefabBinder* binder, const std::string& name,
                                        std::function<void(std::int32_t)> onValueChanged)
{
    return Replace(Widget<engine::Dropdown>(binder, name, "SetDropDown Error, obj is null: "),
                   std::move(onValueChanged));
}

engine::Toggle* UGUITool::SetToggle(PrefabBinder* binder, const std::string& name,
                                    std::function<void(bool)> onValueChanged)
{
    return Replace(Widget<engine::Toggle>(binder, name, "SetToggle Error, obj is null: "), std::move(onValueChanged));
}

engine::Slider* UGUITool::SetSlider(PrefabBinder* binder, const std::string& name,
                                    std::function<void(float)> onValueChanged)
{
    return Replace(Widget<engine::Slider>(binder, name, "SetSlider Error, obj is null: "), std::move(onValueChanged));
}
} // namespace hk
