// Input and the pointer event data as scripts see them.

#include "engine/core/Runtime.h"
#include "engine/input/Input.h"
#include "engine/input/PointerEventData.h"
#include "script/api/ScriptApiFixture.h"

#include <SDL.h>

namespace hk::test
{
namespace
{
using namespace engine;

class InputApiTest : public ScriptApiTest
{
};

TEST_F(InputApiTest, ScriptsReadThePointerTouchesAndKeys)
{
    // SDL gives finger positions as fractions of the window, so x = 0.25 becomes 320 pixels at a
    // width of 1280.
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.5f;
    Input::HandleSdlEvent(e);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    Input::HandleSdlEvent(key);
    // The events are fed in before the tick, and the script then reads the state of that frame.
    Runtime::Tick(0.02f);
    EXPECT_EQ(Eval<int>("return Engine.Input.touchCount"), 1);
    // The sum equals the bare phase, so the script's finger id is 0, not SDL's 7, which would have
    // added 70.
    EXPECT_EQ(Eval<int>("local t = Engine.Input.GetTouch(0) return t.fingerId * 10 + t.phase"),
              static_cast<int>(TouchPhase::Began));
    EXPECT_EQ(Eval<float>("return Engine.Input.GetTouch(0).position.x"), 320.0f);
    // The touch also acts as the left mouse button and moves the mouse position.
    EXPECT_TRUE(Eval<bool>("return Engine.Input.GetMouseButtonDown(0) and not Engine.Input.GetMouseButtonUp(0)"));
    EXPECT_EQ(Eval<float>("return Engine.Input.mousePosition.x"), 320.0f);
    EXPECT_TRUE(Eval<bool>("return Engine.Input.GetKeyDown(Engine.KeyCode.Return)"));
    EXPECT_FALSE(Eval<bool>("return Engine.Input.GetKeyDown(Engine.KeyCode.Escape)"));
}

TEST_F(InputApiTest, AHandlerSeesThePointerEventData)
{
    PointerEventData data;
    data.position = {12.0f, 34.0f};
    data.pressPosition = {10.0f, 30.0f};
    data.button = PointerEventData::InputButton::Right;
    Run("function Seen(e) e:Use() return e.position.x + e.position.y, e.button == Engine.InputButton.Right, "
        "e.pointerPress end");
    // The script gets a pointer to this local object, not a copy: Use() called in Lua shows up in
    // data.used() below. The global must therefore not be used after this test's scope ends.
    lua::Push(State().L(), &data);
    lua_setglobal(State().L(), "EventData");
    // The extra brackets cut the three results down to the first, 12 + 34 = 46; select picks out
    // the others.
    EXPECT_EQ(Eval<float>("return (Seen(EventData))"), 46.0f);
    EXPECT_TRUE(Eval<bool>("return select(2, Seen(EventData))"));
    EXPECT_TRUE(Eval<bool>("return select(3, Seen(EventData)) == nil"));
    EXPECT_TRUE(data.used());
}
} // namespace
} // namespace hk::test
