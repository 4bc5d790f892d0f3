#pragma once
// What a sliced, tiled or radially filled image is made of, in the picture's pixels: the parts
// of its sprite copied to parts of its rectangle, or the triangle fan of a radial fill. Pure
// geometry: the canvas drawer draws what these give.

#include "engine/render/detail/RenderDevice.h"

#include <SDL.h>
#include <vector>

namespace hk::engine
{
class Image;
class Sprite;
} // namespace hk::engine

namespace hk::engine::detail
{
// A part of the sprite's texture (`source`) drawn over a part of the rectangle (`dest`).
struct ImagePiece
{
    SDL_Rect source{};
    SDL_FRect dest{};
};

// Picture pixels per sprite pixel, across and down.
struct SpriteScale
{
    float x = 1.0f;
    float y = 1.0f;
};

// The nine parts of a sliced sprite over `dest` (fewer where a border is 0; no centre without
// `fillCenter`). Corners keep their size; when the borders do not fit, they shrink in
// proportion.
void SlicedPieces(const Sprite& sprite, const SDL_FRect& dest, SpriteScale scale, bool fillCenter,
                  std::vector<ImagePiece>& pieces);

// A tiled sprite over `dest`: its frame as sliced, and its inner part repeated at its size from
// the lower-left corner of the inside, the last column and row cut. Only tiles that meet
// `visible` are given. False when a tile would be smaller than a picture pixel.
bool TiledPieces(const Sprite& sprite, const SDL_FRect& dest, SpriteScale scale, bool fillCenter,
                 const SDL_FRect& visible, std::vector<ImagePiece>& pieces);

// The triangle fan of a radial fill of `image` over `dest` (`source`: the sprite's part of a
// texture of `textureWidth` x `textureHeight`; 0 without a texture), turned by `turn`. Angles
// are measured in the rectangle's own proportions, so a quarter of a radial360 fill always ends
// on an axis and an eighth on a corner. False when nothing shows.
bool RadialFan(const Image& image, const SDL_FRect& dest, const SDL_Rect& source, int textureWidth, int textureHeight,
               SDL_Color colour, const Turn& turn, std::vector<SDL_Vertex>& vertices, std::vector<int>& indices);
} // namespace hk::engine::detail
