/*
 * Keeps a texture's pixels in one row-major array and moves them in and out, as single pixels,
 * blocks, raw bytes or PNG data. The array has four channels in either format; RGB24 is kept by
 * forcing alpha to 255 on writes and dropping it on output. Block access passes through CheckBlock
 * before any index is computed. Writing pixels does not raise the update count, so Apply must
 * follow before a renderer can notice the change.
 */
#include "engine/assets/Texture2D.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stb_image.h>
#include <stb_image_write.h>
#include <stdexcept>

namespace hk::engine
{
namespace
{
constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

// Both limits are inclusive. The largest texture, 8192x8192, has 67,108,864 pixels, or 256 MiB at
// four bytes each.
bool ValidSize(int width, int height)
{
    return width >= 1 && height >= 1 && width <= Texture2D::MAX_SIZE && height <= Texture2D::MAX_SIZE;
}

// Frees stb's buffer on every way out of DecodePng, including an exception while the texture is
// allocated. A null pointer is harmless to stbi_image_free.
struct StbPixels
{
    unsigned char* data = nullptr;
    ~StbPixels() { stbi_image_free(data); }
};
} // namespace

Texture2D::Texture2D(int width, int height, std::string name)
    : Asset(std::move(name), AssetKind::Texture), m_width(width), m_height(height)
{
    // Must come before the resize: a negative side cast to size_t would become an enormous count.
    if (!ValidSize(width, height))
        throw std::invalid_argument("texture size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is outside 1.." + std::to_string(MAX_SIZE));
    m_pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

Texture2D::Texture2D(int width, int height, TextureFormat format, bool /*mipChain*/, std::string name)
    : Texture2D(width, height, std::move(name))
{
    m_format = format;
    // The delegated constructor leaves alpha at 0, but RGB24 pixels must read as opaque.
    if (format == TextureFormat::RGB24)
        std::fill(m_pixels.begin(), m_pixels.end(), Color32{0, 0, 0, 255});
}

std::shared_ptr<Texture2D> Texture2D::DecodePng(std::string_view bytes, std::string name, std::string& error)
{
    // stb reads many formats; a ".png" must really be one.
    if (!bytes.starts_with(PNG_SIGNATURE))
    {
        error = "not a PNG image";
        return nullptr;
    }
    // stb takes the length as an int, so a larger size could not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    {
        error = "the file is too large";
        return nullptr;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // The header first: a damaged or hostile size must not reach the allocation.
    if (!stbi_info_from_memory(data, length, &width, &height, &channels))
    {
        error = std::string("damaged PNG image: ") + stbi_failure_reason();
        return nullptr;
    }
    if (!ValidSize(width, height))
    {
        error = "image size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.." +
                std::to_string(MAX_SIZE);
        return nullptr;
    }
    StbPixels decoded;
    // The 4 asks for four channels whatever the file holds; `channels` receives the file's own
    // count and is not used. The texture therefore stays RGBA32 even for a PNG without alpha.
    decoded.data = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!decoded.data)
    {
        error = std::string("damaged PNG image: ") + stbi_failure_reason();
        return nullptr;
    }
    auto texture = std::make_shared<Texture2D>(width, height, std::move(name));
    // Relies on Color32 being four bytes in stb's order: red, green, blue, alpha.
    std::memcpy(texture->m_pixels.data(), decoded.data, texture->m_pixels.size() * sizeof(Color32));
    return texture;
}

bool Texture2D::Contains(int x, int y, int blockWidth, int blockHeight) const
{
    // In 64 bits: x + blockWidth cannot overflow.
    return x >= 0 && y >= 0 && blockWidth >= 1 && blockHeight >= 1 &&
           static_cast<long long>(x) + blockWidth <= m_width && static_cast<long long>(y) + blockHeight <= m_height;
}

void Texture2D::CheckBlock(int x, int y, int blockWidth, int blockHeight) const
{
    if (!Contains(x, y, blockWidth, blockHeight))
        throw std::out_of_range("pixel block (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                std::to_string(blockWidth) + ", " + std::to_string(blockHeight) +
                                ") is not inside the texture '" + name() + "' of " + std::to_string(m_width) + "x" +
                                std::to_string(m_height));
}

Color32 Texture2D::GetPixel(int x, int y) const
{
    CheckBlock(x, y, 1, 1);
    // In a texture 10 wide, (3, 2) is entry 2 * 10 + 3 = 23.
    return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
}

std::vector<Color32> Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight) const
{
    CheckBlock(x, y, blockWidth, blockHeight);
    std::vector<Color32> block;
    block.reserve(static_cast<std::size_t>(blockWidth) * static_cast<std::size_t>(blockHeight));
    for (int row = y; row < y + blockHeight; ++row)
    {
        // With width 10, x 3 and a block 4 wide, row 2 copies entries 23 to 26.
        auto first = m_pixels.begin() + static_cast<std::ptrdiff_t>(row) * m_width + x;
        block.insert(block.end(), first, first + blockWidth);
    }
    return block;
}

void Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, std::span<const Color32> pixels)
{
    CheckBlock(x, y, blockWidth, blockHeight);
    // Both checks run before the first write, so a throw leaves the texture unchanged.
    if (pixels.size() != static_cast<std::size_t>(blockWidth) * static_cast<std::size_t>(blockHeight))
        throw std::invalid_argument("SetPixels: " + std::to_string(pixels.size()) + " pixels for a block of " +
                                    std::to_string(blockWidth) + "x" + std::to_string(blockHeight));
    for (int row = 0; row < blockHeight; ++row)
    {
        auto from = pixels.begin() + static_cast<std::ptrdiff_t>(row) * blockWidth;
        auto to = m_pixels.begin() + static_cast<std::ptrdiff_t>(y + row) * m_width + x;
        std::copy(from, from + blockWidth, to);
        // Overwrites whatever alpha the caller passed, to keep RGB24 opaque.
        if (m_format == TextureFormat::RGB24)
            std::for_each(to, to + blockWidth, [](Color32& c) { c.a = 255; });
    }
}

void Texture2D::Apply()
{
    ++m_updateCount;
}

// Rows follow each other without padding: a 2x2 texture gives 12 bytes in RGB24 and 16 in RGBA32.
std::vector<std::uint8_t> Texture2D::GetRawTextureData() const
{
    const int channels = m_format == TextureFormat::RGB24 ? 3 : 4;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(m_pixels.size() * static_cast<std::size_t>(channels));
    for (const Color32& c : m_pixels)
    {
        bytes.insert(bytes.end(), {c.r, c.g, c.b});
        if (channels == 4)
            bytes.push_back(c.a);
    }
    return bytes;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const
{
    const int channels = m_format == TextureFormat::RGB24 ? 3 : 4;
    const std::vector<std::uint8_t> raw = GetRawTextureData();
    std::vector<std::uint8_t> png;
    // stb hands over the output through this callback, so each call appends. It captures nothing,
    // which lets it convert to the plain function pointer stb expects; the vector arrives as
    // `context`.
    auto append = [](void* context, void* data, int size)
    {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    // The pixels are empty after ReleaseContent, and that case throws as well. The last argument
    // is the row length in bytes, matching the unpadded raw data.
    if (m_pixels.empty() ||
        !stbi_write_png_to_func(append, &png, m_width, m_height, channels, raw.data(), m_width * channels))
        throw std::runtime_error("cannot encode the texture '" + name() + "' as PNG");
    return png;
}

void Texture2D::ReleaseContent()
{
    // Assigning a new vector gives the memory back, where clear() would keep the capacity. With
    // both sides at 0, Contains rejects every block, so later pixel access throws instead of
    // indexing the empty array.
    m_pixels = std::vector<Color32>();
    m_width = 0;
    m_height = 0;
}
} // namespace hk::engine
