#include "engine/gui/detail/GuiDraw.h"

#include "engine/gui/detail/GuiContext.h"

#include <string>

namespace hk::engine::detail
{
namespace
{
ImU32 ToColor(const Color& c)
{
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
}

// A font of `size` pushed for the scope, scaled where the atlas lacks that size for now.
class FontScope
{
public:
    explicit FontScope(int size)
    {
        float scale = 1.0f;
        ImFont* font = GuiFont(size, scale);
        m_oldScale = font->Scale;
        font->Scale = scale;
        ImGui::PushFont(font);
        m_font = font;
    }
    ~FontScope()
    {
        ImGui::PopFont();
        m_font->Scale = m_oldScale;
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    ImFont* m_font;
    float m_oldScale;
};
} // namespace

void DrawText(std::string_view text, const GUIStyle& style, float wrapAt)
{
    GuiNeedGlyphs(text);
    FontScope font(style.fontSize);
    ImGui::PushStyleColor(ImGuiCol_Text, ToColor(style.normal.textColor));
    if (wrapAt >= 0.0f)
        ImGui::PushTextWrapPos(wrapAt);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (wrapAt >= 0.0f)
        ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void DrawBox(ImVec2 position, ImVec2 size, std::string_view text)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetWindowPos();
    const ImVec2 min(origin.x + position.x, origin.y + position.y);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    draw->AddRectFilled(min, max, IM_COL32(20, 20, 20, 160), 3.0f);
    draw->AddRect(min, max, IM_COL32(90, 90, 90, 200), 3.0f);
    if (text.empty())
        return;
    GuiNeedGlyphs(text);
    FontScope font(0);
    const ImVec2 extent = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    draw->AddText(ImVec2(min.x + (size.x - extent.x) * 0.5f, min.y + (size.y - extent.y) * 0.5f), IM_COL32_WHITE,
                  text.data(), text.data() + text.size());
}

bool DrawButton(std::string_view text, ImVec2 size)
{
    GuiNeedGlyphs(text);
    FontScope font(0);
    ImGui::PushID(NextGuiId());
    // The visible text is the label; the id comes from the pushed number.
    const std::string label = std::string(text) + "##b";
    const bool clicked = ImGui::Button(label.c_str(), size);
    ImGui::PopID();
    return clicked;
}
} // namespace hk::engine::detail
