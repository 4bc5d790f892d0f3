#pragma once
// Shared by the input and pointer tests: device events made as the window would hand them
// over, and a canvas of screen size with rectangles placed in screen pixels.

#include "EngineFixture.h"
#include "engine/core/Application.h"
#include "engine/core/RectTransform.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

#include <SDL.h>
#include <cstring>

namespace hk::test
{
// Device coordinates have their origin at the upper left; the tests speak in screen
// coordinates (origin lower left), as the canvas does.
inline float DeviceY(float screenY)
{
    return static_cast<float>(engine::Screen::height()) - 1.0f - screenY;
}

inline void SendMouseMove(float x, float y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Sint32>(x);
    e.motion.y = static_cast<Sint32>(DeviceY(y));
    engine::Input::HandleSdlEvent(e);
}

inline void SendMouseButton(float x, float y, bool down, Uint8 button = SDL_BUTTON_LEFT)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = static_cast<Sint32>(x);
    e.button.y = static_cast<Sint32>(DeviceY(y));
    engine::Input::HandleSdlEvent(e);
}

// Finger positions are fractions of the screen, as SDL reports them.
inline void SendFinger(Uint32 type, SDL_FingerID finger, float x, float y)
{
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x / static_cast<float>(engine::Screen::width());
    e.tfinger.y = DeviceY(y) / static_cast<float>(engine::Screen::height());
    engine::Input::HandleSdlEvent(e);
}

inline void SendKey(SDL_Keycode key, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    engine::Input::HandleSdlEvent(e);
}

inline void SendText(const char* text)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    engine::Input::HandleSdlEvent(e);
}

class PointerTest : public EngineTest
{
protected:
    // A root canvas covering the screen, its lower-left corner at the origin.
    static engine::GameObject* MakeCanvas(const char* name = "Canvas", int sortingOrder = 0)
    {
        engine::GameObject* go = engine::GameObject::Create(name);
        engine::RectTransform* rt = go->AddComponent<engine::RectTransform>();
        rt->SetPivot({0, 0});
        rt->SetSizeDelta({static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height())});
        go->AddComponent<engine::Canvas>()->sortingOrder = sortingOrder;
        return go;
    }

    // An object under `parent` covering [x, x + w] x [y, y + h] of the parent's rectangle.
    static engine::GameObject* MakeRect(const char* name, engine::GameObject* parent, float x, float y, float w,
                                        float h)
    {
        engine::GameObject* go = engine::GameObject::Create(name, parent->transform());
        engine::RectTransform* rt = go->AddComponent<engine::RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({x, y});
        rt->SetSizeDelta({w, h});
        return go;
    }

    static engine::GameObject* MakeImage(const char* name, engine::GameObject* parent, float x, float y, float w,
                                         float h)
    {
        engine::GameObject* go = MakeRect(name, parent, x, y, w, h);
        go->AddComponent<engine::Image>();
        return go;
    }

    // A press and release between two frames, then the frame that handles them.
    static void Tap(float x, float y)
    {
        SendMouseButton(x, y, true);
        SendMouseButton(x, y, false);
        Frames(1);
    }
};
} // namespace hk::test
