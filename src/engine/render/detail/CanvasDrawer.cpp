/*
 * Draws a canvas by walking its transforms depth first, parents before children, and sending
 * graphics and particle systems to the render device. DrawTree keeps the stack of mask clips,
 * while DrawGraphic works out a rectangle and a turn and picks the path for the graphic's type.
 * Labels and shaded images are made on the CPU and kept as textures in two caches, one entry per
 * graphic, until a key built from their inputs changes. World y grows upwards and picture y
 * downwards, so the conversions flip it. EndFrame ages the caches by counting drawn frames.
 */
#include "engine/render/detail/CanvasDrawer.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/render/PixelShaders.h"
#include "engine/render/detail/ParticleDrawer.h"
#include "engine/render/detail/RenderDevice.h"
#include "engine/render/detail/TextLayout.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/MaskClip.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace hk::engine::detail
{
namespace
{
// Labels and shaded pictures not drawn for this many drawn frames are freed.
constexpr unsigned long long KEEP_FRAMES = 120;

Color Tint(const Graphic& g)
{
    Color c = g.color;
    if (g.material)
        c = {c.r * g.material->color.r, c.g * g.material->color.g, c.b * g.material->color.b,
             c.a * g.material->color.a};
    return c;
}

// Keys on the byte values that reach the pixels, so a colour change too small to alter a byte does
// not rebuild a shaded picture.
std::string ColorKey(Color c)
{
    return std::to_string(ChannelByte(c.r)) + "," + std::to_string(ChannelByte(c.g)) + "," +
           std::to_string(ChannelByte(c.b)) + "," + std::to_string(ChannelByte(c.a));
}

// Shrinks the destination to the source's proportions and centres it. A 50 by 50 source in a 200
// by 100 rectangle gets scale min(4, 2) = 2, so it becomes 100 by 100, moved 50 to the right.
void FitInside(SDL_FRect& dest, float sourceWidth, float sourceHeight)
{
    const float scale = std::min(dest.w / sourceWidth, dest.h / sourceHeight);
    const float w = sourceWidth * scale;
    const float h = sourceHeight * scale;
    dest = {dest.x + (dest.w - w) / 2.0f, dest.y + (dest.h - h) / 2.0f, w, h};
}

// Cuts a filled image to the part its amount shows; false when nothing shows.
bool Fill(const Image& image, SDL_Rect& source, SDL_FRect& dest)
{
    const float amount = std::clamp(image.fillAmount, 0.0f, 1.0f);
    if (amount <= 0.0f)
        return false;
    // Source and destination are cut by the same share so the picture is not squeezed. A quarter
    // filled from the bottom, with a 40 pixel source drawn 80 high, keeps source rows 30 to 39 and
    // the lowest 20 picture pixels. The source keeps at least one row, even for tiny amounts.
    if (image.fillMethod == Image::VERTICAL)
    {
        const int kept = std::max(1, static_cast<int>(std::lround(static_cast<float>(source.h) * amount)));
        if (image.fillOrigin == 0) // from the bottom
        {
            dest.y += dest.h * (1.0f - amount);
            source.y += source.h - kept;
        }
        dest.h *= amount;
        source.h = kept;
        return true;
    }
    // Every other fill method is cut across the width. That includes a radial one on a shaded
    // image, which does not go through DrawShaped.
    const int kept = std::max(1, static_cast<int>(std::lround(static_cast<float>(source.w) * amount)));
    if (image.fillOrigin == 1) // from the right
    {
        dest.x += dest.w * (1.0f - amount);
        source.x += source.w - kept;
    }
    dest.w *= amount;
    source.w = kept;
    return true;
}

bool Intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out)
{
    return SDL_IntersectRect(&a, &b, &out) == SDL_TRUE;
}

// A world rectangle in the picture's pixels (top-left origin).
SDL_FRect ToPicture(const Rect& world, const PictureView& view)
{
    // The top edge in the picture comes from the world rectangle's upper edge, y + height. With a
    // view 600 high and a scale of 1, a rectangle at y 100 that is 50 high starts at 600 - 150 =
    // 450.
    return {world.x * view.scaleX, static_cast<float>(view.height) - (world.y + world.height) * view.scaleY,
            world.width * view.scaleX, world.height * view.scaleY};
}
} // namespace

// Gives an upright box, so a turned element gets the box around it rather than its own shape.
// DrawTree cuts mask clips from this, as SDL clips to upright rectangles.
SDL_FRect PictureRect(const Transform& t, const PictureView& view)
{
    return ToPicture(WorldBounds(t, t.localToWorldMatrix()), view);
}

// Splits an element's place into the rectangle it would have unturned, around the same centre, and
// the angle to turn it by. Sides are measured between projected corners: with equal scales, a 100
// by 40 element turned by 90 degrees still gives 100 by 40, where its upright box would be 40 by
// 100.
PicturePlace PlaceOf(const Transform& t, const PictureView& view)
{
    const auto* rect = dynamic_cast<const RectTransform*>(&t);
    if (!rect)
        return {};
    Vector3 corners[4];
    rect->GetWorldCorners(corners);
    auto at = [&](Vector3 w) {
        return SDL_FPoint{w.x * view.scaleX, static_cast<float>(view.height) - w.y * view.scaleY};
    };
    const SDL_FPoint lowerLeft = at(corners[0]);
    const SDL_FPoint upperLeft = at(corners[1]);
    const SDL_FPoint upperRight = at(corners[2]);
    const SDL_FPoint lowerRight = at(corners[3]);
    const float width = std::hypot(lowerRight.x - lowerLeft.x, lowerRight.y - lowerLeft.y);
    const float height = std::hypot(upperLeft.x - lowerLeft.x, upperLeft.y - lowerLeft.y);
    // Taken along the bottom edge in picture space. As y points down there, a positive angle is
    // clockwise, which is also SDL's direction; a world turn of 30 degrees anticlockwise comes out
    // as -30.
    double degrees = std::atan2(lowerRight.y - lowerLeft.y, lowerRight.x - lowerLeft.x) * 180.0 / M_PI;
    // Rounding in the corners can leave a minute angle. Such an element counts as unturned, and
    // the exact 0.0 lets DrawShaped limit tiles to the picture itself.
    if (std::fabs(degrees) < 1e-3)
        return {PictureRect(t, view), 0.0};
    const float cx = (lowerLeft.x + upperRight.x) / 2.0f;
    const float cy = (lowerLeft.y + upperRight.y) / 2.0f;
    return {{cx - width / 2.0f, cy - height / 2.0f, width, height}, degrees};
}

CanvasDrawer& CanvasDrawer::Get()
{
    static CanvasDrawer drawer;
    return drawer;
}

CanvasDrawer::~CanvasDrawer() = default;

// Empties an entry but leaves it in its map. Clearing the key makes the next draw build the
// picture again.
void CanvasDrawer::Forget(Cached& entry)
{
    // A texture of an earlier renderer went with that renderer.
    if (entry.texture && entry.generation == RenderDevice::Get().generation())
        SDL_DestroyTexture(entry.texture);
    entry.texture = nullptr;
    entry.key.clear();
}

// Finds or creates the graphic's entry and stamps it as used in this frame, which keeps EndFrame
// from freeing it. After a change of renderer the old texture pointer is dropped without being
// destroyed, because it is no longer valid, and the empty key forces a rebuild on the new
// renderer.
CanvasDrawer::Cached& CanvasDrawer::Entry(std::unordered_map<int, Cached>& cache, const Graphic& g)
{
    Cached& entry = cache[g.GetInstanceID()];
    entry.lastUse = m_frame;
    if (entry.generation != RenderDevice::Get().generation())
    {
        entry.texture = nullptr;
        entry.key.clear();
        entry.generation = RenderDevice::Get().generation();
    }
    return entry;
}

// The counter moves on before the check: an entry last used in frame 10 survives up to frame 130
// and is freed when the counter reaches 131. Erasing hands back the next iterator, so the loop
// steps forward only when it keeps an entry.
void CanvasDrawer::EndFrame()
{
    ++m_frame;
    for (auto* cache : {&m_labels, &m_shaded})
        for (auto it = cache->begin(); it != cache->end();)
        {
            if (m_frame - it->second.lastUse > KEEP_FRAMES)
            {
                Forget(it->second);
                it = cache->erase(it);
            }
            else
                ++it;
        }
}

// Computes once what all shaders on this canvas share: where the canvas's position lands in the
// picture, and how many canvas units one picture pixel covers. A canvas scale of 2 with a view
// scale of 1 gives 0.5 units per pixel. The floor of 1e-6 avoids a division by zero for a canvas
// scaled to nothing.
void CanvasDrawer::DrawCanvas(Canvas& canvas, const PictureView& view)
{
    const float scale = canvas.transform()->lossyScale().x;
    const Vector3 centre = canvas.transform()->position();
    CanvasPlace place{centre.x * view.scaleX, static_cast<float>(view.height) - centre.y * view.scaleY,
                      1.0f / std::max(1e-6f, scale * view.scaleX)};
    m_clips.clear();
    DrawTree(*canvas.transform(), view, place);
    // Leaves no mask behind for whatever is drawn next.
    RenderDevice::Get().SetClip(nullptr);
}

// An inactive object hides its whole subtree. Its own components are drawn before its children, so
// children appear on top, and siblings follow in child order.
void CanvasDrawer::DrawTree(Transform& t, const PictureView& view, const CanvasPlace& place)
{
    GameObject* go = t.gameObject();
    if (!go->activeSelf())
        return;
    for (const auto& component : go->components())
    {
        // Particles are placed by the same mapping as graphics: the origin sits at the picture's
        // bottom edge and the negative y scale flips the axis.
        if (auto* graphic = dynamic_cast<Graphic*>(component.get()); graphic && graphic->isActiveAndEnabled())
            DrawGraphic(*graphic, view, place);
        else if (auto* particles = dynamic_cast<ParticleSystem*>(component.get());
                 particles && particles->isActiveAndEnabled())
            ParticleDrawer::Get().Draw(
                *particles, WorldPlacement{0.0f, static_cast<float>(view.height), view.scaleX, -view.scaleY});
    }
    // The clip is set after the object's own components are drawn, so a mask limits its
    // descendants and not its own graphic.
    const bool masked = t.childCount() > 0 && ClipsBelow(*go);
    if (masked)
    {
        const SDL_FRect r = PictureRect(t, view);
        // Rounded outwards so that partly covered edge pixels stay visible: a mask from 10.4 to
        // 30.6 clips from 10 to 31, a width of 21.
        SDL_Rect clip{static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
                      static_cast<int>(std::ceil(r.x + r.w) - std::floor(r.x)),
                      static_cast<int>(std::ceil(r.y + r.h) - std::floor(r.y))};
        // Nested masks narrow each other: each stack entry is already cut by the ones above it, so
        // the last entry alone is the clip in force.
        if (!m_clips.empty() && !Intersect(clip, m_clips.back(), clip))
            clip = {0, 0, 0, 0};
        m_clips.push_back(clip);
        if (m_clips.back().w <= 0 || m_clips.back().h <= 0)
        {
            // Popped before leaving to keep the stack balanced. The device still has the outer
            // clip, because the new one was not set yet.
            m_clips.pop_back();
            return; // nothing below shows
        }
        RenderDevice::Get().SetClip(&m_clips.back());
    }
    for (std::size_t i = 0; i < t.childCount(); ++i)
        DrawTree(*t.GetChild(i), view, place);
    if (masked)
    {
        m_clips.pop_back();
        // Puts the enclosing mask's clip back for the siblings that follow, or removes clipping
        // when this was the outermost mask.
        RenderDevice::Get().SetClip(m_clips.empty() ? nullptr : &m_clips.back());
    }
}

// Graphics with a missing asset, no opacity or no area are dropped here, so the paths below can
// divide by the rectangle's width and height.
void CanvasDrawer::DrawGraphic(Graphic& g, const PictureView& view, const CanvasPlace& place)
{
    if (g.assetMissing || Tint(g).a <= 0.0f)
        return;
    const PicturePlace placed = PlaceOf(*g.transform(), view);
    const SDL_FRect& rect = placed.rect;
    if (rect.w <= 0.0f || rect.h <= 0.0f)
        return;
    // The turn is about the rectangle's centre in picture pixels. Pieces and labels that cover
    // only part of the rectangle share this centre and so turn as one with it.
    const Turn turn{placed.degrees, {rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f}};
    // Text is laid out at its final pixel size instead of being stretched: font size 24 under a
    // vertical scale of 1.5 and a view scale of 1 is laid out at 36 pixels.
    const float pixelsPerUnit = g.transform()->lossyScale().y * view.scaleY;
    if (auto* image = dynamic_cast<Image*>(&g))
        DrawImage(*image, rect, view, place, turn);
    else if (auto* raw = dynamic_cast<RawImage*>(&g))
    {
        const Texture2D* texture = raw->texture.get();
        SDL_Rect source{0, 0, 1, 1};
        if (texture)
        {
            const auto w = static_cast<float>(texture->width());
            const auto h = static_cast<float>(texture->height());
            // Converts fractions of the texture to whole texels: x 0.25 and width 0.5 on a 64
            // texel wide texture give texels 16 to 47. The size is kept to at least one texel; a
            // rectangle that leaves the texture is rejected in DrawTextured.
            source = {static_cast<int>(std::lround(raw->uvRect.x * w)),
                      static_cast<int>(std::lround(raw->uvRect.y * h)),
                      std::max(1, static_cast<int>(std::lround(raw->uvRect.width * w))),
                      std::max(1, static_cast<int>(std::lround(raw->uvRect.height * h)))};
        }
        DrawTextured(g, texture, source, rect, view, place, turn);
    }
    else if (auto* text = dynamic_cast<Text*>(&g))
    {
        TextStyle style{text->font,
                        static_cast<float>(text->fontSize) * pixelsPerUnit,
                        pixelsPerUnit,
                        text->alignment,
                        text->supportRichText,
                        text->horizontalOverflow == 0,
                        text->verticalOverflow == 0,
                        text->lineSpacing};
        DrawLabel(g, text->text, rect, style, turn);
    }
    else if (auto* rich = dynamic_cast<RichText*>(&g))
    {
        // Rich text passes no font name and fixes its wrapping, truncation and line spacing, where
        // Text takes these from its own fields.
        TextStyle style{
            {}, rich->fontSize * pixelsPerUnit, pixelsPerUnit, rich->alignment, rich->richText, true, false, 1.0f};
        DrawLabel(g, rich->text, rect, style, turn);
    }
}

void CanvasDrawer::DrawImage(Image& image, const SDL_FRect& rect, const PictureView& view, const CanvasPlace& place,
                             const Turn& turn)
{
    // Shaded images draw through one cached picture each, as simple or side-filled ones.
    const bool shaded = image.material && PixelShaders::Find(image.material->shaderName());
    // True means the image is dealt with, even if nothing was drawn. Otherwise it goes on below as
    // one stretched or side-filled picture.
    if (!shaded && DrawShaped(image, rect, view, turn))
        return;
    SDL_FRect dest = rect;
    const Texture2D* texture = image.sprite ? image.sprite->texture().get() : nullptr;
    SDL_Rect source{};
    if (image.sprite)
    {
        const Rect& r = image.sprite->textureRect();
        source = {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)};
        // Fitting comes before filling, so the fill amount is measured on the fitted picture and
        // not on the whole rectangle. Sliced and tiled images keep the full rectangle.
        if (image.preserveAspect && (image.type == Image::SIMPLE || image.type == Image::FILLED))
            FitInside(dest, r.width, r.height);
    }
    else
        source = {0, 0, std::max(1, static_cast<int>(dest.w)), std::max(1, static_cast<int>(dest.h))};
    if (image.type == Image::FILLED && !Fill(image, source, dest))
        return;
    DrawTextured(image, texture, source, dest, view, place, turn);
}

// Handles radial fills, tiled sprites and sliced sprites with a border. False sends the image back
// to DrawImage to be drawn in one piece: any other type, a sliced sprite without a border, or
// tiles that are too small. True with nothing drawn means there is nothing to show.
bool CanvasDrawer::DrawShaped(Image& image, const SDL_FRect& rect, const PictureView& view, const Turn& turn)
{
    const bool radial =
        image.type == Image::FILLED && image.fillMethod >= Image::RADIAL90 && image.fillMethod <= Image::RADIAL360;
    const Sprite* sprite = image.sprite.get();
    if (!radial && (!sprite || (image.type != Image::TILED && (image.type != Image::SLICED || !sprite->hasBorder()))))
        return false;
    RenderDevice& device = RenderDevice::Get();
    const Texture2D* texture = sprite ? sprite->texture().get() : nullptr;
    SDL_Rect source{};
    if (sprite)
    {
        const Rect& r = sprite->textureRect();
        source = {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)};
        if (!texture || texture->width() < 1 || !texture->Contains(source.x, source.y, source.w, source.h))
            return true; // nothing to show, as for a simple image
    }
    // A radial fill may have no sprite; its fan is then drawn with a null texture, in plain
    // colour.
    SDL_Texture* native = texture ? device.TextureFor(*texture) : nullptr;
    if (texture && !native)
        return true;
    const Color tint = Tint(image);
    if (radial)
    {
        SDL_FRect dest = rect;
        if (sprite && image.preserveAspect)
            FitInside(dest, sprite->textureRect().width, sprite->textureRect().height);
        const SDL_Color colour{ChannelByte(tint.r), ChannelByte(tint.g), ChannelByte(tint.b), ChannelByte(tint.a)};
        // The fan buffers are members reused from image to image, so their contents hold only
        // until the next radial image.
        if (RadialFan(image, dest, source, texture ? texture->width() : 0, texture ? texture->height() : 0, colour,
                      turn, m_fan, m_fanIndices))
            device.Geometry(native, m_fan.data(), static_cast<int>(m_fan.size()), m_fanIndices.data(),
                            static_cast<int>(m_fanIndices.size()));
        return true;
    }
    // Sprite pixels to picture pixels: one sprite pixel is one canvas unit, over the multiplier.
    const float multiplier = image.pixelsPerUnitMultiplier > 0.0f && std::isfinite(image.pixelsPerUnitMultiplier)
                                 ? image.pixelsPerUnitMultiplier
                                 : 1.0f;
    const Vector3 scale = image.transform()->lossyScale();
    // A larger multiplier makes borders and tiles smaller. With scale 1, view scale 2 and
    // multiplier 4, a sprite pixel covers 0.5 picture pixels, so a 10 pixel border is drawn 5
    // wide. The absolute value keeps a mirrored image's piece sizes positive.
    const SpriteScale perPixel{std::fabs(scale.x) * view.scaleX / multiplier,
                               std::fabs(scale.y) * view.scaleY / multiplier};
    if (image.type == Image::SLICED)
        SlicedPieces(*sprite, rect, perPixel, image.fillCenter, m_pieces);
    else
    {
        // Tiles outside the picture are not made; a turned image keeps every tile that can turn
        // into it.
        SDL_FRect visible{0.0f, 0.0f, static_cast<float>(view.width), static_cast<float>(view.height)};
        if (turn.degrees != 0.0)
        {
            // The distance from the turn's centre to the farthest picture corner. A square of that
            // reach holds all that can turn into view: centre (100, 300) in an 800 by 600 picture
            // gives hypot(700, 300), about 762 each way.
            const float reach = std::hypot(std::max(turn.centre.x, visible.w - turn.centre.x),
                                           std::max(turn.centre.y, visible.h - turn.centre.y));
            visible = {turn.centre.x - reach, turn.centre.y - reach, 2.0f * reach, 2.0f * reach};
        }
        if (!TiledPieces(*sprite, rect, perPixel, image.fillCenter, visible, m_pieces))
            return false; // tiles below a pixel: stretched instead
    }
    for (const ImagePiece& piece : m_pieces)
        device.Copy(native, &piece.source, piece.dest, tint, turn);
    return true;
}

// Draws one source rectangle into one destination. Without a shader this is a plain copy or fill;
// with one, the pixels are computed here and cached per graphic. A source that is not inside its
// texture draws nothing, which also protects the direct pixel reads below.
void CanvasDrawer::DrawTextured(Graphic& g, const Texture2D* texture, SDL_Rect source, SDL_FRect dest,
                                const PictureView& view, const CanvasPlace& place, const Turn& turn)
{
    RenderDevice& device = RenderDevice::Get();
    const Color tint = Tint(g);
    if (texture && (texture->width() < 1 || !texture->Contains(source.x, source.y, source.w, source.h)))
        return;
    const PixelShader shader = g.material ? PixelShaders::Find(g.material->shaderName()) : nullptr;
    if (!shader)
    {
        if (!texture)
            return device.FillRect(dest, tint, turn);
        if (SDL_Texture* native = device.TextureFor(*texture))
            device.Copy(native, &source, dest, tint, turn);
        return;
    }
    // The shaded picture covers the part of the destination inside the picture; it is drawn
    // unturned (its pixels follow the canvas, as the shaders' positions do).
    const int left = std::max(0, static_cast<int>(std::floor(dest.x)));
    const int top = std::max(0, static_cast<int>(std::floor(dest.y)));
    const int right = std::min(view.width, static_cast<int>(std::ceil(dest.x + dest.w)));
    const int bottom = std::min(view.height, static_cast<int>(std::ceil(dest.y + dest.h)));
    if (right <= left || bottom <= top)
        return;
    const int width = right - left;
    const int height = bottom - top;
    Cached& entry = Entry(m_shaded, g);
    // Lists the inputs of the shaded pixels. The texture's update count and the material's version
    // catch changes made in place, where the instance IDs stay the same. A new input to the
    // shading must be added here, or the old picture would go on being shown.
    const std::string key =
        (texture ? std::to_string(texture->GetInstanceID()) + "@" + std::to_string(texture->updateCount()) : "-") +
        "|" + std::to_string(source.x) + "," + std::to_string(source.y) + "," + std::to_string(source.w) + "," +
        std::to_string(source.h) + "|" + std::to_string(dest.x) + "," + std::to_string(dest.y) + "," +
        std::to_string(dest.w) + "," + std::to_string(dest.h) + "|" + ColorKey(tint) + "|" +
        std::to_string(g.material->GetInstanceID()) + "@" + std::to_string(g.material->version()) + "|" +
        g.material->shaderName() + "|" + std::to_string(place.originX) + "," + std::to_string(place.originY) + "," +
        std::to_string(place.unitsPerPixel);
    if (entry.key != key || !entry.texture)
    {
        std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        const std::uint32_t tr = ChannelByte(tint.r), tg = ChannelByte(tint.g), tb = ChannelByte(tint.b),
                            ta = ChannelByte(tint.a);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                Color32 texel{255, 255, 255, 255};
                if (texture)
                {
                    // Samples at pixel centres and takes the nearest texel. With a destination at
                    // 10, 4 wide, and a source 2 wide, picture pixel 12 gives u = 2.5 / 4 = 0.625,
                    // hence 1.25 and texel 1. The clamp is needed because outward rounding can
                    // include pixels whose centres lie just outside the destination.
                    const float u = (static_cast<float>(left + x) + 0.5f - dest.x) / dest.w;
                    const float v = (static_cast<float>(top + y) + 0.5f - dest.y) / dest.h;
                    const int sx =
                        source.x + std::clamp(static_cast<int>(u * static_cast<float>(source.w)), 0, source.w - 1);
                    const int sy =
                        source.y + std::clamp(static_cast<int>(v * static_cast<float>(source.h)), 0, source.h - 1);
                    texel =
                        texture
                            ->GetPixels32()[static_cast<std::size_t>(sy) * static_cast<std::size_t>(texture->width()) +
                                            static_cast<std::size_t>(sx)];
                }
                // Packs alpha, red, green and blue from the high byte down, to match the ARGB8888
                // texture. Each channel is multiplied by the tint and divided by 255, rounding
                // down: 200 under a tint of 128 becomes 100.
                argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                    ((texel.a * ta / 255) << 24) | ((texel.r * tr / 255) << 16) | ((texel.g * tg / 255) << 8) |
                    (texel.b * tb / 255);
            }
        // The shader works in place on pixels that are already tinted. Its position data ties the
        // buffer's first pixel to the canvas origin, so a picture cut off at the edge keeps its
        // pattern.
        shader(argb.data(), width, height,
               PixelPlacement{static_cast<float>(left), static_cast<float>(top), place.originX, place.originY,
                              place.unitsPerPixel},
               *g.material);
        // A texture's size is fixed, so a new size needs a new texture; at the same size the old
        // one is overwritten.
        if (entry.texture && (entry.place.w != width || entry.place.h != height))
            Forget(entry);
        if (!entry.texture)
        {
            entry.texture =
                SDL_CreateTexture(device.renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
            if (!entry.texture)
                return;
            SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        }
        // The pitch is in bytes: four for each pixel of a row.
        SDL_UpdateTexture(entry.texture, nullptr, argb.data(), width * 4);
        // Stored only once the pixels are uploaded. When the texture could not be created, the
        // next draw therefore tries again.
        entry.key = key;
        entry.place = {left, top, width, height};
    }
    const SDL_FRect at{static_cast<float>(entry.place.x), static_cast<float>(entry.place.y),
                       static_cast<float>(entry.place.w), static_cast<float>(entry.place.h)};
    // Copied pixel for pixel. White, because the tint is already in the pixels and would otherwise
    // be applied twice.
    device.Copy(entry.texture, nullptr, at, Color::white());
}

// Lays a label out only when its key changes. Colour, position and turn are applied when copying
// and are left out of the key, so moving or fading a label costs no new layout.
void CanvasDrawer::DrawLabel(Graphic& g, const std::string& text, const SDL_FRect& rect, const TextStyle& style,
                             const Turn& turn)
{
    if (text.empty())
        return;
    RenderDevice& device = RenderDevice::Get();
    Cached& entry = Entry(m_labels, g);
    // The separator character keeps the text and the font name apart. The rectangle's size is
    // rounded to whole pixels, so a width going from 100.2 to 100.4 keeps the cached picture.
    const std::string key = text + '\x1f' + style.font + '\x1f' + std::to_string(style.pixelSize) + "," +
                            std::to_string(style.scale) + "," + std::to_string(style.alignment) + "," +
                            std::to_string(style.richText) + std::to_string(style.wrap) +
                            std::to_string(style.truncate) + "," + std::to_string(style.lineSpacing) + "," +
                            std::to_string(std::lround(rect.w)) + "x" + std::to_string(std::lround(rect.h));
    if (entry.key != key)
    {
        Forget(entry);
        // Set before the layout, unlike for shaded pictures: text that yields no picture is
        // remembered as such and not laid out again on each draw.
        entry.key = key;
        TextPicture picture = LayOutText(text, style, rect.w, rect.h);
        if (picture.surface)
        {
            entry.texture = SDL_CreateTextureFromSurface(device.renderer(), picture.surface);
            if (entry.texture)
                SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
            // Holds the picture's offset from the label's rectangle, not a place in the whole
            // picture, so it stays valid when the label moves. The surface is freed here once its
            // pixels are in the texture.
            entry.place = {picture.offsetX, picture.offsetY, picture.surface->w, picture.surface->h};
            SDL_FreeSurface(picture.surface);
        }
    }
    if (!entry.texture)
        return;
    // Rounding the corner down and adding whole offsets puts an unturned label on exact pixels,
    // which keeps its glyphs from being resampled.
    const SDL_FRect at{std::floor(rect.x) + static_cast<float>(entry.place.x),
                       std::floor(rect.y) + static_cast<float>(entry.place.y), static_cast<float>(entry.place.w),
                       static_cast<float>(entry.place.h)};
    device.Copy(entry.texture, nullptr, at, Tint(g), turn);
}
} // namespace hk::engine::detail
