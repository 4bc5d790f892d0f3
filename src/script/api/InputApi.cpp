/*
 * Gives scripts the input state, either by polling or through event objects. Scripts poll with the
 * static members of Input and read pointer events through PointerEventData, which inherits from
 * BaseEventData. Enums never cross as objects: getters cast them to int, and the tables
 * TouchPhase, KeyCode and InputButton hold the same ints as constants, so a script compares number
 * with number. In the other direction the key functions cast a number back to KeyCode.
 * MathValues.h supplies the conversion for vector values.
 */
#include "engine/input/Input.h"
#include "engine/input/PointerEventData.h"
#include "script/api/MathValues.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"

#include <memory>

namespace hk
{
namespace
{
using namespace engine;
// Module name given to every class registered here, so scripts find them as Engine.Input,
// Engine.Touch and so on.
constexpr const char* MODULE = "Engine";

// The key numbers scripts pass to Input.GetKey and its kin.
struct KeyCodeNames
{
};
} // namespace

void RegisterInputApi(lua::LuaState& state)
{
    // `phase` is cast to int because the TouchPhase constants below are ints: `touch.phase ==
    // Engine.TouchPhase.Ended` compares two numbers. Changing one side alone would make such tests
    // false.
    lua::Class<Touch>(state, "Touch", MODULE)
        .Property("fingerId", [](Touch& t) { return t.fingerId; })
        .Property("position", [](Touch& t) { return t.position; })
        .Property("deltaPosition", [](Touch& t) { return t.deltaPosition; })
        .Property("phase", [](Touch& t) { return static_cast<int>(t.phase); });
    lua::Class<TouchPhase>(state, "TouchPhase", MODULE)
        .Constant("Began", static_cast<int>(TouchPhase::Began))
        .Constant("Moved", static_cast<int>(TouchPhase::Moved))
        .Constant("Stationary", static_cast<int>(TouchPhase::Stationary))
        .Constant("Ended", static_cast<int>(TouchPhase::Ended))
        .Constant("Canceled", static_cast<int>(TouchPhase::Canceled));
    // KeyCodeNames is an empty tag type that only gives this table of constants something to be
    // registered under. The list names a subset of keys, but GetKey and its kin take any int, so a
    // script can also pass the number of a key not named here.
    lua::Class<KeyCodeNames>(state, "KeyCode", MODULE)
        .Constant("Backspace", static_cast<int>(KeyCode::Backspace))
        .Constant("Tab", static_cast<int>(KeyCode::Tab))
        .Constant("Return", static_cast<int>(KeyCode::Return))
        .Constant("Escape", static_cast<int>(KeyCode::Escape))
        .Constant("Space", static_cast<int>(KeyCode::Space))
        .Constant("BackQuote", static_cast<int>(KeyCode::BackQuote))
        .Constant("Delete", static_cast<int>(KeyCode::Delete))
        .Constant("LeftArrow", static_cast<int>(KeyCode::LeftArrow))
        .Constant("RightArrow", static_cast<int>(KeyCode::RightArrow))
        .Constant("UpArrow", static_cast<int>(KeyCode::UpArrow))
        .Constant("DownArrow", static_cast<int>(KeyCode::DownArrow));

    // GetTouch constructs a new Touch for each call and hands it over as a unique_ptr, so a script
    // may keep one and it will not change with later input. The key functions cast the number to
    // KeyCode without checking that it names a key.
    lua::Class<Input>(state, "Input", MODULE)
        .StaticProperty<&Input::mousePosition>("mousePosition")
        .StaticProperty<&Input::mouseScrollDelta>("mouseScrollDelta")
        .StaticProperty<&Input::touchCount>("touchCount")
        .StaticProperty<&Input::inputString>("inputString")
        .Static<&Input::GetMouseButton>("GetMouseButton")
        .Static<&Input::GetMouseButtonDown>("GetMouseButtonDown")
        .Static<&Input::GetMouseButtonUp>("GetMouseButtonUp")
        .Static("GetTouch", [](int index) { return std::make_unique<Touch>(Input::GetTouch(index)); })
        .Static("GetKey", [](int key) { return Input::GetKey(static_cast<KeyCode>(key)); })
        .Static("GetKeyDown", [](int key) { return Input::GetKeyDown(static_cast<KeyCode>(key)); })
        .Static("GetKeyUp", [](int key) { return Input::GetKeyUp(static_cast<KeyCode>(key)); });

    lua::Class<BaseEventData>(state, "BaseEventData", MODULE)
        .Property<&BaseEventData::used>("used")
        .Method<&BaseEventData::Use>("Use");
    // Naming BaseEventData as base gives scripts `used` and `Use` on pointer events too. The four
    // object properties call Get() on the stored handle, so Lua receives the object itself and not
    // the handle.
    lua::Class<PointerEventData>(state, "PointerEventData", MODULE)
        .Base<BaseEventData>()
        .Property<&PointerEventData::pointerId>("pointerId")
        .Property("button", [](PointerEventData& e) { return static_cast<int>(e.button); })
        .Property<&PointerEventData::position>("position")
        .Property<&PointerEventData::delta>("delta")
        .Property<&PointerEventData::pressPosition>("pressPosition")
        .Property<&PointerEventData::clickCount>("clickCount")
        .Property<&PointerEventData::clickTime>("clickTime")
        .Property<&PointerEventData::dragging>("dragging")
        .Property<&PointerEventData::eligibleForClick>("eligibleForClick")
        .Property("pointerEnter", [](PointerEventData& e) { return e.pointerEnter.Get(); })
        .Property("pointerPress", [](PointerEventData& e) { return e.pointerPress.Get(); })
        .Property("rawPointerPress", [](PointerEventData& e) { return e.rawPointerPress.Get(); })
        .Property("pointerDrag", [](PointerEventData& e) { return e.pointerDrag.Get(); });
    lua::Class<PointerEventData::InputButton>(state, "InputButton", MODULE)
        .Constant("Left", static_cast<int>(PointerEventData::InputButton::Left))
        .Constant("Right", static_cast<int>(PointerEventData::InputButton::Right))
        .Constant("Middle", static_cast<int>(PointerEventData::InputButton::Middle));
}
} // namespace hk
