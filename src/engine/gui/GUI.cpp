/*
 * Each control first makes sure the frame's GUI is open, then places itself at the caller's
 * rectangle and leaves the drawing to the detail functions.
 */
#include "engine/gui/GUI.h"

#include "engine/gui/detail/GuiContext.h"
#include "engine/gui/detail/GuiDraw.h"

#include <imgui.h>

namespace hk::engine
{
void GUI::Label(Rect position, std::string_view text, const GUIStyle& style)
{
    detail::EnsureGuiFrame();
    ImGui::SetCursorPos(ImVec2(position.x, position.y));
    ImGui::PushClipRect(ImVec2(position.x, position.y),
                        ImVec2(position.x + position.width, position.y + position.height), true);
    // The third argument is the wrap edge, not a width: a wrapping label at x 100 and 200 wide
    // passes 300.
    detail::DrawText(text, style, style.wordWrap ? position.x + position.width : -1.0f);
    ImGui::PopClipRect();
}

void GUI::Box(Rect position, std::string_view text)
{
    detail::EnsureGuiFrame();
    detail::DrawBox(ImVec2(position.x, position.y), ImVec2(position.width, position.height), text);
}

bool GUI::Button(Rect position, std::string_view text)
{
    detail::EnsureGuiFrame();
    ImGui::SetCursorPos(ImVec2(position.x, position.y));
    return detail::DrawButton(text, ImVec2(position.width, position.height));
}
} // namespace hk::engine
