#include "diag/FPSGUI.h"
#include "diag/LogCat.h"
#include "engine/EngineFixture.h"
#include "engine/InputFixture.h"
#include "engine/core/GameObject.h"
#include "engine/gui/GuiOverlay.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace hk::test
{
namespace
{
using namespace hk::engine;

class LogCatTest : public PointerTest
{
protected:
    void SetUp() override
    {
        PointerTest::SetUp();
        LogCat::Init();
        Frames(1); // its first update subscribes it
        GameObject* go = GameObject::Find("LogCat");
        ASSERT_NE(go, nullptr);
        m_console = go->GetComponent<LogCat>();
        ASSERT_NE(m_console, nullptr);
    }

    LogCat* m_console = nullptr;
};

TEST_F(LogCatTest, EveryMessageFromEveryThreadIsOneLine)
{
    Debug::Log("a");
    Debug::LogError("b");
    EXPECT_EQ(m_console->logStr(), "a\nb\n");
    std::thread([] { Debug::LogWarning("from a worker"); }).join();
    EXPECT_EQ(m_console->logStr(), "a\nb\nfrom a worker\n");
    m_console->logCallBack("direct", "trace", LogType::Log);
    EXPECT_EQ(m_console->logStr(), "a\nb\nfrom a worker\ndirect\n");
}

TEST_F(LogCatTest, ThePanelCoversTheTopNineTenthsOfTheScreen)
{
    const Rect r = m_console->scrollViewRect();
    EXPECT_EQ(r, (Rect{0.0f, 0.0f, 1280.0f, 648.0f}));
}

TEST_F(LogCatTest, ExactlyFourFingersToggleThePanel)
{
    struct Case
    {
        int fingers;
        bool toggles;
    };
    for (const Case c : {Case{4, true}, Case{3, false}, Case{5, false}, Case{1, false}})
    {
        const bool before = m_console->showLog();
        for (int f = 0; f < c.fingers; ++f)
            SendFinger(SDL_FINGERDOWN, f, 100.0f + 50.0f * static_cast<float>(f), 300);
        Frames(1);
        EXPECT_EQ(m_console->showLog(), c.toggles ? !before : before) << c.fingers << " fingers";
        Frames(1); // held: no new press, no toggle
        EXPECT_EQ(m_console->showLog(), c.toggles ? !before : before) << c.fingers << " fingers held";
        for (int f = 0; f < c.fingers; ++f)
            SendFinger(SDL_FINGERUP, f, 100.0f + 50.0f * static_cast<float>(f), 300);
        Frames(2);
    }
    // A fourth finger joining three on the screen is no new primary press.
    for (int f = 0; f < 3; ++f)
        SendFinger(SDL_FINGERDOWN, f, 100.0f, 300);
    Frames(1);
    const bool before = m_console->showLog();
    SendFinger(SDL_FINGERDOWN, 3, 100.0f, 300);
    Frames(1);
    EXPECT_EQ(m_console->showLog(), before);
}

TEST_F(LogCatTest, TheBackQuoteKeyTogglesThePanelOnADesktop)
{
    SendKey(SDLK_BACKQUOTE, true);
    Frames(1);
    EXPECT_TRUE(m_console->showLog());
    SendKey(SDLK_BACKQUOTE, false);
    SendKey(SDLK_BACKQUOTE, true);
    Frames(1);
    EXPECT_FALSE(m_console->showLog());
}

TEST_F(LogCatTest, ClearEmptiesTheTextAndKeepsTheScrollPosition)
{
    for (int i = 0; i < 200; ++i)
        Debug::Log("line " + std::to_string(i));
    SendKey(SDLK_BACKQUOTE, true);
    Frames(3); // shown; the layout settles after its first pass

    // Scroll down with the wheel over the panel.
    SendMouseMove(640, 400);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -5;
    Input::HandleSdlEvent(wheel);
    Frames(1);
    const Vector2 scrolled = m_console->scrollViewPos();
    ASSERT_GT(scrolled.y, 0.0f);

    // The "clear" button fills the bottom 80 pixels of the panel.
    const float buttonY = 720.0f - 1.0f - (648.0f - 40.0f);
    SendMouseButton(640, buttonY, true);
    Frames(1);
    SendMouseButton(640, buttonY, false);
    Frames(1);
    EXPECT_EQ(m_console->logStr(), "");
    Frames(3);
    EXPECT_EQ(m_console->scrollViewPos(), scrolled);
    EXPECT_TRUE(m_console->showLog());
}

TEST_F(LogCatTest, TheTextKeepsItsNewestPartWhenItGrowsPastItsCap)
{
    const std::string line(1000, 'x');
    const std::size_t lines = LogCat::MAX_LOG_BYTES / line.size() + 10;
    for (std::size_t i = 0; i < lines; ++i)
        m_console->logCallBack(line, "", LogType::Log);
    m_console->logCallBack("newest", "", LogType::Log);
    const std::string text = m_console->logStr();
    EXPECT_LE(text.size(), LogCat::MAX_LOG_BYTES);
    EXPECT_GE(text.size(), 256u * 1024u);
    EXPECT_TRUE(text.ends_with("newest\n"));
    EXPECT_EQ(text.find(line + "\n"), 0u) << "the cut falls on a line boundary";

    // One message larger than the cap keeps its tail, cut between characters.
    std::string wide;
    while (wide.size() < LogCat::MAX_LOG_BYTES + 10)
        wide += "\xE4\xB8\xAD"; // a three-byte character
    m_console->logCallBack(wide, "", LogType::Log);
    const std::string after = m_console->logStr();
    EXPECT_EQ(static_cast<unsigned char>(after[0]), 0xE4u);
}

class FpsTest : public EngineTest
{
};

TEST_F(FpsTest, TheRateIsZeroUntilAFullSecondThenUpdatesEverySecond)
{
    auto* fps = GameObject::Create("Fps")->AddComponent<FPSGUI>();
    Frames(3, 0.25f);
    EXPECT_EQ(fps->fpsTime, 0.0f);
    EXPECT_EQ(fps->Text(), "fps : 0");
    Frames(1, 0.25f);
    EXPECT_EQ(fps->Text(), "fps : 4");
    Frames(7, 0.125f); // 0.875 s: still the old rate
    EXPECT_EQ(fps->Text(), "fps : 4");
    Frames(1, 0.125f);
    EXPECT_EQ(fps->Text(), "fps : 8");
    Frames(2, 0.5f);
    EXPECT_EQ(fps->Text(), "fps : 2");
}

TEST_F(FpsTest, TheLabelIsDrawnInTheTopLeftCorner)
{
    GameObject::Create("Fps")->AddComponent<FPSGUI>();
    Frames(2); // the first pass asks for the 70-pixel font, the second has it
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    ASSERT_TRUE(GuiOverlay::Draw(renderer));
    SDL_RenderFlush(renderer);

    auto white = [surface](int x0, int y0, int x1, int y1)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const Uint32 p = static_cast<const Uint32*>(surface->pixels)[y * surface->pitch / 4 + x];
                count += (p & 0xFFFFFF) > 0xC0C0C0 ? 1 : 0;
            }
        return count;
    };
    // "fps : 0" at 70 pixels: a line of white glyphs about 70 pixels high, starting at the left.
    EXPECT_GT(white(0, 0, 300, 80), 500);
    EXPECT_EQ(white(0, 100, 1280, 720), 0);
    EXPECT_EQ(white(500, 0, 1280, 100), 0);
    GuiOverlay::ReleaseTextures();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
} // namespace
} // namespace hk::test
