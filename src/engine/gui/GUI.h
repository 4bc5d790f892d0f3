#pragma once
// The immediate-mode GUI of the behaviours' GUI pass (OnGUI): controls that are laid out and
// drawn anew on every pass, over everything the cameras drew. GUI places controls in explicit
// screen rectangles (pixels, origin at the upper left); GUILayout stacks them top to bottom
// inside areas. Call them only from OnGUI.
//
// A button reports true in the pass after the primary pointer button was released over it,
// having been pressed over it. Controls are told apart by their order in the pass, so a pass
// should draw the same controls in the same order from frame to frame.
//
// Built on Dear ImGui's core: the first control of a frame opens its frame with this frame's
// Input; EndPass, which the runtime calls after OnGUI, closes it. GuiOverlay draws the result.

#include "engine/core/Math.h"
#include "engine/gui/GUIStyle.h"

#include <string_view>

namespace hk::engine
{
class GUI
{
public:
    static void Label(Rect position, std::string_view text, const GUIStyle& style = {});
    // A translucent panel with an optional centred caption.
    static void Box(Rect position, std::string_view text = {});
    static bool Button(Rect position, std::string_view text);

    // Closes the frame's GUI, if a control opened it. The runtime calls it after OnGUI.
    static void EndPass();
    // Drops the GUI's state (pressed controls, scroll views, fonts stay loaded).
    static void Reset();
};
} // namespace hk::engine
