/*
 * Checks the display options, opens the window and sound device when asked, and writes the
 * requested frames as PNG files. The constructor only parses and probes, Start changes the
 * engine's state, and the destructor closes things down. For each frame BeforeFrame must run
 * before the engine's tick and AfterFrame after it, with the same number: the first requests a
 * picture, the second renders, collects it and writes it to each file listed for that frame.
 */
#include "cli/Presentation.h"

#include "engine/assets/Texture2D.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Application.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace hk::cli
{
namespace fs = std::filesystem;

namespace
{
bool ParseInt(std::string_view text, long& out)
{
    // The whole text has to be consumed, so `12a` and an empty string fail.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Whether `file` can be written, without leaving a file behind that was not there.
bool Writable(const fs::path& file)
{
    std::error_code ec;
    const bool existed = fs::exists(file, ec);
    {
        // Append mode creates a missing file yet leaves an existing one's content alone; the block
        // closes the stream before the removal below.
        std::ofstream probe(file, std::ios::binary | std::ios::app);
        if (!probe)
            return false;
    }
    if (!existed)
        fs::remove(file, ec);
    return true;
}
} // namespace

bool ParseSize(const std::string& text, int& width, int& height)
{
    const auto x = text.find('x');
    long w = 0;
    long h = 0;
    if (x == std::string::npos || !ParseInt(std::string_view(text).substr(0, x), w) ||
        !ParseInt(std::string_view(text).substr(x + 1), h))
        return false;
    // The range is checked as long, before narrowing to int, and the outputs stay untouched on
    // failure.
    if (w < 1 || h < 1 || w > engine::Texture2D::MAX_SIZE || h > engine::Texture2D::MAX_SIZE)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

Presentation::Presentation(const RunOptions& options)
    : m_window(options.window), m_deviceSound(options.window && options.audioOut.empty()),
      m_width(engine::Screen::DEFAULT_WIDTH), m_height(engine::Screen::DEFAULT_HEIGHT)
{
    if (!options.size.empty() && !ParseSize(options.size, m_width, m_height))
        throw std::runtime_error("--size '" + options.size + "': expected WxH, each 1.." +
                                 std::to_string(engine::Texture2D::MAX_SIZE));
    for (const std::string& shot : options.screenshots)
    {
        const auto colon = shot.find(':');
        long frame = 0;
        if (colon == std::string::npos || !ParseInt(std::string_view(shot).substr(0, colon), frame) || frame < 1 ||
            colon + 1 == shot.size())
            throw std::runtime_error("--screenshot '" + shot + "': expected FRAME:FILE.png with FRAME from 1");
        // Only the first colon separates, so the file name may hold more; several files may share
        // one frame.
        const fs::path file = fs::absolute(shot.substr(colon + 1));
        if (!Writable(file))
            throw std::runtime_error("--screenshot '" + shot + "': cannot write " + file.string());
        m_screenshots.emplace(frame, file.string());
    }
}

Presentation::~Presentation()
{
    // Output is cleared here only when device sound was chosen; a recording is installed and
    // cleared by RunGame.
    if (m_deviceSound)
        engine::AudioMixer::instance().SetOutput(nullptr);
    engine::Window::Close();
    engine::Renderer::Shutdown();
}

void Presentation::Start()
{
    engine::Screen::SetResolution(m_width, m_height);
    std::string error;
    if (m_window && !engine::Window::Open(m_width, m_height, "Hearthkit", error))
        throw std::runtime_error(error);
    if (m_deviceSound)
        engine::AudioMixer::instance().SetOutput(engine::OpenDeviceAudioOutput());
}

void Presentation::BeforeFrame(long frame)
{
    engine::Window::PumpEvents();
    if (m_screenshots.contains(frame))
        engine::Renderer::RequestPicture();
}

void Presentation::AfterFrame(long frame)
{
    engine::Renderer::RenderFrame();
    const auto [first, last] = m_screenshots.equal_range(frame);
    if (first == last)
        return;
    // One picture serves every file of this frame; when none came, each file counts as a failure.
    const std::shared_ptr<engine::Texture2D> picture = engine::Renderer::TakePicture();
    for (auto it = first; it != last; ++it)
    {
        std::ofstream out(it->second, std::ios::binary | std::ios::trunc);
        const std::vector<std::uint8_t> png = picture ? picture->EncodeToPNG() : std::vector<std::uint8_t>{};
        // Flushing here brings out a write error that buffering would hide until the stream
        // closes.
        if (!picture ||
            !out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size())) ||
            !out.flush())
        {
            std::fprintf(stderr, "hearthkit: cannot write the screenshot %s\n", it->second.c_str());
            ++m_failures;
        }
    }
}

bool Presentation::NeedsPacing() const
{
    return !engine::Window::vsync();
}
} // namespace hk::cli
