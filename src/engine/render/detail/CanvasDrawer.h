#pragma once
// Draws a canvas's graphics in hierarchy order, clipped by the rectangle masks above them,
// with the pixel shaders their materials name. A label's laid-out text and a shaded graphic's
// pixels are kept per graphic and made again only when what they depend on changes, so an
// unchanged label is one texture copy per frame.

#include "engine/render/detail/ImageShapes.h"

#include <SDL.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace hk::engine
{
class Canvas;
class Graphic;
class Image;
class RawImage;
class Transform;
class Texture2D;
struct Color;
struct Rect;
} // namespace hk::engine

namespace hk::engine::detail
{
struct TextStyle;
struct Turn;

// The picture drawn into: its size in pixels and the scale from screen pixels to its pixels.
struct PictureView
{
    int width = 0;
    int height = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

class CanvasDrawer
{
public:
    static CanvasDrawer& Get();
    ~CanvasDrawer();

    void DrawCanvas(Canvas& canvas, const PictureView& view);
    // Frees what graphics that were not drawn for a while kept.
    void EndFrame();

private:
    struct Cached
    {
        std::string key;
        SDL_Texture* texture = nullptr;
        SDL_Rect place{};
        unsigned long long generation = 0;
        unsigned long long lastUse = 0;
    };
    struct CanvasPlace
    {
        float originX = 0.0f;
        float originY = 0.0f;
        float unitsPerPixel = 1.0f;
    };

    void DrawTree(Transform& t, const PictureView& view, const CanvasPlace& place);
    void DrawGraphic(Graphic& g, const PictureView& view, const CanvasPlace& place);
    void DrawImage(Image& image, const SDL_FRect& rect, const PictureView& view, const CanvasPlace& place,
                   const Turn& turn);
    // A sliced, tiled or radially filled image without a pixel shader; false when it draws as a
    // simple one.
    bool DrawShaped(Image& image, const SDL_FRect& rect, const PictureView& view, const Turn& turn);
    // `turn` turns the drawing about the graphic's centre.
    void DrawTextured(Graphic& g, const Texture2D* texture, SDL_Rect source, SDL_FRect dest, const PictureView& view,
                      const CanvasPlace& place, const Turn& turn);
    void DrawLabel(Graphic& g, const std::string& text, const SDL_FRect& rect, const TextStyle& style,
                   const Turn& turn);
    Cached& Entry(std::unordered_map<int, Cached>& cache, const Graphic& g);
    void Forget(Cached& entry);

    std::vector<SDL_Rect> m_clips;
    std::unordered_map<int, Cached> m_labels;
    std::unordered_map<int, Cached> m_shaded;
    std::vector<ImagePiece> m_pieces;
    std::vector<SDL_Vertex> m_fan;
    std::vector<int> m_fanIndices;
    unsigned long long m_frame = 0;
};

// A graphic's bounds in the picture's pixels (top-left origin).
SDL_FRect PictureRect(const Transform& t, const PictureView& view);

// A graphic's own rectangle in the picture's pixels, before its turn about the rectangle's
// centre (a turn about the view axis; other turns and mirroring are not drawn).
struct PicturePlace
{
    SDL_FRect rect{};
    double degrees = 0.0;
};
PicturePlace PlaceOf(const Transform& t, const PictureView& view);
} // namespace hk::engine::detail
