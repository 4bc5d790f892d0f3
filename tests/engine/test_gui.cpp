#include "InputFixture.h"
#include "engine/gui/GUI.h"
#include "engine/gui/GUILayout.h"
#include "engine/gui/GuiOverlay.h"

#include <SDL.h>
#include <functional>
#include <gtest/gtest.h>

namespace hk::test
{
namespace
{
using namespace hk::engine;

// Runs a test's GUI code in its GUI pass.
class GuiProbe : public Behaviour
{
public:
    std::function<void()> draw;
    void OnGUI() override
    {
        if (draw)
            draw();
    }
};

// A software renderer over an ARGB8888 surface of the screen's size, cleared to one colour.
class Canvas2D
{
public:
    explicit Canvas2D(Uint8 r = 200, Uint8 g = 0, Uint8 b = 0)
        : m_surface(SDL_CreateRGBSurfaceWithFormat(0, Screen::width(), Screen::height(), 32, SDL_PIXELFORMAT_ARGB8888)),
          m_renderer(SDL_CreateSoftwareRenderer(m_surface))
    {
        SDL_SetRenderDrawColor(m_renderer, r, g, b, 255);
        SDL_RenderClear(m_renderer);
    }
    ~Canvas2D()
    {
        GuiOverlay::ReleaseTextures();
        SDL_DestroyRenderer(m_renderer);
        SDL_FreeSurface(m_surface);
    }
    Canvas2D(const Canvas2D&) = delete;
    Canvas2D& operator=(const Canvas2D&) = delete;

    bool Draw()
    {
        const bool drew = GuiOverlay::Draw(m_renderer);
        SDL_RenderFlush(m_renderer);
        return drew;
    }
    // 0xRRGGBB at a point, origin at the upper left.
    Uint32 At(int x, int y) const
    {
        return static_cast<const Uint32*>(m_surface->pixels)[y * m_surface->pitch / 4 + x] & 0xFFFFFF;
    }
    // How many pixels of [x0, x1) x [y0, y1) satisfy `test`.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(Uint32)>& test) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    SDL_Renderer* renderer() const { return m_renderer; }

private:
    SDL_Surface* m_surface;
    SDL_Renderer* m_renderer;
};

bool Greenish(Uint32 p)
{
    return ((p >> 8) & 0xFF) > 128 && ((p >> 16) & 0xFF) < 100;
}

class GuiTest : public PointerTest
{
protected:
    GuiProbe* Probe(std::function<void()> draw)
    {
        auto* probe = GameObject::Create("Gui")->AddComponent<GuiProbe>();
        probe->draw = std::move(draw);
        return probe;
    }
};

TEST_F(GuiTest, AFrameWithoutControlsDrawsNothing)
{
    Frames(1);
    Canvas2D canvas;
    EXPECT_FALSE(canvas.Draw());
    EXPECT_EQ(canvas.At(640, 360), 0xC80000u);

    // Controls of an earlier frame are not drawn again.
    GuiProbe* probe = Probe([] { GUI::Box({0, 0, 100, 100}); });
    Frames(1);
    EXPECT_TRUE(canvas.Draw());
    probe->draw = nullptr;
    Frames(1);
    EXPECT_FALSE(canvas.Draw());
}

TEST_F(GuiTest, BoxesAndLabelsLandInTheirRectangles)
{
    GUIStyle green;
    green.normal.textColor = Color{0.0f, 1.0f, 0.0f, 1.0f};
    green.fontSize = 30;
    GUIStyle wrapped = green;
    wrapped.wordWrap = true;
    Probe(
        [&]
        {
            GUI::Box({100, 100, 200, 100});
            GUI::Label({400, 100, 300, 40}, "Hello there", green);
            GUI::Label({400, 300, 120, 300}, "several words that cannot fit on one line of this label", wrapped);
        });
    Frames(2); // the first pass asks for the 30-pixel font
    Canvas2D canvas;
    ASSERT_TRUE(canvas.Draw());

    // The box darkens what is under it; around it nothing changes.
    const Uint32 inside = canvas.At(200, 150);
    EXPECT_LT((inside >> 16) & 0xFF, 150u) << std::hex << inside;
    EXPECT_EQ(canvas.At(90, 150), 0xC80000u);
    EXPECT_EQ(canvas.At(310, 150), 0xC80000u);

    EXPECT_GT(canvas.Count(400, 100, 700, 140, Greenish), 100);
    EXPECT_EQ(canvas.Count(400, 140, 700, 200, Greenish), 0);

    // Wrapped text runs over several lines and stays left of its right edge.
    EXPECT_GT(canvas.Count(400, 340, 520, 600, Greenish), 100);
    EXPECT_EQ(canvas.Count(525, 300, 1280, 600, Greenish), 0);
}

TEST_F(GuiTest, AButtonReportsAPressAndReleaseOverIt)
{
    int clicks = 0;
    Probe(
        [&clicks]
        {
            if (GUI::Button({100, 100, 200, 50}, "press"))
                ++clicks;
        });
    Frames(1);
    const float y = 719.0f - 125.0f; // the button's middle row, in screen coordinates
    SendMouseButton(200, y, true);
    Frames(1);
    SendMouseButton(200, y, false);
    Frames(1);
    EXPECT_EQ(clicks, 1);

    // Pressed over it and released elsewhere: no click.
    SendMouseButton(200, y, true);
    Frames(1);
    SendMouseMove(900, 100);
    SendMouseButton(900, 100, false);
    Frames(2);
    EXPECT_EQ(clicks, 1);

    // A tap between two frames counts.
    Tap(200, y);
    Frames(1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(GuiTest, AScrollViewKeepsTheCallersPositionUntilThePlayerScrolls)
{
    Vector2 pos{0.0f, 0.0f};
    int lines = 100;
    Probe(
        [&]
        {
            GUILayout::BeginArea({0, 0, 400, 300});
            std::string text;
            for (int i = 0; i < lines; ++i)
                text += "line\n";
            pos = GUILayout::BeginScrollView(pos);
            GUILayout::Label(text);
            GUILayout::EndScrollView();
            GUILayout::EndArea();
        });
    Frames(2);
    EXPECT_EQ(pos, (Vector2{0.0f, 0.0f}));

    SendMouseMove(200, 719.0f - 150.0f);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    Input::HandleSdlEvent(wheel);
    Frames(1);
    EXPECT_GT(pos.y, 0.0f);

    // Dragging the content up scrolls down by as much.
    const float before = pos.y;
    SendMouseButton(200, 719.0f - 150.0f, true);
    Frames(1);
    SendMouseMove(200, 719.0f - 110.0f); // 40 pixels up the screen
    Frames(1);
    SendMouseButton(200, 719.0f - 110.0f, false);
    Frames(1);
    EXPECT_FLOAT_EQ(pos.y, before + 40.0f);

    // Far past the end: the wheel brings it back into the content's range; shorter content
    // leaves a position the player did not change alone.
    pos.y = 1.0e6f;
    lines = 5;
    Frames(3);
    EXPECT_EQ(pos.y, 1.0e6f);
    Input::HandleSdlEvent(wheel);
    Frames(1);
    EXPECT_LT(pos.y, 1.0e6f);
    EXPECT_GE(pos.y, 0.0f);
}

TEST_F(GuiTest, ALongWrappedLabelScrollsToItsEndAndGrowsWithItsText)
{
    GUIStyle style;
    style.wordWrap = true;
    style.fontSize = 20;
    style.normal.textColor = Color{0.0f, 1.0f, 0.0f, 1.0f};
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "xxxxxxxx\n";
    Vector2 pos;
    Probe(
        [&]
        {
            GUILayout::BeginArea({0, 0, 400, 300});
            pos = GUILayout::BeginScrollView(pos);
            GUILayout::Label(text, style);
            GUILayout::EndScrollView();
            GUILayout::EndArea();
        });
    Frames(2);
    auto scrollToEnd = [&]
    {
        Frames(1); // the scroll range is the last pass's content
        SendMouseMove(200, 719.0f - 150.0f);
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = -100000;
        Input::HandleSdlEvent(wheel);
        Frames(2);
        return pos.y;
    };
    Canvas2D top;
    ASSERT_TRUE(top.Draw());
    EXPECT_GT(top.Count(0, 0, 400, 40, Greenish), 50);

    // At the end the last paragraphs sit at the bottom of the view: about 3000 lines of 20 to
    // 25 pixels above it.
    const float end = scrollToEnd();
    EXPECT_GE(end, 3000.0f * 20.0f - 300.0f);
    EXPECT_LT(end, 3000.0f * 25.0f);
    Canvas2D bottom;
    ASSERT_TRUE(bottom.Draw());
    EXPECT_GT(bottom.Count(0, 260, 400, 300, Greenish), 50);
    EXPECT_EQ(bottom.Count(0, 300, 400, 720, Greenish), 0);

    // Two more paragraphs, and a long one that wraps onto more lines: the end moves down.
    text += "xxxx\nxxxx\n";
    for (int i = 0; i < 60; ++i)
        text += "xxxx ";
    text += "\n";
    const float longer = scrollToEnd();
    EXPECT_GT(longer, end + 4.0f * 20.0f);
}

TEST_F(GuiTest, TheOverlayLeavesTheRenderersClippingAsItFoundIt)
{
    Probe([] { GUI::Box({0, 0, 1280, 720}); });
    Frames(1);
    Canvas2D canvas;
    const SDL_Rect clip{10, 20, 30, 40};
    SDL_RenderSetClipRect(canvas.renderer(), &clip);
    ASSERT_TRUE(canvas.Draw());
    SDL_Rect after{};
    SDL_RenderGetClipRect(canvas.renderer(), &after);
    EXPECT_TRUE(SDL_RenderIsClipEnabled(canvas.renderer()));
    EXPECT_EQ(after.x, 10);
    EXPECT_EQ(after.w, 30);
}

TEST_F(GuiTest, ChineseTextGetsItsGlyphs)
{
    GUIStyle style;
    style.fontSize = 40;
    style.normal.textColor = Color{0.0f, 1.0f, 0.0f, 1.0f};
    Probe([&] { GUI::Label({100, 100, 400, 60}, "\xE4\xB8\xAD\xE6\x96\x87", style); }); // two CJK characters
    Frames(2);
    Canvas2D canvas;
    ASSERT_TRUE(canvas.Draw());
    // Real glyphs have many lit pixels; the fallback '?' boxes would have few.
    EXPECT_GT(canvas.Count(100, 100, 200, 160, Greenish), 200);
}
} // namespace
} // namespace hk::test
