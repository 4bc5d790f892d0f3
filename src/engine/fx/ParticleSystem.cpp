/*
 * Simulates simple particles on the CPU and prepares their positions, sizes and colours for
 * drawing. ApplySettings turns the text settings into sorted keys and bursts, which the rest of
 * the code reads. Each Update runs Step, which moves and ages the particles, drops the dead, and
 * then emits new ones from bursts and from a steady rate. Particles live in six parallel arrays;
 * Emit, Step and Clear change all six together, so one index means one particle in each.
 * GetDrawData derives size and colour from age, so neither is stored per particle.
 */
#include "engine/fx/ParticleSystem.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <sstream>

namespace hk::engine
{
namespace
{
// The whole text must be used up and the result finite, so "1.5x", "inf" and an empty text are
// refused.
bool ParseFloat(std::string_view text, float& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// "#RRGGBB" or "#RRGGBBAA".
bool ParseColor(std::string_view text, Color& out)
{
    if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9))
        return false;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    // A colour without alpha is made opaque: "#FF8000" reads as 0xFF8000 and becomes 0xFF8000FF,
    // giving red 1, green 128/255, blue 0 and alpha 1.
    if (text.size() == 7)
        value = (value << 8) | 0xFFu;
    out = Color{static_cast<float>((value >> 24) & 0xFF) / 255.0f, static_cast<float>((value >> 16) & 0xFF) / 255.0f,
                static_cast<float>((value >> 8) & 0xFF) / 255.0f, static_cast<float>(value & 0xFF) / 255.0f};
    return true;
}

// Splits "a:b c:d" into pairs; false when any pair is malformed.
template <class OnPair> bool ParsePairs(const std::string& text, OnPair onPair)
{
    // An empty text has no pairs and counts as well formed. Pairs before a bad one have already
    // been handed over when this returns false, so callers clear their lists then.
    std::istringstream in(text);
    std::string word;
    while (in >> word)
    {
        const std::size_t colon = word.find(':');
        if (colon == std::string::npos ||
            !onPair(std::string_view(word).substr(0, colon), std::string_view(word).substr(colon + 1)))
            return false;
    }
    return true;
}

// SizeAt and ColorAt need ascending times. The sort is stable, so two keys at the same time keep
// their order in the text and make a sudden jump between their values.
template <class Key> void SortByTime(std::vector<Key>& keys)
{
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.t < b.t; });
}

// Clamps `value` up to 0, noting the field when it was below.
void NotNegative(float& value, const char* field, std::string& faults)
{
    // Written as a negated comparison so that NaN, which fails every comparison, is caught as
    // well.
    if (!(value >= 0.0f))
    {
        value = 0.0f;
        faults += std::string(faults.empty() ? "" : ", ") + field;
    }
}
} // namespace

void ParticleSystem::Awake()
{
    if (!m_settingsRead)
        ApplySettings();
}

// Must run again after a text setting changes, because the simulation reads only the parsed lists
// and m_startColor. Faults are gathered and logged as one warning, and the system still runs with
// the corrected values. Living particles are not touched.
void ParticleSystem::ApplySettings()
{
    m_settingsRead = true;
    std::string faults;
    NotNegative(duration, "duration", faults);
    NotNegative(startLifetime, "startLifetime", faults);
    NotNegative(startSpeed, "startSpeed", faults);
    NotNegative(startSize, "startSize", faults);
    NotNegative(emissionRate, "emissionRate", faults);
    if (!std::isfinite(spread) || !std::isfinite(gravity.x) || !std::isfinite(gravity.y))
    {
        spread = std::isfinite(spread) ? spread : 0.0f;
        gravity = {std::isfinite(gravity.x) ? gravity.x : 0.0f, std::isfinite(gravity.y) ? gravity.y : 0.0f};
        faults += std::string(faults.empty() ? "" : ", ") + "spread/gravity";
    }
    // Emit converts the limit to an unsigned type, where a negative number would turn into a huge
    // one.
    if (maxParticles < 0 || maxParticles > MAX_PARTICLES)
    {
        maxParticles = std::clamp(maxParticles, 0, MAX_PARTICLES);
        faults += std::string(faults.empty() ? "" : ", ") + "maxParticles";
    }
    if (!ParseColor(startColor, m_startColor))
    {
        m_startColor = Color::white();
        faults += std::string(faults.empty() ? "" : ", ") + "startColor";
    }
    m_sizeKeys.clear();
    // One malformed pair or negative size drops the whole list, and the size then stays at
    // startSize.
    if (!ParsePairs(sizeOverLifetime,
                    [&](std::string_view t, std::string_view v)
                    {
                        SizeKey key{};
                        if (!ParseFloat(t, key.t) || !ParseFloat(v, key.value) || key.value < 0.0f)
                            return false;
                        m_sizeKeys.push_back(key);
                        return true;
                    }))
    {
        m_sizeKeys.clear();
        faults += std::string(faults.empty() ? "" : ", ") + "sizeOverLifetime";
    }
    m_colorKeys.clear();
    if (!ParsePairs(colorOverLifetime,
                    [&](std::string_view t, std::string_view v)
                    {
                        ColorKey key{};
                        if (!ParseFloat(t, key.t) || !ParseColor(v, key.value))
                            return false;
                        m_colorKeys.push_back(key);
                        return true;
                    }))
    {
        m_colorKeys.clear();
        faults += std::string(faults.empty() ? "" : ", ") + "colorOverLifetime";
    }
    m_bursts.clear();
    if (!ParsePairs(bursts,
                    [&](std::string_view t, std::string_view v)
                    {
                        Burst burst{};
                        // The count must be a whole number to its last character: "0.5:10" passes,
                        // but in "0.5:10.5" parsing stops at the dot and the list is dropped.
                        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), burst.count);
                        if (!ParseFloat(t, burst.time) || burst.time < 0.0f || ec != std::errc() ||
                            end != v.data() + v.size() || burst.count < 0)
                            return false;
                        m_bursts.push_back(burst);
                        return true;
                    }))
    {
        m_bursts.clear();
        faults += std::string(faults.empty() ? "" : ", ") + "bursts";
    }
    SortByTime(m_sizeKeys);
    SortByTime(m_colorKeys);
    std::stable_sort(m_bursts.begin(), m_bursts.end(), [](const Burst& a, const Burst& b) { return a.time < b.time; });
    if (!faults.empty())
        Debug::LogWarning("particle system '" + name() + "': out-of-range settings clamped or dropped: " + faults,
                          this);
}

// Applies on each enabling, not just the first. The bursts due at time zero wait for the next
// Step, so they start from where the object stands then.
void ParticleSystem::OnEnable()
{
    if (playOnAwake)
    {
        Begin();
        m_startBurstsOwed = true;
    }
}

// Stop alone would let living particles remain, so they are cleared too and do not reappear on the
// next enabling.
void ParticleSystem::OnDisable()
{
    Stop();
    Clear();
}

void ParticleSystem::Update()
{
    Step(Time::deltaTime());
}

// Restarts the clock and emits the opening bursts at once, without removing particles still alive.
void ParticleSystem::Play()
{
    Begin();
    EmitStartBursts();
}

void ParticleSystem::Begin()
{
    m_playing = true;
    m_time = 0.0f;
    m_emitDebt = 0.0f;
}

void ParticleSystem::EmitStartBursts()
{
    // Cleared first, so a Play shortly after enabling does not leave the same bursts to be emitted
    // again by Step.
    m_startBurstsOwed = false;
    for (const Burst& burst : m_bursts)
        if (burst.time <= 0.0f)
            Emit(burst.count);
}

void ParticleSystem::Stop()
{
    m_playing = false;
    m_startBurstsOwed = false;
}

void ParticleSystem::Clear()
{
    for (auto* v : {&m_x, &m_y, &m_vx, &m_vy, &m_age, &m_life})
        v->clear();
}

// The order matters: old particles move first, then new ones are added, so a new particle stays at
// its origin until the next step.
void ParticleSystem::Step(float dt)
{
    // With no time passing nothing happens at all, so owed opening bursts wait for a step with
    // time in it. NaN is turned away too.
    if (!(dt > 0.0f))
        return;
    // Motion and ageing; the dead are dropped in the same pass.
    const float gx = gravity.x * dt;
    const float gy = gravity.y * dt;
    // Plain pointers: stores through them cannot be taken for changes of the vectors themselves.
    float* x = m_x.data();
    float* y = m_y.data();
    float* vxs = m_vx.data();
    float* vys = m_vy.data();
    float* ages = m_age.data();
    float* lives = m_life.data();
    const std::size_t n = m_x.size();
    // Survivors are packed to the front in their old order. `kept` never passes `i`, so no unread
    // particle is overwritten. If the second of three dies, the third is written into slot 1 and
    // `kept` ends at 2.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float age = ages[i] + dt;
        const float vx = vxs[i] + gx;
        const float vy = vys[i] + gy;
        const float life = lives[i];
        // Uses the velocity after gravity was added, not the one from the step before.
        x[kept] = x[i] + vx * dt;
        y[kept] = y[i] + vy * dt;
        vxs[kept] = vx;
        vys[kept] = vy;
        ages[kept] = age;
        lives[kept] = life;
        // A dead particle's values were written too, but as the count does not advance, the next
        // one replaces them or the resize cuts them off.
        kept += age < life ? 1 : 0;
    }
    for (auto* v : {&m_x, &m_y, &m_vx, &m_vy, &m_age, &m_life})
        v->resize(kept);

    // Only emission stops here; particles already in flight have been moved above and live out
    // their time.
    if (!m_playing)
        return;
    if (m_startBurstsOwed)
        EmitStartBursts();
    const float from = m_time;
    m_time += dt;
    // Emission is capped at the end of the run. With duration 1, rate 10, a start at 0.9 and a
    // step of 0.2, only 0.1 counts here and adds about one particle; when looping, the remaining
    // 0.1 is added after the wrap.
    EmitBursts(from, std::min(m_time, duration));
    m_emitDebt += emissionRate * (std::min(m_time, duration) - from);
    if (m_time >= duration)
    {
        // A zero duration never loops, as the remainder by zero is not a number. Such a system
        // emits just its opening bursts and ends.
        if (looping && duration > 0.0f)
        {
            m_time = std::fmod(m_time, duration);
            // The new round includes bursts at time zero, which EmitBursts would leave out because
            // its window excludes the start.
            for (const Burst& burst : m_bursts)
                if (burst.time <= m_time)
                    Emit(burst.count);
            m_emitDebt += emissionRate * m_time;
        }
        else
            m_playing = false;
    }
    // Rates and frame times in float land a hair below whole counts: that hair counts.
    const float whole = std::floor(m_emitDebt + 1e-3f);
    // The fraction is carried to later steps, so a rate of 10 at 0.04 per step still gives ten a
    // second. It may fall slightly below zero after the rounding above, which the next step makes
    // up.
    m_emitDebt -= whole;
    Emit(static_cast<int>(whole));
}

// The window excludes `from` and includes `to`, so a burst on the border of two steps fires once.
void ParticleSystem::EmitBursts(float from, float to)
{
    for (const Burst& burst : m_bursts)
        if (burst.time > from && burst.time <= to)
            Emit(burst.count);
}

void ParticleSystem::Emit(int count)
{
    // Free places under the limit. Taking the smaller count first keeps the unsigned subtraction
    // from wrapping when maxParticles was lowered below the number alive. With a limit of 100 and
    // 90 alive, a burst of 30 yields 10 and the rest is lost.
    const auto room = static_cast<int>(static_cast<std::size_t>(maxParticles) -
                                       std::min<std::size_t>(m_x.size(), static_cast<std::size_t>(maxParticles)));
    count = std::min(count, room);
    if (count <= 0 || startLifetime <= 0.0f)
        return;
    const Vector3 origin = transform()->position();
    constexpr float DEG = std::numbers::pi_v<float> / 180.0f;
    for (int i = 0; i < count; ++i)
    {
        // 90 degrees points straight up and the spread is centred on it: a spread of 30 gives
        // angles from 75 up to just under 105.
        const float angle = (90.0f + (NextRandom() - 0.5f) * spread) * DEG;
        m_x.push_back(origin.x);
        m_y.push_back(origin.y);
        m_vx.push_back(std::cos(angle) * startSpeed);
        m_vy.push_back(std::sin(angle) * startSpeed);
        m_age.push_back(0.0f);
        // Fixed at birth, so a later change of startLifetime affects only new particles.
        m_life.push_back(startLifetime);
    }
}

float ParticleSystem::SizeAt(float f) const
{
    if (m_sizeKeys.empty())
        return startSize;
    if (f <= m_sizeKeys.front().t)
        return startSize * m_sizeKeys.front().value;
    for (std::size_t i = 1; i < m_sizeKeys.size(); ++i)
        if (f <= m_sizeKeys[i].t)
        {
            const SizeKey& a = m_sizeKeys[i - 1];
            const SizeKey& b = m_sizeKeys[i];
            const float u = b.t > a.t ? (f - a.t) / (b.t - a.t) : 1.0f;
            return startSize * (a.value + (b.value - a.value) * u);
        }
    return startSize * m_sizeKeys.back().value;
}

Color ParticleSystem::ColorAt(float f) const
{
    // Keys tint the start colour channel by channel, so a white opaque key leaves it unchanged and
    // a key with alpha 0 hides the particle.
    auto times = [this](const Color& c) {
        return Color{m_startColor.r * c.r, m_startColor.g * c.g, m_startColor.b * c.b, m_startColor.a * c.a};
    };
    if (m_colorKeys.empty())
        return m_startColor;
    if (f <= m_colorKeys.front().t)
        return times(m_colorKeys.front().value);
    for (std::size_t i = 1; i < m_colorKeys.size(); ++i)
        if (f <= m_colorKeys[i].t)
        {
            const ColorKey& a = m_colorKeys[i - 1];
            const ColorKey& b = m_colorKeys[i];
            const float u = b.t > a.t ? (f - a.t) / (b.t - a.t) : 1.0f;
            auto mix = [u](float x, float y) { return x + (y - x) * u; };
            return times(Color{mix(a.value.r, b.value.r), mix(a.value.g, b.value.g), mix(a.value.b, b.value.b),
                               mix(a.value.a, b.value.a)});
        }
    return times(m_colorKeys.back().value);
}

void ParticleSystem::GetDrawData(DrawData& out) const
{
    const std::size_t n = m_x.size();
    // The output arrays are refilled in place, so a caller that passes the same object again can
    // reuse their memory.
    out.x.assign(m_x.begin(), m_x.end());
    out.y.assign(m_y.begin(), m_y.end());
    out.size.resize(n);
    out.color.resize(n);
    // Clamped before scaling so that the result fits a byte, and rounded to the nearest: 0.5
    // becomes 127.5 and then 128.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (std::size_t i = 0; i < n; ++i)
    {
        const float f = m_life[i] > 0.0f ? m_age[i] / m_life[i] : 1.0f;
        out.size[i] = SizeAt(f);
        const Color c = ColorAt(f);
        out.color[i] = Color32{byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
    }
}

float ParticleSystem::NextRandom()
{
    // xorshift32: the same system with the same settings emits the same particles.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    // Keeps the upper 24 bits, which a float holds exactly, so the result is at least 0 and stays
    // below 1.
    return static_cast<float>(m_random >> 8) / static_cast<float>(1u << 24);
}

// Scene files can name only the settings listed here, so a new one needs its line. The colour,
// burst and curve settings are plain strings to the loader; their syntax is checked later by
// ApplySettings, which warns instead of refusing the file.
void RegisterFxComponents()
{
    ComponentRegistry::Register<ParticleSystem>("ParticleSystem",
                                                {
                                                    Field("duration", &ParticleSystem::duration),
                                                    Field("looping", &ParticleSystem::looping),
                                                    Field("playOnAwake", &ParticleSystem::playOnAwake),
                                                    Field("startLifetime", &ParticleSystem::startLifetime),
                                                    Field("startSpeed", &ParticleSystem::startSpeed),
                                                    Field("startSize", &ParticleSystem::startSize),
                                                    Field("startColor", &ParticleSystem::startColor),
                                                    Field("spread", &ParticleSystem::spread),
                                                    Field("gravity", &ParticleSystem::gravity),
                                                    Field("emissionRate", &ParticleSystem::emissionRate),
                                                    Field("bursts", &ParticleSystem::bursts),
                                                    Field("maxParticles", &ParticleSystem::maxParticles),
                                                    Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime),
                                                    Field("colorOverLifetime", &ParticleSystem::colorOverLifetime),
                                                });
}
} // namespace hk::engine
