#pragma once
// Automatic layout for the immediate-mode GUI: inside an area (a screen rectangle), controls
// stack from the top, each as wide as the area unless an option says otherwise.
//
// A scroll view shows its content through a window that takes the area's remaining height,
// less what followed it in the area on the previous pass (so a button below it stays
// visible). It is scrolled by the mouse wheel and by dragging its content, and returns the
// scroll position; a position the caller passes back is kept as it is, even when the content
// has become shorter, until the player scrolls.

#include "engine/core/Math.h"
#include "engine/gui/GUIStyle.h"

#include <initializer_list>
#include <string_view>

namespace hk::engine
{
struct GUILayoutOption
{
    enum Kind
    {
        Width,
        Height,
    } kind;
    float value;
};

class GUILayout
{
public:
    static GUILayoutOption Width(float width) { return {GUILayoutOption::Width, width}; }
    static GUILayoutOption Height(float height) { return {GUILayoutOption::Height, height}; }

    static void BeginArea(Rect screenRect);
    static void EndArea();

    static void Box(std::string_view text, std::initializer_list<GUILayoutOption> options = {});
    static void Label(std::string_view text, const GUIStyle& style = {});
    static bool Button(std::string_view text, std::initializer_list<GUILayoutOption> options = {});

    static Vector2 BeginScrollView(Vector2 scrollPosition);
    static void EndScrollView();
};
} // namespace hk::engine
