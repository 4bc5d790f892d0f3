#pragma once
// The fonts text is set in, opened once per file, pixel size and style. The default font is
// DejaVu Sans; a text with a character that it lacks is set wholly in WenQuanYi Micro Hei,
// which covers Chinese and Latin alike. A font file that cannot be opened falls back to the
// default with one warning per file.

#include <SDL_ttf.h>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace hk::engine::detail
{
class Fonts
{
public:
    static constexpr const char* DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

    static Fonts& Get();
    ~Fonts();

    // The font file for `text` asked in `requested` (empty: the default); empty when no font
    // at all can be opened (logged once).
    std::string Choose(const std::string& requested, std::string_view text);
    // The opened font; null when the file cannot be opened.
    TTF_Font* Open(const std::string& file, int pixelSize, int style);
    // Closes every font (before the library itself goes).
    void CloseAll();

private:
    bool Usable(const std::string& file);
    bool Covers(const std::string& file, std::string_view text);

    bool m_ready = false;
    std::map<std::tuple<std::string, int, int>, TTF_Font*> m_fonts;
    std::map<std::string, bool> m_usable;
    std::set<std::string> m_warned;
};

// The code points of UTF-8 text; a broken sequence counts as U+FFFD.
template <class F> void ForEachCodePoint(std::string_view text, F&& f)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto b = static_cast<unsigned char>(text[i]);
        const int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size())
        {
            f(0xFFFDu);
            ++i;
            continue;
        }
        std::uint32_t cp = length == 1 ? b : b & (0x7Fu >> length);
        for (int k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        f(cp);
        i += static_cast<std::size_t>(length);
    }
}
} // namespace hk::engine::detail
