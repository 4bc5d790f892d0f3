/*
 * Opens, polls and closes a single SDL window whose handles live in one static state shared
 * through State(). Open brings up the video subsystem, the window and the renderer in that order,
 * and undoes the earlier steps when a later one fails; Close takes them down in reverse.
 * PumpEvents drains SDL's queue while the window is open and passes a new size on to Screen.
 */
#include "engine/render/Window.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"

#include <SDL.h>
#include <cstdlib>
#include <strings.h>

namespace hk::engine
{
namespace
{
struct WindowState
{
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool vsync = false;
    std::function<void(const SDL_Event&)> sink;
};

WindowState& State()
{
    static WindowState state;
    return state;
}

bool ShowsNothing(const char* driver)
{
    return strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0;
}

// Asks the renderer, not the window, for its size: on a high-density display the output can have
// more pixels than the window has units. An empty or failed answer leaves the last resolution in
// place.
void FollowDrawableSize()
{
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(State().renderer, &w, &h) == 0 && w > 0 && h > 0)
        Screen::SetResolution(w, h);
}
} // namespace

// A call while the window is open succeeds without applying the new size or title.
bool Window::Open(int width, int height, const std::string& title, std::string& error)
{
    WindowState& s = State();
    if (s.window)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // A driver that shows nothing passes only if the environment names that same driver:
    // SDL_VIDEODRIVER=dummy accepts "dummy" but still refuses "offscreen".
    if (!driver || (ShowsNothing(driver) && !(asked && strcasecmp(asked, driver) == 0)))
    {
        error =
            std::string("cannot open a window: no display (SDL's only video driver is '") + (driver ? driver : "none") +
            "', which shows nothing; set SDL_VIDEODRIVER=" + (driver ? driver : "offscreen") + " to run on it anyway)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    s.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE);
    if (!s.window)
    {
        error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!s.renderer)
        s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (!s.renderer)
    {
        error = std::string("cannot make a renderer for the window: ") + SDL_GetError();
        // The message is built before Close, whose SDL calls could replace the error text. Close
        // copes with this half-open state: a window without a renderer.
        Close();
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(s.renderer, &info);
    // Read back from the renderer that was made, as the software fallback is created without
    // asking for vsync.
    s.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    FollowDrawableSize();
    Renderer::UseWindowRenderer(s.renderer);
    Debug::Log("window " + std::to_string(Screen::width()) + "x" + std::to_string(Screen::height()) + " on " +
               driverName() + ", renderer " + rendererName() + (s.vsync ? ", vsync" : ""));
    return true;
}

void Window::Close()
{
    WindowState& s = State();
    if (s.renderer)
    {
        // The Renderer lets go first, while the SDL renderer still exists. The window outlives its
        // renderer for the same reason.
        Renderer::UseWindowRenderer(nullptr);
        SDL_DestroyRenderer(s.renderer);
    }
    if (s.window)
    {
        SDL_DestroyWindow(s.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    s.renderer = nullptr;
    s.window = nullptr;
    s.vsync = false;
}

bool Window::isOpen()
{
    return State().window != nullptr;
}
bool Window::vsync()
{
    return State().vsync;
}

std::string Window::driverName()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver ? driver : "none";
}

std::string Window::rendererName()
{
    SDL_RendererInfo info{};
    if (!State().renderer || SDL_GetRendererInfo(State().renderer, &info) != 0)
        return "none";
    return info.name;
}

void Window::SetEventSink(std::function<void(const SDL_Event&)> sink)
{
    State().sink = std::move(sink);
}

void Window::PumpEvents()
{
    WindowState& s = State();
    if (!s.window)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        // The sink sees each event first, including those that ask to quit. It stays installed
        // across Close.
        if (s.sink)
            s.sink(event);
        // Key repeats are ignored, so holding Escape makes one quit request, not a stream of them.
        if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) ||
            (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE && !event.key.repeat))
            Application::RequestQuit();
        else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            FollowDrawableSize();
    }
}
} // namespace hk::engine
