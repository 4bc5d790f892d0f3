#pragma once
// Sets a label's text into a picture: markup read into runs (<b>, <i>, <color=#rrggbb[aa]> or
// a colour name, <size=N>; a tag that is none of these stays text), words wrapped at the
// rectangle's width, lines dropped below its height unless they may overflow, each line placed
// by the alignment. Plain text is set in white so that the label's colour can tint the picture
// as it is drawn; colours from markup are set as they are and tinted too.

#include "engine/ui/Color.h"

#include <SDL.h>
#include <string>

namespace hk::engine::detail
{
struct TextStyle
{
    std::string font; // requested file; empty: the default
    float pixelSize = 14.0f;
    // Pixels per font unit: the canvas's and the picture's scale (markup sizes use it).
    float scale = 1.0f;
    int alignment = 0;
    bool richText = true;
    bool wrap = true;
    bool truncate = true;
    float lineSpacing = 1.0f;
};

struct TextPicture
{
    SDL_Surface* surface = nullptr; // ARGB8888; null when nothing shows
    // Where its top-left corner lies relative to the rectangle's top-left corner, in pixels.
    int offsetX = 0;
    int offsetY = 0;
};

// The caller owns the surface. `width` and `height` are the rectangle's, in pixels.
TextPicture LayOutText(const std::string& text, const TextStyle& style, float width, float height);

// The colour a markup value names (#rgb forms or a few names), or false.
bool ParseMarkupColor(const std::string& value, Color& out);
} // namespace hk::engine::detail
