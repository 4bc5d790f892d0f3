#pragma once
// The one window of a windowed run. It owns SDL's event pump: each frame PumpEvents hands
// every event to the installed sink (the input side), turns the window's close button and the
// Escape key into a quit request (Application::RequestQuit, which the quit guard may refuse)
// and keeps the screen's size equal to the window's drawable size.
//
// Without a display SDL quietly falls back to a video driver that shows nothing ("offscreen",
// "dummy"); such a driver counts as no window unless SDL_VIDEODRIVER names it.

#include <functional>
#include <string>

union SDL_Event;

namespace hk::engine
{
class Window
{
public:
    // Opens a window of width x height pixels with an accelerated, vsynced renderer (SDL's
    // software renderer when there is none) and hands it to the Renderer. False with the reason
    // in `error` when no window can be opened.
    static bool Open(int width, int height, const std::string& title, std::string& error);
    static void Close();
    static bool isOpen();
    // Whether presenting waits for the display (the frame loop then needs no pacing of its own).
    static bool vsync();
    // The SDL video driver and renderer in use, for messages.
    static std::string driverName();
    static std::string rendererName();

    static void PumpEvents();
    static void SetEventSink(std::function<void(const SDL_Event&)> sink);
};
} // namespace hk::engine
