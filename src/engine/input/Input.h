#pragma once
// The player's input as game code reads it during a frame: the pointer (mouse) position and
// buttons, the touches on the screen, the keys, and the text typed.
//
// Device events (SDL events from the window, or synthetic ones from tests and the command
// line) arrive between frames through HandleSdlEvent; BeginFrame, which the runtime calls as
// a frame starts, turns what arrived since the last frame into this frame's state. So a
// button pressed and released between two frames is both "down" and "up" in the next one.
//
// Positions are screen pixels with the origin at the lower left (y up), as in the canvas;
// device coordinates (origin at the upper left) are converted, and points outside the screen
// are clamped onto its edge. Touches also drive mouse button 0 and the pointer position (the
// first finger), as on a phone; SDL's own mouse events synthesised from touches are ignored
// for that reason.

#include "engine/core/Math.h"

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

namespace hk::engine
{
enum class TouchPhase : int
{
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Canceled = 4,
};

struct Touch
{
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
};

// The keys game code and the widgets ask about.
enum class KeyCode : int
{
    None = 0,
    Backspace,
    Tab,
    Return,
    Escape,
    Space,
    BackQuote,
    Delete,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
};

class Input
{
public:
    static constexpr int MOUSE_BUTTONS = 3; // 0 left, 1 right, 2 middle

    static Vector3 mousePosition();
    // Movement of the pointer since the last frame.
    static Vector2 mousePositionDelta();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // The wheel's turn since the last frame (y up, in notches).
    static Vector2 mouseScrollDelta();

    // The touches of this frame: fingers on the screen, and those lifted since the last frame
    // (phase Ended, for this frame only), in the order they touched down.
    static int touchCount();
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    // Whether a pointer (mouse or finger) ever reported anything; a headless run without
    // pointer input never has one.
    static bool pointerPresent();

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // UTF-8 text typed since the last frame.
    static const std::string& inputString();

    // A device event; mouse, finger, key and text events are used, the rest ignored.
    static void HandleSdlEvent(const SDL_Event& event);
    // Makes what arrived since the last frame this frame's state. The runtime calls it.
    static void BeginFrame();
    // Forgets every button, touch and key (for tests and a new run).
    static void Reset();

    // Device coordinates (origin upper left) to screen coordinates, clamped onto the screen.
    static Vector2 DeviceToScreen(float x, float y);
};
} // namespace hk::engine
