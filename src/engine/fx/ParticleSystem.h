#pragma once
// A 2D particle system on a game object, simulated on the game clock in its Update: particles
// are emitted at the object's world position at a steady rate and in timed bursts, fly off at a
// start speed inside a spread angle around the world's up direction, fall with gravity and die
// after their lifetime; their size and colour follow curves over their life. A system runs for
// `duration` seconds, again and again when looping. Particles live in a structure of arrays, so
// a step is a few tight loops over floats.
//
// Templates set the public fields (docs/formats.md); curves and bursts are texts:
//   sizeOverLifetime  "0:1 1:0"                 life fraction : multiplier of startSize
//   colorOverLifetime "0:#FFFFFFFF 1:#FFFFFF00" life fraction : multiplier of startColor
//   bursts            "0:30 0.5:10"             seconds into the run : particle count
// Values out of range (negative rate, lifetime, duration, speed or size; more particles than
// MAX_PARTICLES; a curve or burst text that does not parse) are clamped or dropped, with one
// warning per system naming them, when the system wakes.

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/ui/Color.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hk::engine
{
class ParticleSystem final : public Behaviour
{
public:
    static constexpr int MAX_PARTICLES = 100000;

    // What a renderer draws: one entry per live particle, in world units.
    struct DrawData
    {
        std::vector<float> x;
        std::vector<float> y;
        std::vector<float> size;
        std::vector<Color32> color;
    };

    float duration = 5.0f;
    bool looping = true;
    bool playOnAwake = true;
    float startLifetime = 1.0f;
    float startSpeed = 5.0f;
    float startSize = 1.0f;
    std::string startColor = "#FFFFFFFF";
    // Degrees around the object's up direction; 360 sends particles every way.
    float spread = 30.0f;
    Vector2 gravity{0.0f, 0.0f};
    float emissionRate = 10.0f; // particles per second
    std::string bursts;
    int maxParticles = 1000;
    std::string sizeOverLifetime;
    std::string colorOverLifetime;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Starts a run from its beginning (live particles stay); its first bursts are emitted now.
    // A system played on waking emits them at its first step instead, from where it is then,
    // so that whoever makes or shows an effect can put it in place first.
    void Play();
    // Stops emitting; live particles play out.
    void Stop();
    // Removes every live particle.
    void Clear();
    bool isPlaying() const { return m_playing; }
    // Emitting, or particles still alive.
    bool IsAlive() const { return m_playing || particleCount() > 0; }
    std::size_t particleCount() const { return m_x.size(); }
    // Seconds into the current run.
    float time() const { return m_time; }

    // Advances the system by `dt` seconds: emission, motion, ageing, death.
    void Step(float dt);
    // The live particles' positions, sizes and colours now.
    void GetDrawData(DrawData& out) const;
    // Re-reads the fields (after a change by code), clamping as on waking.
    void ApplySettings();

private:
    struct SizeKey
    {
        float t;
        float value;
    };
    struct ColorKey
    {
        float t;
        Color value;
    };
    struct Burst
    {
        float time;
        int count;
    };

    void Begin();
    void EmitStartBursts();
    void Emit(int count);
    void EmitBursts(float from, float to);
    float SizeAt(float lifeFraction) const;
    Color ColorAt(float lifeFraction) const;
    float NextRandom();

    // Settings as read, clamped.
    Color m_startColor = Color::white();
    std::vector<SizeKey> m_sizeKeys;
    std::vector<ColorKey> m_colorKeys;
    std::vector<Burst> m_bursts;
    bool m_settingsRead = false;

    // The live particles.
    std::vector<float> m_x, m_y, m_vx, m_vy, m_age, m_life;

    bool m_playing = false;
    bool m_startBurstsOwed = false;
    float m_time = 0.0f;
    float m_emitDebt = 0.0f;
    std::uint32_t m_random = 0x9E3779B9u;
};

// Registers ParticleSystem with the component registry under that name, with its fields.
void RegisterFxComponents();
} // namespace hk::engine
