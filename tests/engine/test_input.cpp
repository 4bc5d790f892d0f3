/*
 * Feeds SDL events to Input and reads back the mouse, touch, key and text state that game code
 * would see. Each step sends its events first and then runs a frame, because the checks read the
 * state that the frame publishes. Down, up and typed text last for one frame, while held state
 * stays until the release. Input is static, so the tests reach it directly and share it.
 */
#include "InputFixture.h"

#include <gtest/gtest.h>

namespace hk::test
{
namespace
{
using namespace hk::engine;

using InputTest = PointerTest;

// A press shows as down and held, then as held alone, and the release as up alone.
TEST_F(InputTest, MouseButtonsAreDownAndUpForOneFrame)
{
    SendMouseButton(100, 200, true);
    Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::mousePosition().x, 100.0f);
    EXPECT_EQ(Input::mousePosition().y, 200.0f);

    Frames(1);
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));

    SendMouseButton(100, 200, false);
    Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));

    // Pressed and released between two frames: both show in the next one.
    SendMouseButton(5, 5, true, SDL_BUTTON_RIGHT);
    SendMouseButton(5, 5, false, SDL_BUTTON_RIGHT);
    Frames(1);
    // SDL numbers the right button 3, while Input numbers it 1.
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetMouseButtonUp(1));
    EXPECT_FALSE(Input::GetMouseButton(1));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButton(7)) << "an unknown button is never down";
}

TEST_F(InputTest, PointerPositionsOutsideTheScreenAreClamped)
{
    struct Case
    {
        float deviceX, deviceY;
        float screenX, screenY;
    };
    // Device y grows downwards and screen y upwards, so y becomes 719 - y: 360 gives 359.
    // Positions outside are held at the border: (5000, 3000) counts as (1279, 719) and ends as
    // (1279, 0).
    const Case cases[] = {
        {0, 0, 0, 719}, {1279, 719, 1279, 0}, {-50, -50, 0, 719}, {5000, 3000, 1279, 0}, {640, 360, 640, 359},
    };
    for (const Case& c : cases)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<Sint32>(c.deviceX);
        e.motion.y = static_cast<Sint32>(c.deviceY);
        Input::HandleSdlEvent(e);
        Frames(1);
        EXPECT_EQ(Input::mousePosition().x, c.screenX) << c.deviceX << "," << c.deviceY;
        EXPECT_EQ(Input::mousePosition().y, c.screenY) << c.deviceX << "," << c.deviceY;
    }
}

TEST_F(InputTest, FingersAreTouchesAndTheFirstIsTheMouse)
{
    for (int i = 0; i < 4; ++i)
        SendFinger(SDL_FINGERDOWN, 10 + i, 100.0f * static_cast<float>(i + 1), 50);
    Frames(1);
    ASSERT_EQ(Input::touchCount(), 4);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_NEAR(Input::mousePosition().x, 100.0f, 0.01f);
    for (int i = 0; i < 4; ++i)
    {
        // SDL's finger ids 10 to 13 are not passed on; the touches get small ids from 0.
        EXPECT_EQ(Input::GetTouch(i).fingerId, i);
        EXPECT_EQ(Input::GetTouch(i).phase, TouchPhase::Began);
        EXPECT_NEAR(Input::GetTouch(i).position.x, 100.0f * static_cast<float>(i + 1), 0.01f);
        EXPECT_NEAR(Input::GetTouch(i).position.y, 50.0f, 0.01f);
    }

    // A lifted finger is reported as ended for one frame; its id is free again after.
    SendFinger(SDL_FINGERMOTION, 11, 250, 60);
    SendFinger(SDL_FINGERUP, 12, 300, 50);
    Frames(1);
    ASSERT_EQ(Input::touchCount(), 4);
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
    // The finger went down at x 200 and moved to 250.
    EXPECT_NEAR(Input::GetTouch(1).deltaPosition.x, 50.0f, 0.01f);
    EXPECT_EQ(Input::GetTouch(2).phase, TouchPhase::Ended);
    Frames(1);
    EXPECT_EQ(Input::touchCount(), 3);
    SendFinger(SDL_FINGERDOWN, 99, 10, 10);
    Frames(1);
    // Finger 12 freed id 2, so the new finger takes it, yet it is listed last, after ids 0, 1 and
    // 3.
    EXPECT_EQ(Input::GetTouch(3).fingerId, 2);

    // The first finger lifting releases the emulated mouse button.
    SendFinger(SDL_FINGERUP, 10, 100, 50);
    Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
}

// SDL marks such events with SDL_TOUCH_MOUSEID. Fingers already drive the mouse, so taking these
// too would count one touch twice.
TEST_F(InputTest, MouseEventsThatSdlMadeFromTouchesAreIgnored)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.which = SDL_TOUCH_MOUSEID;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 10;
    Input::HandleSdlEvent(e);
    Frames(1);
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
}

TEST_F(InputTest, KeysAndTypedText)
{
    SendKey(SDLK_RETURN, true);
    SendText("h");
    SendText("\xC3\xA9");
    Frames(1);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Return));
    EXPECT_TRUE(Input::GetKey(KeyCode::Return));
    // Texts sent within one frame are joined in order, and the two-byte UTF-8 character stays
    // whole.
    EXPECT_EQ(Input::inputString(), "h\xC3\xA9");

    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.keysym.sym = SDLK_RETURN;
    repeat.key.repeat = 1;
    Input::HandleSdlEvent(repeat);
    Frames(1);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Return)) << "a held key's repeats are not new presses";
    EXPECT_TRUE(Input::GetKey(KeyCode::Return));
    EXPECT_EQ(Input::inputString(), "");

    SendKey(SDLK_RETURN, false);
    Frames(1);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Return));
    EXPECT_FALSE(Input::GetKey(KeyCode::Return));
}
} // namespace
} // namespace hk::test
