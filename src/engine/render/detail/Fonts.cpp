/*
 * Picks a font file able to show a given text and hands out opened fonts from a cache. Choose asks
 * Usable and Covers, which both go through Open at size 12, so probing a file leaves a font in the
 * cache as well. Failures are remembered too, so a bad file is tried once per size and style until
 * CloseAll.
 */
#include "engine/render/detail/Fonts.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"

#include <filesystem>

namespace hk::engine::detail
{
Fonts& Fonts::Get()
{
    static Fonts fonts;
    return fonts;
}

Fonts::~Fonts()
{
    CloseAll();
}

// Every pointer that Open returned dies here. Files may be tried afresh afterwards, but m_warned
// stays, so an old warning is not repeated.
void Fonts::CloseAll()
{
    for (auto& [key, font] : m_fonts)
        if (font)
            TTF_CloseFont(font);
    m_fonts.clear();
    m_usable.clear();
}

TTF_Font* Fonts::Open(const std::string& file, int pixelSize, int style)
{
    if (!m_ready)
    {
        if (TTF_Init() != 0)
        {
            Debug::LogError(std::string("cannot start the font library: ") + TTF_GetError());
            return nullptr;
        }
        m_ready = true;
    }
    // Only a new key gets the null entry; a null found later records an earlier failure and is
    // returned without another try.
    auto [it, fresh] = m_fonts.try_emplace({file, pixelSize, style}, nullptr);
    if (fresh)
    {
        it->second = TTF_OpenFont(file.c_str(), pixelSize);
        if (it->second)
            TTF_SetFontStyle(it->second, style);
    }
    return it->second;
}

bool Fonts::Usable(const std::string& file)
{
    auto [it, fresh] = m_usable.try_emplace(file, false);
    if (fresh)
        it->second = Open(file, 12, TTF_STYLE_NORMAL) != nullptr;
    return it->second;
}

bool Fonts::Covers(const std::string& file, std::string_view text)
{
    TTF_Font* font = Open(file, 12, TTF_STYLE_NORMAL);
    bool all = font != nullptr;
    // A null font makes `all` false beforehand, so the glyph query never sees it. Control
    // characters such as a newline do not count as lacking.
    ForEachCodePoint(text,
                     [&](std::uint32_t cp)
                     {
                         if (all && cp >= 0x20 && !TTF_GlyphIsProvided32(font, cp))
                             all = false;
                     });
    return all;
}

std::string Fonts::Choose(const std::string& requested, std::string_view text)
{
    if (!requested.empty())
    {
        std::filesystem::path path(requested);
        if (path.is_relative())
            path = std::filesystem::path(Application::dataPath()) / path;
        const std::string file = path.string();
        if (Usable(file))
            return file;
        if (m_warned.insert(file).second)
            Debug::LogWarning("cannot open the font '" + file + "': using the default font");
    }
    const bool haveDefault = Usable(DEFAULT_FONT);
    const bool haveCjk = Usable(CJK_FONT);
    // When only the default font opens, it is taken even for text it does not cover.
    if (haveDefault && (!haveCjk || Covers(DEFAULT_FONT, text)))
        return DEFAULT_FONT;
    if (haveCjk)
        return CJK_FONT;
    if (m_warned.insert("").second)
        Debug::LogError(std::string("no font to draw text with: neither ") + DEFAULT_FONT + " nor " + CJK_FONT +
                        " opens");
    return {};
}
} // namespace hk::engine::detail
