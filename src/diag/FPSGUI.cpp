/*
 * Counts frames and game time in Update, works out the rate about once a second, and draws the
 * latest result in OnGUI.
 */
#include "diag/FPSGUI.h"

#include "engine/core/Time.h"
#include "engine/gui/GUI.h"

#include <charconv>
#include <string>

namespace hk
{
void FPSGUI::Update()
{
    currentTime += engine::Time::deltaTime();
    framesNum += 1.0f;
    // Dividing by the real span corrects the overshoot: 61 frames in 1.02 s give 59.8, not 61.
    if (currentTime - lateTime >= 1.0f)
    {
        fpsTime = framesNum / (currentTime - lateTime);
        lateTime = currentTime;
        framesNum = 0.0f;
    }
}

std::string FPSGUI::Text() const
{
    // The shortest decimal text that reads back as the same float ("60", "59.88024").
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, fpsTime);
    return "fps : " + std::string(buffer, ec == std::errc() ? end : buffer);
}

void FPSGUI::OnGUI()
{
    engine::GUIStyle style;
    style.fontSize = FONT_SIZE;
    engine::GUI::Label({0.0f, 0.0f, 500.0f, 500.0f}, Text(), style);
}
} // namespace hk
