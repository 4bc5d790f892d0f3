/*
 * Turns the JSON text of a clip into an AnimationClip, or into null and a message about the first
 * fault found. Parse checks the keys, then the length, the loop flag and each event in turn; the
 * length comes before the events because ReadEvent takes it as the upper bound of their times. The
 * constructor sorts the events, so a clip built without Parse has them in time order too.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace hk::engine
{
namespace
{
using nlohmann::json;

// Stops at the first key outside `keys`. A missing key is not noticed here; the callers look up
// each one afterwards. `where` is put before the message as it stands, so it brings its own
// separator.
bool OnlyKeys(const json& object, std::initializer_list<const char*> keys, const std::string& where, std::string& error)
{
    for (const auto& item : object.items())
    {
        // A named key, not a structured binding: clang 14 cannot capture a binding in a lambda.
        const std::string& key = item.key();
        // `key == k` compares a std::string with a C string, so the text counts and not the
        // pointer.
        if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
        {
            error = where + "unknown key '" + key + "'";
            return false;
        }
    }
    return true;
}

bool ReadEvent(const json& value, float length, const std::string& where, AnimationEvent& event, std::string& error)
{
    if (!value.is_object())
    {
        error = where + "expected an object";
        return false;
    }
    if (!OnlyKeys(value, {"time", "function", "text"}, where, error))
        return false;
    auto time = value.find("time");
    // The type test must come before get<double>(), which throws on a value that is no number.
    // Both ends are allowed: with a length of 1.5, the times 0 and 1.5 pass while -0.1 and 1.6 are
    // refused.
    if (time == value.end() || !time->is_number() || !(time->get<double>() >= 0.0) || time->get<double>() > length)
    {
        error = where + "'time' must be a number from 0 to the length";
        return false;
    }
    auto function = value.find("function");
    if (function == value.end() || !function->is_string() || function->get_ref<const std::string&>().empty())
    {
        error = where + "'function' must be a non-empty string";
        return false;
    }
    auto text = value.find("text");
    if (text != value.end() && !text->is_string())
    {
        error = where + "'text' must be a string";
        return false;
    }
    // Written only after every check has passed, so a refused event leaves the caller's `event`
    // untouched and none of these conversions meets a wrong type.
    event = {time->get<float>(), function->get<std::string>(), text != value.end() ? text->get<std::string>() : ""};
    return true;
}
} // namespace

AnimationClip::AnimationClip(std::string name, float length, bool loop, std::vector<AnimationEvent> events)
    : Asset(std::move(name), AssetKind::AnimationClip), m_length(length), m_loop(loop), m_events(std::move(events))
{
    // Stable, so equal times keep their order: times 0.5, 0.2, 0.5 become 0.2, then the first 0.5,
    // then the last.
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
}

std::shared_ptr<AnimationClip> AnimationClip::Parse(std::string name, std::string_view text, std::string& error)
{
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // test catches.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
    {
        error = "expected a JSON object";
        return nullptr;
    }
    if (!OnlyKeys(doc, {"length", "loop", "events"}, "", error))
        return nullptr;
    auto length = doc.find("length");
    // The sign is tested after narrowing to float: 1e-60 is above 0 as a double but becomes 0 as a
    // float, and is refused.
    if (length == doc.end() || !length->is_number() || !std::isfinite(length->get<double>()) ||
        length->get<float>() <= 0.0f)
    {
        error = "'length' must be a finite number above 0";
        return nullptr;
    }
    const float seconds = length->get<float>();
    auto loop = doc.find("loop");
    if (loop != doc.end() && !loop->is_boolean())
    {
        error = "'loop' must be true or false";
        return nullptr;
    }
    std::vector<AnimationEvent> events;
    if (auto list = doc.find("events"); list != doc.end())
    {
        if (!list->is_array())
        {
            error = "'events' must be a list";
            return nullptr;
        }
        // One bad event refuses the whole clip. The number in the message counts from 0, so a
        // fault in the second event reads "event 1: ...".
        for (std::size_t i = 0; i < list->size(); ++i)
        {
            AnimationEvent event;
            if (!ReadEvent((*list)[i], seconds, "event " + std::to_string(i) + ": ", event, error))
                return nullptr;
            events.push_back(std::move(event));
        }
    }
    return std::make_shared<AnimationClip>(std::move(name), seconds, loop != doc.end() && loop->get<bool>(),
                                           std::move(events));
}
} // namespace hk::engine
