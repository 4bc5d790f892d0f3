#pragma once
// The immediate-mode GUI's state over Dear ImGui: one context, the fonts at the sizes and with
// the glyphs the texts need, and the frame that the first control opens.
//
// ImGui can neither add a font size nor a glyph to a built atlas: a control that needs one notes
// it and draws with the nearest size (scaled) or without the glyph, and the atlas is rebuilt
// before the next frame opens. Glyph ranges are built from the texts used, so Chinese text costs
// only its own characters (a full CJK range would make a huge atlas).

#include <cstdint>
#include <string_view>

struct ImFont;

namespace hk::engine::detail
{
// Opens this frame's GUI if no control has yet: feeds the frame's input and screen size, then
// begins a window over the whole screen that the controls draw into.
void EnsureGuiFrame();
// The font for a pixel size and the scale to draw it with.
ImFont* GuiFont(int pixelSize, float& scale);
// Notes the characters of `text` that the atlas lacks.
void GuiNeedGlyphs(std::string_view text);
// An id for the next control of this pass, stable while the pass draws the same controls.
int NextGuiId();
// A number that changes whenever the font atlas was rebuilt.
std::uint64_t GuiAtlasVersion();
// Whether the current frame has GUI output to draw.
bool GuiFrameRendered();
} // namespace hk::engine::detail
