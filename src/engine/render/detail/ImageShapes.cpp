/*
 * Turns a sprite and a rectangle into pairs of source and destination parts, or a partial radial
 * fill into a triangle fan. The sliced and tiled forms share Slice, which cuts texture and
 * rectangle at the borders, and AddPieces, which pairs the cuts; tiling then repeats the middle
 * cell. The fan is worked out in a unit square with y up, where SweepOf gives the angles and Exit
 * the edge points, and is mapped to pixels last. Output vectors are cleared first, so a caller can
 * reuse them.
 */
#include "engine/render/detail/ImageShapes.h"

#include "engine/assets/Sprite.h"
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

namespace hk::engine::detail
{
namespace
{
// The three columns and rows of a sliced sprite: texture pixels (top-left origin, so the top
// border comes first) and picture pixels.
struct Slices
{
    int sx[4]{};
    int sy[4]{};
    float dx[4]{};
    float dy[4]{};
};

// Gives four cut positions per axis; cell i lies between cuts i and i + 1. A sprite 30 wide at x 0
// with side borders of 10, at scale 2 over a rectangle from 0 to 100, gives sx 0, 10, 20, 30 and
// dx 0, 20, 80, 100.
Slices Slice(const Sprite& sprite, const SDL_FRect& dest, SpriteScale scale)
{
    const Rect& r = sprite.textureRect();
    const Vector4& b = sprite.border();
    const int x = static_cast<int>(r.x);
    const int y = static_cast<int>(r.y);
    const int w = static_cast<int>(r.width);
    const int h = static_cast<int>(r.height);
    const int left = static_cast<int>(std::lround(b.x));
    // The right border gets at most what the left one leaves, so the middle column's texture width
    // cannot go below zero. The rows follow the same rule.
    const int right = std::min(static_cast<int>(std::lround(b.z)), w - left);
    const int top = static_cast<int>(std::lround(b.w));
    const int bottom = std::min(static_cast<int>(std::lround(b.y)), h - top);
    float l = static_cast<float>(left) * scale.x;
    float rr = static_cast<float>(right) * scale.x;
    float t = static_cast<float>(top) * scale.y;
    float bb = static_cast<float>(bottom) * scale.y;
    // Borders wider than the rectangle shrink together, keeping their proportion.
    if (l + rr > dest.w)
    {
        // Borders of 20 and 20 in a width of 30 give f = 0.75, so 15 each and no middle. Only the
        // destination shrinks: the whole border is still sampled, squeezed rather than cropped.
        const float f = dest.w / (l + rr);
        l *= f;
        rr *= f;
    }
    if (t + bb > dest.h)
    {
        const float f = dest.h / (t + bb);
        t *= f;
        bb *= f;
    }
    return {{x, x + left, x + w - right, x + w},
            {y, y + top, y + h - bottom, y + h},
            {dest.x, dest.x + l, dest.x + dest.w - rr, dest.x + dest.w},
            {dest.y, dest.y + t, dest.y + dest.h - bb, dest.y + dest.h}};
}

void AddPieces(const Slices& s, bool centre, std::vector<ImagePiece>& pieces)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            if (row == 1 && col == 1 && !centre)
                continue;
            const SDL_Rect source{s.sx[col], s.sy[row], s.sx[col + 1] - s.sx[col], s.sy[row + 1] - s.sy[row]};
            const SDL_FRect dest{s.dx[col], s.dy[row], s.dx[col + 1] - s.dx[col], s.dy[row + 1] - s.dy[row]};
            // A zero border or a squeezed-out middle gives an empty cell, which is dropped here so
            // that later drawing gets no empty rectangle.
            if (source.w > 0 && source.h > 0 && dest.w > 0.0f && dest.h > 0.0f)
                pieces.push_back({source, dest});
        }
}

// Where the ray from `c` at `angle` leaves the unit square.
void Exit(double cx, double cy, double angle, double& u, double& v)
{
    // A direction this close to an axis counts as parallel to it. From the corner (1, 1) at angle
    // PI the sine comes out as a tiny positive number, and dividing the zero distance to the top
    // by it would end the ray at its start instead of at (0, 1).
    constexpr double EPS = 1e-9;
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    double t = 2.0; // longer than any ray inside the square
    if (dx > EPS)
        t = std::min(t, (1.0 - cx) / dx);
    else if (dx < -EPS)
        t = std::min(t, -cx / dx);
    if (dy > EPS)
        t = std::min(t, (1.0 - cy) / dy);
    else if (dy < -EPS)
        t = std::min(t, -cy / dy);
    // The nearer wall ends the ray; the clamp removes rounding that would put the point just
    // outside.
    u = std::clamp(cx + t * dx, 0.0, 1.0);
    v = std::clamp(cy + t * dy, 0.0, 1.0);
}

struct Sweep
{
    double cx, cy; // centre, in the unit square (y up)
    double from;   // the interior's first angle, counter-clockwise
    double range;
};

Sweep SweepOf(int method, int origin)
{
    constexpr double PI = M_PI;
    // The origin indexes the tables below, so values outside 0 to 3 are brought to the nearest
    // entry.
    const int o = std::clamp(origin, 0, 3);
    if (method == Image::RADIAL90)
    {
        // Each quarter turn covers the whole square as seen from its corner: origin 1 is the
        // upper-left corner, sweeping from straight down to straight right.
        constexpr Sweep corners[4] = {
            {0, 0, 0, PI / 2}, {0, 1, -PI / 2, PI / 2}, {1, 1, PI, PI / 2}, {1, 0, PI / 2, PI / 2}};
        return corners[o];
    }
    if (method == Image::RADIAL180)
    {
        constexpr Sweep edges[4] = {{0.5, 0, 0, PI}, {0, 0.5, -PI / 2, PI}, {0.5, 1, PI, PI}, {1, 0.5, PI / 2, PI}};
        return edges[o];
    }
    // Any other method gets the full turn about the middle, starting at the bottom, right, top or
    // left for origins 0 to 3.
    constexpr double starts[4] = {3 * PI / 2, 0, PI / 2, PI};
    return {0.5, 0.5, starts[o], 2 * PI};
}
} // namespace

void SlicedPieces(const Sprite& sprite, const SDL_FRect& dest, SpriteScale scale, bool fillCenter,
                  std::vector<ImagePiece>& pieces)
{
    pieces.clear();
    AddPieces(Slice(sprite, dest, scale), fillCenter, pieces);
}

bool TiledPieces(const Sprite& sprite, const SDL_FRect& dest, SpriteScale scale, bool fillCenter,
                 const SDL_FRect& visible, std::vector<ImagePiece>& pieces)
{
    pieces.clear();
    const Slices s = Slice(sprite, dest, scale);
    const int innerW = s.sx[2] - s.sx[1];
    const int innerH = s.sy[2] - s.sy[1];
    const float tileW = static_cast<float>(innerW) * scale.x;
    const float tileH = static_cast<float>(innerH) * scale.y;
    // Written so that a NaN size or place ends the loops below rather than running them forever.
    if (innerW > 0 && innerH > 0 && !(tileW >= 1.0f && tileH >= 1.0f))
        return false;
    AddPieces(s, false, pieces);
    if (!fillCenter || innerW <= 0 || innerH <= 0)
        return true;
    // Tiles start at the inside's lower-left corner; only those meeting `visible` are made, so
    // a large rectangle of small tiles costs what shows of it.
    const float left = s.dx[1];
    const float right = std::min(s.dx[2], visible.x + visible.w);
    const float top = std::max(s.dy[1], visible.y);
    const float bottom = s.dy[2];
    // Counts whole tiles before the visible part: 250 pixels at a tile size of 100 skip 2, and the
    // third tile covers the spot. Negative or NaN distances give 0, and the cap keeps the
    // conversion to long in range.
    const auto skipped = [](float distance, float size)
    {
        const float n = std::floor(distance / size);
        return n > 0.0f ? static_cast<long>(std::min(n, 1e9f)) : 0L;
    };
    const long firstColumn = skipped(visible.x - left, tileW);
    const long firstRow = skipped(bottom - (visible.y + visible.h), tileH);
    for (long row = firstRow;; ++row)
    {
        const float y1 = bottom - static_cast<float>(row) * tileH;
        if (!(y1 > top))
            break;
        // With tiles 100 high at scale 2 and 50 pixels left below the top border, the row is 50
        // high and takes 25 of the 50 texture rows. At least one is kept, so a thin sliver still
        // has a source.
        const float y0 = std::max(s.dy[1], y1 - tileH);
        // A cut row keeps the tile's lower part.
        const int sh =
            y1 - y0 >= tileH ? innerH : std::clamp(static_cast<int>(std::lround((y1 - y0) / scale.y)), 1, innerH);
        for (long col = firstColumn;; ++col)
        {
            const float x0 = left + static_cast<float>(col) * tileW;
            if (!(x0 < right))
                break;
            const float x1 = std::min(s.dx[2], x0 + tileW);
            // A cut column keeps the tile's left part.
            const int sw =
                x1 - x0 >= tileW ? innerW : std::clamp(static_cast<int>(std::lround((x1 - x0) / scale.x)), 1, innerW);
            pieces.push_back({{s.sx[1], s.sy[1] + innerH - sh, sw, sh}, {x0, y0, x1 - x0, y1 - y0}});
        }
    }
    return true;
}

bool RadialFan(const Image& image, const SDL_FRect& dest, const SDL_Rect& source, int textureWidth, int textureHeight,
               SDL_Color colour, const Turn& turn, std::vector<SDL_Vertex>& vertices, std::vector<int>& indices)
{
    vertices.clear();
    indices.clear();
    const double amount = std::clamp(static_cast<double>(image.fillAmount), 0.0, 1.0);
    if (!(amount > 0.0))
        return false;
    const Sweep sweep = SweepOf(image.fillMethod, image.fillOrigin);
    const double span = sweep.range * amount;
    // Clockwise on the screen is clockwise in the square too (both have y up here).
    const double from = image.fillClockwise ? sweep.from + sweep.range - span : sweep.from;

    const double radians = turn.degrees * M_PI / 180.0;
    const double cosT = std::cos(radians);
    const double sinT = std::sin(radians);
    // Maps a point of the square to a vertex, flipping v because pixels run downwards. Texture
    // coordinates come from the unturned point, so the picture turns with the shape; a positive
    // angle is clockwise on the screen.
    auto add = [&](double u, double v)
    {
        double px = dest.x + u * dest.w;
        double py = dest.y + (1.0 - v) * dest.h;
        if (turn.degrees != 0.0)
        {
            const double ox = px - turn.centre.x;
            const double oy = py - turn.centre.y;
            px = turn.centre.x + ox * cosT - oy * sinT;
            py = turn.centre.y + ox * sinT + oy * cosT;
        }
        SDL_FPoint uv{0.0f, 0.0f};
        if (textureWidth > 0 && textureHeight > 0)
            uv = {static_cast<float>((source.x + u * source.w) / textureWidth),
                  static_cast<float>((source.y + (1.0 - v) * source.h) / textureHeight)};
        vertices.push_back({{static_cast<float>(px), static_cast<float>(py)}, colour, uv});
    };

    add(sweep.cx, sweep.cy);
    double u = 0.0, v = 0.0;
    Exit(sweep.cx, sweep.cy, from, u, v);
    add(u, v);
    // The square's corners inside the sweep, in sweep order.
    struct Corner
    {
        double along, u, v;
    };
    Corner inside[4];
    int count = 0;
    // Kept in sweep order as they come (at most four).
    auto keep = [&](Corner c)
    {
        int i = count++;
        for (; i > 0 && inside[i - 1].along > c.along; --i)
            inside[i] = inside[i - 1];
        inside[i] = c;
    };
    for (const auto& [cu, cv] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}})
    {
        // A corner that is itself the fan's centre has no angle. Exact comparison works because
        // these coordinates are literals in both places.
        if (cu == sweep.cx && cv == sweep.cy)
            continue;
        // The remainder lies within half a turn either way; negative values gain a full turn, so
        // `a` tells how far past the start the corner is.
        const double along = std::remainder(std::atan2(cv - sweep.cy, cu - sweep.cx) - from, 2 * M_PI);
        const double a = along < 0.0 ? along + 2 * M_PI : along;
        // Corners on either end of the sweep are left out, since Exit already gives those points
        // and a repeat would add a triangle without area.
        if (a > 1e-9 && a < span - 1e-9)
            keep({a, cu, cv});
    }
    for (int i = 0; i < count; ++i)
        add(inside[i].u, inside[i].v);
    Exit(sweep.cx, sweep.cy, from + span, u, v);
    add(u, v);
    // Neighbouring rim points join the centre, vertex 0. The lower-left quarter above has the rim
    // (0, 0.5), (0, 0), (0.5, 0), hence triangles 0 1 2 and 0 2 3; a full turn has five.
    for (int i = 1; i + 1 < static_cast<int>(vertices.size()); ++i)
        indices.insert(indices.end(), {0, i, i + 1});
    return !indices.empty();
}
} // namespace hk::engine::detail
