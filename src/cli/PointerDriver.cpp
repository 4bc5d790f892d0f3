/*
 * Turns tap and click options into actions keyed by frame number, then replays them while the run
 * goes on. The constructor does the parsing and throws on a malformed option, so a bad one fails
 * before a frame is drawn. BeforeFrame looks up the actions due for one frame: taps become SDL
 * button events handed to the input, while clicks look up their object at that moment and go to
 * the event system directly.
 */
#include "cli/PointerDriver.h"

#include "cli/FrameOption.h"
#include "engine/core/GameObject.h"
#include "engine/input/EventSystem.h"
#include "engine/input/Input.h"

#include <SDL.h>
#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace hk::cli
{
namespace
{
// WHAT and FRAME of a pointer option, or its one-line usage error.
std::pair<std::string, long> SplitOption(const std::string& option, const std::string& text)
{
    if (auto split = SplitAtFrame(text))
        return *std::move(split);
    throw std::invalid_argument(option + " " + text + ": expected " + (option == "--tap" ? "X,Y@FRAME" : "PATH@FRAME") +
                                " with FRAME 1 or more");
}

bool ParseNumber(std::string_view text, float& out)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // The whole text must be a number: `12px` stops early and fails. from_chars accepts `nan`,
    // which the self-comparison rejects.
    return ec == std::errc() && ptr == end && !text.empty() && out == out;
}

// Converting a float beyond the integer's range is undefined, so coordinates are cut to a million
// either way first: 1e30 becomes 1000000.
void SendButton(float x, float y, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Device coordinates are whole pixels; the input clamps them onto the screen.
    e.button.x = static_cast<Sint32>(std::clamp(x, -1.0e6f, 1.0e6f));
    e.button.y = static_cast<Sint32>(std::clamp(y, -1.0e6f, 1.0e6f));
    engine::Input::HandleSdlEvent(e);
}
} // namespace

PointerDriver::PointerDriver(const std::vector<std::string>& taps, const std::vector<std::string>& clicks)
{
    for (const std::string& tap : taps)
    {
        auto [point, frame] = SplitOption("--tap", tap);
        const std::size_t comma = point.find(',');
        float x = 0.0f;
        float y = 0.0f;
        if (comma == std::string::npos || !ParseNumber(std::string_view(point).substr(0, comma), x) ||
            !ParseNumber(std::string_view(point).substr(comma + 1), y))
            throw std::invalid_argument("--tap " + tap + ": expected X,Y@FRAME with numbers X and Y");
        // `--tap 100,200@5` stores a press under 5 and a release under 6, so frame 5 runs with the
        // button held.
        m_actions.insert({frame, {Action::Press, x, y, {}}});
        m_actions.insert({frame + 1, {Action::Release, x, y, {}}});
    }
    for (const std::string& click : clicks)
    {
        auto [path, frame] = SplitOption("--click", click);
        m_actions.insert({frame, {Action::Click, 0.0f, 0.0f, path}});
    }
}

bool PointerDriver::BeforeFrame(long frame, std::string& error) const
{
    // Actions of one frame keep their insertion order, so taps go before clicks.
    auto [begin, end] = m_actions.equal_range(frame);
    for (auto it = begin; it != end; ++it)
    {
        const Action& action = it->second;
        if (action.kind != Action::Click)
        {
            SendButton(action.x, action.y, action.kind == Action::Press);
            continue;
        }
        engine::GameObject* target = engine::GameObject::Find(action.path);
        if (!target)
        {
            error = "--click " + action.path + "@" + std::to_string(frame) + ": no active object at that path";
            return false;
        }
        engine::EventSystem::Click(target);
    }
    return true;
}
} // namespace hk::cli
