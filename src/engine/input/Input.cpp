/*
 * Gathers SDL events into one static state and serves them to game code a frame at a time. The
 * handlers write to the pending half and BeginFrame copies that into the frame half, which the
 * getters read, so answers stay the same for a whole frame; pointerPresent alone reads a flag the
 * events set directly. Held flags carry over between frames, while presses, releases, scroll and
 * text are emptied once handed over. Fingers take a path of their own through HandleFinger, which
 * also feeds the first finger into the mouse fields.
 */
#include "engine/input/Input.h"

#include "engine/core/Application.h"

#include <SDL.h>
#include <algorithm>
#include <array>

namespace hk::engine
{
namespace
{
// The key arrays are indexed by KeyCode value, so DownArrow (11, giving 12 slots) has to stay the
// last enumerator.
constexpr int KEY_COUNT = static_cast<int>(KeyCode::DownArrow) + 1;

// One touch, from touching down until the BeginFrame that reports its end. A lifted finger stays
// listed until then and keeps its id taken.
struct Finger
{
    SDL_FingerID device = 0;
    int fingerId = 0;
    Vector2 position;
    Vector2 lastFramePosition;
    bool began = true; // touched down since the last frame
    bool ended = false;
};

struct Buttons
{
    std::array<bool, Input::MOUSE_BUTTONS> held{};
    std::array<bool, Input::MOUSE_BUTTONS> down{};
    std::array<bool, Input::MOUSE_BUTTONS> up{};
};

struct Keys
{
    std::array<bool, KEY_COUNT> held{};
    std::array<bool, KEY_COUNT> down{};
    std::array<bool, KEY_COUNT> up{};
};

struct InputState
{
    // What arrived since the last frame.
    Vector2 pendingMouse;
    Vector2 pendingScroll;
    Buttons pendingButtons;
    Keys pendingKeys;
    std::string pendingText;
    std::vector<Finger> fingers;
    // Means something only while hasPrimaryFinger is true; the flag, not a zero here, tells that
    // there is none.
    SDL_FingerID primaryFinger = 0;
    bool hasPrimaryFinger = false;
    bool pointerSeen = false;

    // This frame's state.
    Vector2 mouse;
    Vector2 mouseDelta;
    Vector2 scroll;
    Buttons buttons;
    Keys keys;
    std::string text;
    std::vector<Touch> touches;
};

InputState& State()
{
    static InputState state;
    return state;
}

// SDL numbers the middle button before the right one, the engine the other way round, so the value
// cannot simply be shifted. Other buttons give -1, which the caller must reject before indexing.
int ButtonIndex(Uint8 sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return -1;
    }
}

KeyCode KeyOf(SDL_Keycode key)
{
    switch (key)
    {
    case SDLK_BACKSPACE:
        return KeyCode::Backspace;
    case SDLK_TAB:
        return KeyCode::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KeyCode::Return;
    case SDLK_ESCAPE:
        return KeyCode::Escape;
    case SDLK_SPACE:
        return KeyCode::Space;
    case SDLK_BACKQUOTE:
        return KeyCode::BackQuote;
    case SDLK_DELETE:
        return KeyCode::Delete;
    case SDLK_LEFT:
        return KeyCode::LeftArrow;
    case SDLK_RIGHT:
        return KeyCode::RightArrow;
    case SDLK_UP:
        return KeyCode::UpArrow;
    case SDLK_DOWN:
        return KeyCode::DownArrow;
    default:
        return KeyCode::None;
    }
}

// Leaves an earlier up flag alone: a release followed by a press between two frames shows up, down
// and held together.
void Press(Buttons& buttons, int index)
{
    buttons.held[index] = true;
    buttons.down[index] = true;
}

void Release(Buttons& buttons, int index)
{
    buttons.held[index] = false;
    buttons.up[index] = true;
}

// The smallest id no finger on the screen uses, as phones number touches.
int FreeFingerId(const std::vector<Finger>& fingers)
{
    // The loop ends because n fingers can take at most n ids: with 0 and 2 in use it returns 1.
    for (int id = 0;; ++id)
        if (std::none_of(fingers.begin(), fingers.end(), [id](const Finger& f) { return f.fingerId == id; }))
            return id;
}

// SDL reports fingers as fractions of the window, so they are scaled to pixels first; a fraction
// of 1.0 gives the full width, which DeviceToScreen pulls back to the last pixel.
Vector2 FingerPosition(const SDL_TouchFingerEvent& e)
{
    return Input::DeviceToScreen(e.x * static_cast<float>(Screen::width()), e.y * static_cast<float>(Screen::height()));
}

// Lifted fingers are skipped, so a device id that touches again before the next frame gets a new
// entry. The pointer goes into the vector and holds only until an entry is added or erased.
Finger* FindFinger(SDL_FingerID device)
{
    auto& fingers = State().fingers;
    auto it = std::find_if(fingers.begin(), fingers.end(),
                           [device](const Finger& f) { return f.device == device && !f.ended; });
    return it == fingers.end() ? nullptr : &*it;
}

void HandleFinger(const SDL_TouchFingerEvent& e, Uint32 type)
{
    auto& s = State();
    const Vector2 position = FingerPosition(e);
    if (type == SDL_FINGERDOWN)
    {
        if (FindFinger(e.fingerId))
            return;
        s.fingers.push_back({e.fingerId, FreeFingerId(s.fingers), position, position, true, false});
        // Only a finger touching down can become primary. When the primary one lifts, others
        // already on the screen do not take over, so the pointer does not jump to them.
        if (!s.hasPrimaryFinger)
        {
            s.hasPrimaryFinger = true;
            s.primaryFinger = e.fingerId;
            s.pendingMouse = position;
            Press(s.pendingButtons, 0);
        }
        return;
    }
    Finger* finger = FindFinger(e.fingerId);
    if (!finger)
        return;
    finger->position = position;
    const bool primary = s.hasPrimaryFinger && s.primaryFinger == e.fingerId;
    if (primary)
        s.pendingMouse = position;
    if (type == SDL_FINGERUP)
    {
        // Only marked here; BeginFrame still has to report the touch as Ended before it erases the
        // entry.
        finger->ended = true;
        if (primary)
        {
            s.hasPrimaryFinger = false;
            Release(s.pendingButtons, 0);
        }
    }
}

void HandleKey(const SDL_KeyboardEvent& e, bool pressed)
{
    const KeyCode key = KeyOf(e.keysym.sym);
    if (key == KeyCode::None)
        return;
    auto& keys = State().pendingKeys;
    const auto i = static_cast<std::size_t>(key);
    if (pressed)
    {
        // Auto-repeat keeps the key held but sets no new down flag, so a long press counts as one
        // press.
        if (!e.repeat)
            keys.down[i] = true;
        keys.held[i] = true;
    }
    else
    {
        keys.held[i] = false;
        keys.up[i] = true;
    }
}

// A value outside the enum, negative ones included, maps to slot 0, which HandleKey never writes,
// so the key reads as not pressed.
std::size_t KeyIndex(KeyCode key)
{
    const auto i = static_cast<std::size_t>(key);
    return i < KEY_COUNT ? i : 0;
}
} // namespace

// With a height of 720, y = 0 becomes 719, and both y = 719 and y = 800 become 0. The screen must
// be at least one pixel each way, or the clamp's bounds would be reversed.
Vector2 Input::DeviceToScreen(float x, float y)
{
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    // NaN (a broken device value) lands on the origin rather than poisoning the position.
    const float cx = x == x ? std::clamp(x, 0.0f, w - 1.0f) : 0.0f;
    const float cy = y == y ? std::clamp(y, 0.0f, h - 1.0f) : 0.0f;
    return {cx, h - 1.0f - cy};
}

void Input::HandleSdlEvent(const SDL_Event& event)
{
    auto& s = State();
    // Runs apart from the switch below, so an event that one ignores, such as an extra mouse
    // button, still counts as a pointer being there.
    switch (event.type)
    {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        s.pointerSeen = true;
        break;
    default:
        break;
    }
    switch (event.type)
    {
    case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID)
            s.pendingMouse = DeviceToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const int index = ButtonIndex(event.button.button);
        if (event.button.which == SDL_TOUCH_MOUSEID || index < 0)
            break;
        // The button event carries its own position, so a click lands in the right place even
        // without a motion event before it.
        s.pendingMouse = DeviceToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        if (event.type == SDL_MOUSEBUTTONDOWN)
            Press(s.pendingButtons, index);
        else
            Release(s.pendingButtons, index);
        break;
    }
    case SDL_MOUSEWHEEL:
        if (event.wheel.which != SDL_TOUCH_MOUSEID)
            s.pendingScroll =
                s.pendingScroll + Vector2{static_cast<float>(event.wheel.x), static_cast<float>(event.wheel.y)};
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        // The reverse case of the mouse check: touches SDL makes up from the mouse are dropped, or
        // a click would also count as a finger.
        if (event.tfinger.touchId != SDL_MOUSE_TOUCHID)
            HandleFinger(event.tfinger, event.type);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        HandleKey(event.key, event.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT:
        s.pendingText += event.text.text;
        break;
    default:
        break;
    }
}

void Input::BeginFrame()
{
    auto& s = State();
    // Has to come before the next line overwrites the old position: from (100, 50) to (110, 50)
    // the delta is (10, 0).
    s.mouseDelta = s.pendingMouse - s.mouse;
    s.mouse = s.pendingMouse;
    s.scroll = s.pendingScroll;
    s.pendingScroll = {};
    // The whole set is copied, then only down and up are cleared; held stays behind as the start
    // of the next frame.
    s.buttons = s.pendingButtons;
    s.pendingButtons.down = {};
    s.pendingButtons.up = {};
    s.keys = s.pendingKeys;
    s.pendingKeys.down = {};
    s.pendingKeys.up = {};
    // After the swap pendingText holds the previous frame's text, hence the clear.
    s.text.swap(s.pendingText);
    s.pendingText.clear();

    s.touches.clear();
    for (Finger& f : s.fingers)
    {
        // Ended is tested first, so a finger that came and went between two frames is reported
        // once, as Ended, and never as Began.
        TouchPhase phase = f.ended                             ? TouchPhase::Ended
                           : f.began                           ? TouchPhase::Began
                           : f.position == f.lastFramePosition ? TouchPhase::Stationary
                                                               : TouchPhase::Moved;
        // A new touch reports no movement even if it slid before this frame; its next delta counts
        // from the position reported here.
        s.touches.push_back({f.fingerId, f.position, f.began ? Vector2{} : f.position - f.lastFramePosition, phase});
        f.lastFramePosition = f.position;
        f.began = false;
    }
    std::erase_if(s.fingers, [](const Finger& f) { return f.ended; });
}

void Input::Reset()
{
    State() = InputState{};
}

Vector3 Input::mousePosition()
{
    const Vector2 p = State().mouse;
    return {p.x, p.y, 0.0f};
}

Vector2 Input::mousePositionDelta()
{
    return State().mouseDelta;
}

Vector2 Input::mouseScrollDelta()
{
    return State().scroll;
}

bool Input::GetMouseButton(int button)
{
    return button >= 0 && button < MOUSE_BUTTONS && State().buttons.held[static_cast<std::size_t>(button)];
}

bool Input::GetMouseButtonDown(int button)
{
    return button >= 0 && button < MOUSE_BUTTONS && State().buttons.down[static_cast<std::size_t>(button)];
}

bool Input::GetMouseButtonUp(int button)
{
    return button >= 0 && button < MOUSE_BUTTONS && State().buttons.up[static_cast<std::size_t>(button)];
}

int Input::touchCount()
{
    return static_cast<int>(State().touches.size());
}

Touch Input::GetTouch(int index)
{
    const auto& touches = State().touches;
    // A bad index gives a default Touch, whose phase is Began, so the phase alone does not prove
    // that there is a touch.
    return index >= 0 && index < static_cast<int>(touches.size()) ? touches[static_cast<std::size_t>(index)] : Touch{};
}

bool Input::pointerPresent()
{
    return State().pointerSeen;
}

// Refers to the live list, which the next BeginFrame rewrites; copy it to keep it longer.
const std::vector<Touch>& Input::touches()
{
    return State().touches;
}

bool Input::GetKey(KeyCode key)
{
    return key != KeyCode::None && State().keys.held[KeyIndex(key)];
}

bool Input::GetKeyDown(KeyCode key)
{
    return key != KeyCode::None && State().keys.down[KeyIndex(key)];
}

bool Input::GetKeyUp(KeyCode key)
{
    return key != KeyCode::None && State().keys.up[KeyIndex(key)];
}

const std::string& Input::inputString()
{
    return State().text;
}
} // namespace hk::engine
