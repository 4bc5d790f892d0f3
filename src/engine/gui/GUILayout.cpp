/*
 * Stacks controls by letting ImGui's cursor advance inside child windows, one for each area and
 * scroll view. Their ids follow the order of calls, and both ImGui's windows and the remembered
 * heights are found by them. EndArea measures what was drawn below a scroll view, and
 * BeginScrollView leaves that much room on the next pass. Scroll views must be closed before the
 * area that holds them.
 */
#include "engine/gui/GUILayout.h"

#include "engine/core/Time.h"
#include "engine/gui/detail/GuiContext.h"
#include "engine/gui/detail/GuiDraw.h"

#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>
#include <map>
#include <string>
#include <vector>

namespace hk::engine
{
namespace
{
constexpr ImGuiWindowFlags PLAIN_CHILD =
    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

struct Area
{
    int id;
    float scrollEnd = -1.0f; // the cursor's y where a scroll view in it ended, if one did
};

struct LayoutState
{
    std::vector<Area> areas;
    // Per area: the height its controls after the scroll view took on the last pass.
    std::map<int, float> tails;
    // Id of the scroll view being dragged, or -1; it lasts across frames, as a drag does.
    int draggedView = -1;
    int frame = -1;
};

// The layout of this frame's pass; areas an earlier pass left open are forgotten.
LayoutState& State()
{
    static LayoutState state;
    if (state.frame != Time::frameCount())
    {
        state.frame = Time::frameCount();
        // Only the open areas go: the next pass still needs the tails and the dragged view.
        state.areas.clear();
    }
    return state;
}

// Each option overwrites one axis of the fallback, so the last of a kind wins: Width 50 over (300,
// 20) gives (50, 20).
ImVec2 SizeOf(std::initializer_list<GUILayoutOption> options, ImVec2 fallback)
{
    for (const GUILayoutOption& o : options)
        (o.kind == GUILayoutOption::Width ? fallback.x : fallback.y) = o.value;
    return fallback;
}

std::string ChildName(const char* kind, int id)
{
    return std::string("##") + kind + std::to_string(id);
}
} // namespace

void GUILayout::BeginArea(Rect screenRect)
{
    detail::EnsureGuiFrame();
    const int id = detail::NextGuiId();
    ImGui::SetCursorScreenPos(ImVec2(screenRect.x, screenRect.y));
    ImGui::BeginChild(ChildName("area", id).c_str(), ImVec2(screenRect.width, screenRect.height), false, PLAIN_CHILD);
    State().areas.push_back({id});
}

void GUILayout::EndArea()
{
    auto& s = State();
    if (s.areas.empty())
        return;
    const Area area = s.areas.back();
    s.areas.pop_back();
    // Read before EndChild, while the cursor is still the area's: a view ending at 300 and a
    // cursor at 340 record a tail of 40.
    if (area.scrollEnd >= 0.0f)
        s.tails[area.id] = std::max(0.0f, ImGui::GetCursorPosY() - area.scrollEnd);
    ImGui::EndChild();
}

void GUILayout::Box(std::string_view text, std::initializer_list<GUILayoutOption> options)
{
    detail::EnsureGuiFrame();
    const ImVec2 size = SizeOf(options, ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight()));
    detail::DrawBox(ImGui::GetCursorPos(), size, text);
    // Claims the box's space in the layout, so the next control starts below it.
    ImGui::Dummy(size);
}

void GUILayout::Label(std::string_view text, const GUIStyle& style)
{
    detail::EnsureGuiFrame();
    // Long wrapped texts (a console's log) are laid out once and drawn where visible.
    constexpr std::size_t LONG_TEXT = 4096;
    if (style.wordWrap && text.size() > LONG_TEXT)
        detail::DrawLongWrappedText(text, style);
    else
        detail::DrawText(text, style, style.wordWrap ? 0.0f : -1.0f);
}

bool GUILayout::Button(std::string_view text, std::initializer_list<GUILayoutOption> options)
{
    detail::EnsureGuiFrame();
    return detail::DrawButton(text, SizeOf(options, ImVec2(ImGui::GetContentRegionAvail().x, 0.0f)));
}

Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition)
{
    detail::EnsureGuiFrame();
    auto& s = State();
    const int id = detail::NextGuiId();
    float tail = 0.0f;
    if (!s.areas.empty())
        if (auto it = s.tails.find(s.areas.back().id); it != s.tails.end())
            tail = it->second;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // With 400 left and a tail of 40 the view is 360 high. The floor of 1 matters because ImGui
    // takes a zero or negative size as relative to the space left.
    const ImVec2 size(avail.x, std::max(1.0f, avail.y - tail));
    // Applies to the next window begun, so it must come before BeginChild.
    ImGui::SetNextWindowScroll(ImVec2(std::max(0.0f, scrollPosition.x), std::max(0.0f, scrollPosition.y)));
    ImGui::BeginChild(ChildName("scroll", id).c_str(), size, false, PLAIN_CHILD);

    // The player scrolls with the wheel or by dragging the content; only then is the position
    // brought into the content's range (the range of the last pass).
    const ImGuiIO& io = ImGui::GetIO();
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        s.draggedView = id;
    if (!io.MouseDown[ImGuiMouseButton_Left])
        s.draggedView = -1;
    Vector2 moved = scrollPosition;
    if (hovered && (io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f))
    {
        const float step = ImGui::GetTextLineHeightWithSpacing() * 3.0f;
        moved.y -= io.MouseWheel * step;
        moved.x -= io.MouseWheelH * step;
    }
    if (s.draggedView == id)
    {
        // The content follows the pointer: a drag 10 pixels up scrolls 10 further down.
        moved.x -= io.MouseDelta.x;
        moved.y -= io.MouseDelta.y;
    }
    if (!(moved == scrollPosition))
    {
        moved.x = std::clamp(moved.x, 0.0f, ImGui::GetScrollMaxX());
        moved.y = std::clamp(moved.y, 0.0f, ImGui::GetScrollMaxY());
        // ImGui applies this at a later Begin, where the position the caller passes in takes
        // precedence, so the caller must keep the returned value.
        ImGui::SetScrollX(moved.x);
        ImGui::SetScrollY(moved.y);
    }
    return moved;
}

void GUILayout::EndScrollView()
{
    ImGui::EndChild();
    // After EndChild the cursor is the area's again, just below the view.
    if (!State().areas.empty())
        State().areas.back().scrollEnd = ImGui::GetCursorPosY();
}
} // namespace hk::engine
