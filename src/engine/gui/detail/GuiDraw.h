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
// A long text wrapped at the window's content edge, laid out paragraph by paragraph (a
// paragraph ends at a line feed). The layout is kept between passes and extended when the text
// only grew at its end, and only the paragraphs inside the window's clipping are drawn: a
// console's half-megabyte log costs about what its visible lines cost.
void DrawLongWrappedText(std::string_view text, const GUIStyle& style);
// A box at a window-local position.
void DrawBox(ImVec2 position, ImVec2 size, std::string_view text);
// True when the button was clicked.
bool DrawButton(std::string_view text, ImVec2 size);
} // namespace hk::engine::detail
