/*
 * Turns a label's marked-up string into one ARGB8888 surface and the offset at which to draw it.
 * The string is first split into runs of equal look; the runs are cut into words, spaces and
 * newlines, which are measured and placed on lines; the lines that fit are then aligned and drawn.
 * Measuring has to finish before drawing, because the surface's size comes from the extent of the
 * lines shown. Pieces point back into the run list, so that list must stay alive and unchanged
 * until the last glyph is drawn. No text, no font or no line that fits gives a null surface.
 */
#include "engine/render/detail/TextLayout.h"

#include "engine/render/detail/Fonts.h"
#include "engine/render/detail/RenderDevice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace hk::engine::detail
{
namespace
{
struct Run
{
    std::string text;
    int style = TTF_STYLE_NORMAL;
    std::optional<Color> color;
    float size = 14.0f;
};

// Bold and italic are nesting counts, colour and size are stacks, so a closing tag brings back the
// look around it: with blue nested inside red, the text after the first /color is red again. A
// closing tag with nothing to close stays in the text.
std::vector<Run> ParseRuns(const std::string& text, const TextStyle& base)
{
    std::vector<Run> runs;
    int bold = 0;
    int italic = 0;
    std::vector<Color> colors;
    std::vector<float> sizes;
    auto current = [&]
    {
        Run r;
        r.style = (bold ? TTF_STYLE_BOLD : 0) | (italic ? TTF_STYLE_ITALIC : 0);
        if (!colors.empty())
            r.color = colors.back();
        r.size = sizes.empty() ? base.pixelSize : sizes.back();
        return r;
    };
    // Text that looks like the last run joins it, so a tag kept as text does not split a word into
    // pieces that are measured and wrapped separately.
    auto append = [&](std::string_view piece)
    {
        Run r = current();
        if (runs.empty() || runs.back().style != r.style || runs.back().size != r.size ||
            runs.back().color.has_value() != r.color.has_value() || (r.color && *runs.back().color != *r.color))
            runs.push_back(std::move(r));
        runs.back().text.append(piece);
    };
    std::size_t i = 0;
    while (i < text.size())
    {
        const std::size_t open = base.richText ? text.find('<', i) : std::string::npos;
        if (open == std::string::npos)
        {
            append(std::string_view(text).substr(i));
            break;
        }
        append(std::string_view(text).substr(i, open - i));
        // The first closing bracket ends the tag even if another opening bracket comes before it,
        // so a stray opening bracket takes the next tag with it and both are shown as text.
        const std::size_t close = text.find('>', open);
        if (close == std::string::npos)
        {
            append(std::string_view(text).substr(open));
            break;
        }
        const std::string tag = text.substr(open + 1, close - open - 1);
        bool known = true;
        Color color;
        if (tag == "b")
            ++bold;
        else if (tag == "/b" && bold)
            --bold;
        else if (tag == "i")
            ++italic;
        else if (tag == "/i" && italic)
            --italic;
        else if (tag.starts_with("color=") && ParseMarkupColor(tag.substr(6), color))
            colors.push_back(color);
        else if (tag == "/color" && !colors.empty())
            colors.pop_back();
        else if (tag.starts_with("size="))
        {
            char* end = nullptr;
            const float size = std::strtof(tag.c_str() + 5, &end);
            // The whole value must be a number: "20px" is refused, and so are NaN, which fails
            // both comparisons, and an empty value, which reads as 0. At scale 1.5 a size of 20
            // becomes 30 pixels.
            known = end && *end == '\0' && size >= 1.0f && size <= 500.0f;
            if (known)
                sizes.push_back(size * base.scale);
        }
        else if (tag == "/size" && !sizes.empty())
            sizes.pop_back();
        else
            known = false;
        if (!known)
            append(std::string_view(text).substr(open, close - open + 1));
        i = close + 1;
    }
    return runs;
}

// `x` counts from the start of the piece's own line; the line's alignment is added only when
// drawing.
struct Piece
{
    const Run* run;
    std::string text;
    TTF_Font* font;
    int x = 0;
    int width = 0;
    bool space = false;
};

struct Line
{
    std::vector<Piece> pieces;
    int width = 0; // without trailing spaces
    int height = 0;
    int ascent = 0;
};

// Sizes are kept to what a screen can show: a size from a file or a script cannot make the
// font library rasterise glyphs of any size.
constexpr int MAX_PIXEL_SIZE = 1024;

int PixelSize(float size)
{
    // A size that is NaN or infinite becomes 1, because clamping would let NaN through to the
    // rounding.
    const float kept = std::isfinite(size) ? std::clamp(size, 1.0f, static_cast<float>(MAX_PIXEL_SIZE)) : 1.0f;
    return static_cast<int>(std::lround(kept));
}

int Measure(TTF_Font* font, const std::string& text)
{
    int w = 0;
    int h = 0;
    TTF_SizeUTF8(font, text.c_str(), &w, &h);
    return w;
}

// Words, runs of spaces and line breaks, in order.
template <class F> void ForEachToken(const std::string& text, F&& f)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        if (text[i] == '\n')
        {
            f(std::string_view("\n"));
            ++i;
            continue;
        }
        const bool space = text[i] == ' ';
        std::size_t j = i;
        // The character at `i` matches its own kind, so the token is at least one character long
        // and the outer loop moves on. "ab  c" gives "ab", two spaces as one token, then "c"; a
        // tab counts as part of a word.
        while (j < text.size() && text[j] != '\n' && (text[j] == ' ') == space)
            ++j;
        f(std::string_view(text).substr(i, j - i));
        i = j;
    }
}
} // namespace

bool ParseMarkupColor(const std::string& value, Color& out)
{
    static const std::pair<const char*, Color> NAMES[] = {
        {"white", {1, 1, 1, 1}},       {"black", {0, 0, 0, 1}},         {"red", {1, 0, 0, 1}},
        {"green", {0, 0.5f, 0, 1}},    {"blue", {0, 0, 1, 1}},          {"yellow", {1, 1, 0, 1}},
        {"orange", {1, 0.647f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
    };
    for (const auto& [name, color] : NAMES)
        if (value == name)
            return out = color, true;
    if (value.size() != 7 && value.size() != 9)
        return false;
    // Checking the digits first means std::stoi below cannot throw. `out` is left untouched when
    // the value is refused.
    if (value[0] != '#' || !std::all_of(value.begin() + 1, value.end(),
                                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    // `at` is the position of a digit pair after the '#': in "#80ff00" position 1 reads 80, which
    // is 128 / 255, about 0.5. Without a fourth pair alpha is 1.
    auto channel = [&](std::size_t at)
    { return static_cast<float>(std::stoi(value.substr(at, 2), nullptr, 16)) / 255.0f; };
    out = {channel(1), channel(3), channel(5), value.size() == 9 ? channel(7) : 1.0f};
    return true;
}

TextPicture LayOutText(const std::string& text, const TextStyle& style, float width, float height)
{
    TextPicture picture;
    const std::vector<Run> runs = ParseRuns(text, style);
    std::string plain;
    for (const Run& r : runs)
        plain += r.text;
    Fonts& fonts = Fonts::Get();
    // The font is chosen from the text without its markup, and one file serves all runs; they
    // differ only in size and style.
    const std::string file = fonts.Choose(style.font, plain);
    if (file.empty() || plain.empty())
        return picture;
    auto fontFor = [&](const Run& r) { return fonts.Open(file, PixelSize(r.size), r.style); };
    TTF_Font* baseFont = fonts.Open(file, PixelSize(style.pixelSize), 0);
    if (!baseFont)
        return picture;

    // Starts with one line so that lines.back() is valid before the first token.
    std::vector<Line> lines(1);
    auto finishLine = [&] { lines.emplace_back(); };
    const int maxWidth = static_cast<int>(std::floor(width + 0.5f));
    for (const Run& run : runs)
    {
        TTF_Font* font = fontFor(run);
        if (!font)
            continue;
        ForEachToken(run.text,
                     [&](std::string_view token)
                     {
                         if (token == "\n")
                             return finishLine();
                         Piece piece{&run, std::string(token), font};
                         piece.space = token.front() == ' ';
                         piece.width = Measure(font, piece.text);
                         Line* line = &lines.back();
                         const int end = line->pieces.empty() ? 0 : line->pieces.back().x + line->pieces.back().width;
                         // With room for 100, a word of 60, a space of 5 and a word of 50 would
                         // end at 115, so the second word starts a new line. A word wider than the
                         // rectangle is not broken: on an empty line it is placed and sticks out.
                         if (style.wrap && !piece.space && !line->pieces.empty() && end + piece.width > maxWidth)
                         {
                             finishLine();
                             // Adding a line may move the vector's storage, so the old pointer
                             // cannot be used any more.
                             line = &lines.back();
                         }
                         if (piece.space && line->pieces.empty() && lines.size() > 1 && style.wrap)
                             return; // a wrapped line starts with its word
                         piece.x = line->pieces.empty() ? 0 : line->pieces.back().x + line->pieces.back().width;
                         line->height = std::max(line->height, TTF_FontLineSkip(font));
                         line->ascent = std::max(line->ascent, TTF_FontAscent(font));
                         // Only words widen the line, so a trailing space does not shift centred
                         // or right-aligned text.
                         if (!piece.space)
                             line->width = piece.x + piece.width;
                         line->pieces.push_back(std::move(piece));
                     });
    }
    int total = 0;
    std::size_t shown = 0;
    for (Line& line : lines)
    {
        // A blank line has no pieces to give it a height, so it takes the base font's.
        if (line.height == 0)
        {
            line.height = TTF_FontLineSkip(baseFont);
            line.ascent = TTF_FontAscent(baseFont);
        }
        line.height = std::max(1, static_cast<int>(std::lround(static_cast<float>(line.height) * style.lineSpacing)));
        // The first line that does not fit ends the text, even if a smaller one follows. With a
        // height of 40 and lines of 18, two are shown, as a third would reach 54. The half pixel
        // forgives rounding.
        if (style.truncate && static_cast<float>(total + line.height) > height + 0.5f)
            break;
        total += line.height;
        ++shown;
    }
    if (shown == 0)
        return picture;

    // Alignment 5, for example, is column 2 and row 1: right, middle.
    const int column = style.alignment % 3; // 0 left, 1 centre, 2 right
    const int row = style.alignment / 3;    // 0 upper, 1 middle, 2 lower
    std::vector<int> lineX(shown);
    int left = 0;
    int right = 0;
    for (std::size_t i = 0; i < shown; ++i)
    {
        // Negative when the line is wider than the rectangle. A centred line of 130 in a width of
        // 100 starts at -15, so the picture is 130 wide and its offset is -15.
        const float free = width - static_cast<float>(lines[i].width);
        lineX[i] = static_cast<int>(std::floor(column == 0 ? 0.0f : column == 1 ? free / 2.0f : free));
        left = std::min(left, lineX[i]);
        right = std::max(right, lineX[i] + lines[i].width);
    }
    const int pictureWidth = std::max(1, right - left);
    const float freeHeight = height - static_cast<float>(total);
    picture.offsetX = left;
    picture.offsetY = static_cast<int>(std::floor(row == 0 ? 0.0f : row == 1 ? freeHeight / 2.0f : freeHeight));
    picture.surface = SDL_CreateRGBSurfaceWithFormat(0, pictureWidth, total, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!picture.surface)
        return picture;
    SDL_FillRect(picture.surface, nullptr, 0);
    int top = 0;
    for (std::size_t i = 0; i < shown; ++i)
    {
        for (const Piece& piece : lines[i].pieces)
        {
            if (piece.space)
                continue;
            // White leaves the label's colour unchanged when it is multiplied in at drawing time.
            const Color c = piece.run->color.value_or(Color::white());
            const SDL_Color color{ChannelByte(c.r), ChannelByte(c.g), ChannelByte(c.b), ChannelByte(c.a)};
            SDL_Surface* glyphs = TTF_RenderUTF8_Blended(piece.font, piece.text.c_str(), color);
            if (!glyphs)
                continue;
            // Pieces do not overlap: copying keeps their own alpha.
            SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_NONE);
            // Lowers a smaller font by the difference in ascent so that sizes mixed on one line
            // share a baseline: with a line ascent of 24, a font of ascent 10 starts 14 pixels
            // down.
            SDL_Rect at{lineX[i] - left + piece.x, top + lines[i].ascent - TTF_FontAscent(piece.font), glyphs->w,
                        glyphs->h};
            SDL_BlitSurface(glyphs, nullptr, picture.surface, &at);
            SDL_FreeSurface(glyphs);
        }
        top += lines[i].height;
    }
    return picture;
}
} // namespace hk::engine::detail
