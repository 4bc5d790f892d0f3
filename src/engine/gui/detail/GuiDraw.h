#pragma once
// The controls' drawing, shared by GUI (explicit rectangles) and GUILayout (stacked), at the
// cursor of the current ImGui window.

#include "engine/gui/GUIStyle.h"

#include <imgui.h>
#include <string_view>

namespace hk::engine::detail
{
// `wrapAt`: the window-local x where lines break; 0 at the window's content edge, negative: no
// wrapping.
void DrawText(std::string_view text, const GUIStyle& style, float wrapAt);
// A box at a window-local position.
void DrawBox(ImVec2 position, ImVec2 size, std::string_view text);
// True when the button was clicked.
bool DrawButton(std::string_view text, ImVec2 size);
} // namespace hk::engine::detail
