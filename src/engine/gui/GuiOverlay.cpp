#include "engine/gui/GuiOverlay.h"

#include "engine/core/Log.h"
#include "engine/gui/detail/GuiContext.h"

#include <SDL.h>
#include <cstddef>
#include <imgui.h>
#include <string>

namespace hk::engine
{
namespace
{
// The font atlas as a texture of one renderer.
struct AtlasTexture
{
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::uint64_t version = 0;
};

AtlasTexture& Atlas()
{
    static AtlasTexture atlas;
    return atlas;
}

SDL_Texture* AtlasFor(SDL_Renderer* renderer)
{
    AtlasTexture& a = Atlas();
    const std::uint64_t version = detail::GuiAtlasVersion();
    if (a.texture && a.renderer == renderer && a.version == version)
        return a.texture;
    // A texture of a renderer that is gone cannot be destroyed safely; only one of a live
    // renderer, the same one, is.
    if (a.texture && a.renderer == renderer)
        SDL_DestroyTexture(a.texture);
    a = {renderer, nullptr, version};
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // RGBA bytes in memory are SDL's ABGR8888 on a little-endian machine, RGBA8888 on a big one.
    a.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
    if (!a.texture || SDL_UpdateTexture(a.texture, nullptr, pixels, width * 4) != 0)
    {
        Debug::LogError(std::string("GUI: cannot make the font texture: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(a.texture, SDL_BLENDMODE_BLEND);
    return a.texture;
}
bool Untextured(const ImDrawVert* vertices, const ImDrawIdx* indices, unsigned count, ImVec2 white)
{
    for (unsigned i = 0; i < count; ++i)
    {
        const ImVec2 uv = vertices[indices[i]].uv;
        if (uv.x != white.x || uv.y != white.y)
            return false;
    }
    return true;
}
} // namespace

void GuiOverlay::ReleaseTextures()
{
    AtlasTexture& a = Atlas();
    if (a.texture)
        SDL_DestroyTexture(a.texture);
    a = {};
}

bool GuiOverlay::Draw(SDL_Renderer* renderer)
{
    if (!renderer || !detail::GuiFrameRendered())
        return false;
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data->Valid || data->CmdListsCount == 0)
        return false;
    SDL_Texture* font = AtlasFor(renderer);
    if (!font)
        return false;

    // The caller's clipping comes back afterwards.
    SDL_Rect oldClip;
    const SDL_bool hadClip = SDL_RenderIsClipEnabled(renderer);
    SDL_RenderGetClipRect(renderer, &oldClip);

    const ImVec2 origin = data->DisplayPos;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (int n = 0; n < data->CmdListsCount; ++n)
    {
        const ImDrawList* list = data->CmdLists[n];
        const ImDrawVert* vertices = list->VtxBuffer.Data;
        const ImDrawIdx* indices = list->IdxBuffer.Data;
        for (const ImDrawCmd& cmd : list->CmdBuffer)
        {
            if (cmd.UserCallback || cmd.ElemCount == 0)
                continue;
            const ImVec4 c = cmd.ClipRect;
            const SDL_Rect clip{static_cast<int>(c.x - origin.x), static_cast<int>(c.y - origin.y),
                                static_cast<int>(c.z - c.x), static_cast<int>(c.w - c.y)};
            if (clip.w <= 0 || clip.h <= 0)
                continue;
            SDL_RenderSetClipRect(renderer, &clip);
            const ImDrawVert* first = vertices + cmd.VtxOffset;
            const ImDrawIdx* index = indices + cmd.IdxOffset;
            // Plain fills (boxes, button faces) sample only the atlas's white texel: drawn
            // untextured, the software renderer fills them several times faster.
            SDL_Texture* texture = Untextured(first, index, cmd.ElemCount, white) ? nullptr : font;
            // ImGui's packed colour has red in its lowest byte: SDL_Color's byte order.
            SDL_RenderGeometryRaw(renderer, texture, &first->pos.x, sizeof(ImDrawVert),
                                  reinterpret_cast<const SDL_Color*>(&first->col), sizeof(ImDrawVert), &first->uv.x,
                                  sizeof(ImDrawVert), list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset), index,
                                  static_cast<int>(cmd.ElemCount), sizeof(ImDrawIdx));
        }
    }
    SDL_RenderSetClipRect(renderer, hadClip ? &oldClip : nullptr);
    return true;
}
} // namespace hk::engine
