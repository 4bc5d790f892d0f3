/*
 * Draws text, boxes and buttons through Dear ImGui, each in a font pushed for one scope. Long
 * wrapped text keeps a layout per control id between calls, so a later call measures only what was
 * added at the end. Its path is to find or reset the layout, extend it, draw the paragraphs that
 * meet the clipping and reserve the full height. The calls need a current ImGui window, since
 * positions and clipping come from it.
 */
#include "engine/gui/detail/GuiDraw.h"

#include "engine/gui/detail/GuiContext.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <string>
#include <vector>

namespace hk::engine::detail
{
namespace
{
// Channels run from 0 to 1; ImGui clamps and rounds them to bytes, so 0.5 becomes 128.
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
        // Set before the push, because ImGui works out the current font size when a font is
        // pushed.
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

namespace
{
struct ParagraphLayout
{
    std::string text;
    // The negative width and font size match no real layout, so a new entry is reset on first use.
    float width = -1.0f;
    float fontSize = -1.0f;
    std::vector<std::size_t> starts; // offset of each paragraph
    std::vector<float> tops;         // its top, from the text's top
    float height = 0.0f;
};

// The layouts of the long texts of this pass, by their control id.
std::map<int, ParagraphLayout>& Layouts()
{
    static std::map<int, ParagraphLayout> layouts;
    return layouts;
}

// Measures from the last known paragraph on. If "ab\ncd" grows to "ab\ncdef", the starts 0 and 3
// go back to 0 alone, then the paragraph at 3 is measured again with its new text.
void Extend(ParagraphLayout& layout, std::string_view text, const ImFont& font)
{
    // The last paragraph may have been incomplete: lay it out again.
    std::size_t from = 0;
    if (!layout.starts.empty())
    {
        from = layout.starts.back();
        layout.height = layout.tops.back();
        layout.starts.pop_back();
        layout.tops.pop_back();
    }
    while (from < text.size())
    {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        const float h =
            end == from
                ? layout.fontSize
                : font.CalcTextSizeA(layout.fontSize, FLT_MAX, layout.width, text.data() + from, text.data() + end).y;
        layout.starts.push_back(from);
        layout.tops.push_back(layout.height);
        layout.height += h;
        from = end + 1;
    }
    layout.text.assign(text);
}
} // namespace

void DrawLongWrappedText(std::string_view text, const GUIStyle& style)
{
    GuiNeedGlyphs(text);
    FontScope scope(style.fontSize);
    ImFont* font = ImGui::GetFont();
    const float fontSize = ImGui::GetFontSize();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ParagraphLayout& layout = Layouts()[NextGuiId()];
    // A text that is not the old one plus an addition, such as a cleared log or another control
    // under this id, starts a new layout.
    const bool grew = text.size() >= layout.text.size() && text.substr(0, layout.text.size()) == layout.text;
    if (layout.width != width || layout.fontSize != fontSize || !grew)
        layout = ParagraphLayout{{}, width, fontSize, {}, {}, 0.0f};
    if (text.size() != layout.text.size() || layout.starts.empty())
        Extend(layout, text, *font);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float clipTop = draw->GetClipRectMin().y - origin.y;
    const float clipBottom = draw->GetClipRectMax().y - origin.y;
    const ImU32 color = ToColor(style.normal.textColor);
    // The first paragraph that reaches into the clipping, then on until one starts below it.
    auto first = std::upper_bound(layout.tops.begin(), layout.tops.end(), clipTop);
    // The paragraph before the first top past clipTop may still reach in. With tops 0, 20 and 60
    // and clipTop 30, upper_bound gives index 2 and drawing starts at 1.
    std::size_t i = first == layout.tops.begin() ? 0 : static_cast<std::size_t>(first - layout.tops.begin()) - 1;
    for (; i < layout.starts.size() && layout.tops[i] < clipBottom; ++i)
    {
        const std::size_t begin = layout.starts[i];
        const std::size_t end = i + 1 < layout.starts.size() ? layout.starts[i + 1] - 1 : text.size();
        if (end > begin)
            draw->AddText(font, fontSize, ImVec2(origin.x, origin.y + layout.tops[i]), color, text.data() + begin,
                          text.data() + end, width);
    }
    // Reserves the whole height, drawn or not, so the scroll range and the controls below stay
    // right.
    ImGui::Dummy(ImVec2(width, layout.height));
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
    // Half the spare room goes on each side: text 40 wide in a box 100 wide starts at 30. Wider
    // text sticks out evenly on both sides.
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
    // ImGui hides a label from ## on. The copy also supplies the terminating null that a
    // string_view need not have.
    const bool clicked = ImGui::Button(label.c_str(), size);
    ImGui::PopID();
    return clicked;
}
} // namespace hk::engine::detail
