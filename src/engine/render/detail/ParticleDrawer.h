#pragma once
// Draws a particle system: all its live particles in one geometry call, each a quad of the
// particle's size showing a soft round dot tinted with the particle's colour. The vertex and
// index buffers are kept and only grow, so a drawn frame allocates nothing once they are big
// enough.

#include "engine/fx/ParticleSystem.h"

#include <SDL.h>
#include <vector>

namespace hk::engine::detail
{
// Where world units land in the picture: pixel = origin + world × scale. A camera's y scale is
// negative (world up is picture down).
struct WorldPlacement
{
    float originX = 0.0f;
    float originY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

class ParticleDrawer
{
public:
    static ParticleDrawer& Get();

    // One drawing call for a system with visible particles, none otherwise.
    void Draw(const ParticleSystem& system, const WorldPlacement& placement);

private:
    ParticleSystem::DrawData m_particles;
    std::vector<SDL_Vertex> m_vertices;
    std::vector<int> m_indices;
};

// Whether the system's object or one above it holds a canvas: then that canvas draws it, in
// its place among the canvas's graphics, and the cameras' world drawing leaves it out.
bool UnderCanvas(const ParticleSystem& system);
} // namespace hk::engine::detail
