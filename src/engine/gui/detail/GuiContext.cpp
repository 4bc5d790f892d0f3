#include "engine/gui/detail/GuiContext.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/gui/GUI.h"
#include "engine/gui/GUIStyle.h"
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <imgui.h>
#include <imgui_internal.h>
#include <map>
#include <set>
#include <vector>

namespace hk::engine::detail
{
namespace
{
// Latin text in DejaVu Sans; everything else (Chinese above all) from WenQuanYi Micro Hei.
constexpr const char* LATIN_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* WIDE_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr ImWchar LATIN_RANGES[] = {0x0020, 0x00FF, 0};

struct GuiState
{
    ImGuiContext* context = nullptr;
    std::set<int> sizes{GUIStyle::DEFAULT_FONT_SIZE};
    std::set<ImWchar> wideGlyphs;
    std::vector<ImWchar> wideRanges;
    std::map<int, ImFont*> fonts;
    bool atlasDirty = true;
    bool fontWarningGiven = false;
    std::uint64_t atlasVersion = 0;

    bool frameOpen = false;
    int frameNumber = -1;   // the frame the open or last GUI frame belongs to
    int renderedFrame = -1; // the frame whose draw data is ready
    int nextId = 0;
    // Button frames owed to ImGui (see FeedInput).
    std::array<bool, Input::MOUSE_BUTTONS> releaseNext{};
    std::array<bool, Input::MOUSE_BUTTONS> pressNext{};
    std::array<bool, Input::MOUSE_BUTTONS> heldAfterPress{};
};

GuiState& State()
{
    static GuiState state;
    return state;
}

void RebuildAtlas(GuiState& s)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    s.fonts.clear();
    const bool haveLatin = std::filesystem::exists(LATIN_FONT);
    const bool haveWide = std::filesystem::exists(WIDE_FONT);
    if ((!haveLatin || (!haveWide && !s.wideGlyphs.empty())) && !s.fontWarningGiven)
    {
        s.fontWarningGiven = true;
        Debug::LogWarning(std::string("GUI: font missing (") + (haveLatin ? WIDE_FONT : LATIN_FONT) +
                          "); using the built-in font");
    }
    s.wideRanges.clear();
    for (ImWchar c : s.wideGlyphs)
    {
        s.wideRanges.push_back(c);
        s.wideRanges.push_back(c);
    }
    s.wideRanges.push_back(0);
    for (int size : s.sizes)
    {
        ImFontConfig config;
        config.SizePixels = static_cast<float>(size);
        ImFont* font = haveLatin ? atlas.AddFontFromFileTTF(LATIN_FONT, config.SizePixels, &config, LATIN_RANGES)
                                 : atlas.AddFontDefault(&config);
        if (haveWide && !s.wideGlyphs.empty())
        {
            ImFontConfig merge;
            merge.MergeMode = true;
            atlas.AddFontFromFileTTF(WIDE_FONT, config.SizePixels, &merge, s.wideRanges.data());
        }
        s.fonts[size] = font;
    }
    atlas.Build();
    s.atlasDirty = false;
    ++s.atlasVersion;
}

void EnsureContext(GuiState& s)
{
    if (s.context)
        return;
    s.context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(0, 0);
    style.WindowBorderSize = 0.0f;
    style.ChildBorderSize = 0.0f;
    // Lines drawn from geometry rather than atlas texels keep plain fills untextured (see GuiOverlay).
    style.AntiAliasedLinesUseTex = false;
}

void FeedInput(GuiState& s)
{
    ImGuiIO& io = ImGui::GetIO();
    const float h = static_cast<float>(Screen::height());
    io.DisplaySize = ImVec2(static_cast<float>(Screen::width()), h);
    io.DeltaTime = std::max(Time::unscaledDeltaTime(), 1.0e-4f);
    const Vector3 mouse = Input::mousePosition();
    io.MousePos = ImVec2(mouse.x, h - 1.0f - mouse.y);
    // ImGui reads a button's state once per frame: a press and its release between two frames
    // become a down frame and an up frame, and a press that arrives during an owed up frame
    // waits for the next one.
    for (int b = 0; b < Input::MOUSE_BUTTONS; ++b)
    {
        const auto i = static_cast<std::size_t>(b);
        const bool held = Input::GetMouseButton(b);
        const bool pressed = Input::GetMouseButtonDown(b);
        if (s.releaseNext[i])
        {
            io.MouseDown[b] = false;
            s.releaseNext[i] = false;
            s.pressNext[i] = pressed;
            s.heldAfterPress[i] = held;
        }
        else if (s.pressNext[i])
        {
            io.MouseDown[b] = true;
            s.pressNext[i] = false;
            s.releaseNext[i] = !held && !s.heldAfterPress[i];
        }
        else
        {
            io.MouseDown[b] = held || pressed;
            s.releaseNext[i] = pressed && !held;
        }
    }
    io.MouseWheel = Input::mouseScrollDelta().y;
    io.MouseWheelH = Input::mouseScrollDelta().x;
}
} // namespace

void EnsureGuiFrame()
{
    GuiState& s = State();
    const int frame = Time::frameCount();
    if (s.frameOpen && s.frameNumber == frame)
        return;
    if (s.frameOpen) // a frame that EndPass never closed (a pass outside the runtime)
        GUI::EndPass();
    EnsureContext(s);
    if (s.atlasDirty)
        RebuildAtlas(s);
    FeedInput(s);
    ImGui::NewFrame();
    s.frameOpen = true;
    s.frameNumber = frame;
    s.nextId = 0;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##screen", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
}

ImFont* GuiFont(int pixelSize, float& scale)
{
    GuiState& s = State();
    const int size = std::clamp(pixelSize > 0 ? pixelSize : GUIStyle::DEFAULT_FONT_SIZE, 4, 256);
    if (auto it = s.fonts.find(size); it != s.fonts.end())
    {
        scale = 1.0f;
        return it->second;
    }
    if (s.sizes.insert(size).second)
        s.atlasDirty = true;
    // Until the next rebuild: the nearest size there is, scaled.
    auto nearest = s.fonts.lower_bound(size);
    if (nearest == s.fonts.end())
        nearest = std::prev(nearest);
    scale = static_cast<float>(size) / static_cast<float>(nearest->first);
    return nearest->second;
}

void GuiNeedGlyphs(std::string_view text)
{
    GuiState& s = State();
    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        unsigned int codepoint = 0;
        const int read = ImTextCharFromUtf8(&codepoint, text.data() + i, text.data() + text.size());
        i += static_cast<std::size_t>(std::max(read, 1));
        // ImGui holds 16-bit characters; Latin-1 is always in the atlas.
        if (codepoint > 0xFF && codepoint <= 0xFFFF && s.wideGlyphs.insert(static_cast<ImWchar>(codepoint)).second)
            s.atlasDirty = true;
    }
}

int NextGuiId()
{
    return State().nextId++;
}

std::uint64_t GuiAtlasVersion()
{
    return State().atlasVersion;
}

bool GuiFrameRendered()
{
    return State().renderedFrame == Time::frameCount() && ImGui::GetCurrentContext() && ImGui::GetDrawData();
}
} // namespace hk::engine::detail

namespace hk::engine
{
void GUI::EndPass()
{
    auto& s = detail::State();
    if (!s.frameOpen)
        return;
    // Ends the screen's window, and any that a pass which threw or forgot an EndArea left open.
    ImGui::ErrorCheckEndFrameRecover(nullptr);
    ImGui::Render();
    s.frameOpen = false;
    s.renderedFrame = s.frameNumber;
}

void GUI::Reset()
{
    auto& s = detail::State();
    if (s.frameOpen)
        EndPass();
    s.renderedFrame = -1;
    s.frameNumber = -1;
    s.releaseNext = {};
    s.pressNext = {};
    if (s.context)
    {
        // A fresh context forgets pressed controls and windows; the font choices stay.
        ImGui::DestroyContext(s.context);
        s.context = nullptr;
        s.fonts.clear();
        s.atlasDirty = true;
    }
}
} // namespace hk::engine
