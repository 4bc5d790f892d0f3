/*
 * Builds one batch of textured quads from a particle system's draw data and sends it to the render
 * device. Draw copies the visible particles into the vertex buffer without gaps, then extends the
 * index buffer only if this batch has more quads than any before. UnderCanvas is a separate test
 * on the object's ancestors.
 */
#include "engine/render/detail/ParticleDrawer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/detail/RenderDevice.h"
#include "engine/ui/Canvas.h"

#include <cmath>

namespace hk::engine::detail
{
ParticleDrawer& ParticleDrawer::Get()
{
    static ParticleDrawer drawer;
    return drawer;
}

bool UnderCanvas(const ParticleSystem& system)
{
    // The walk starts at the system's own transform, so a canvas on the same object counts.
    for (const Transform* t = system.transform(); t; t = t->parent())
        if (t->gameObject()->GetComponent<Canvas>())
            return true;
    return false;
}

void ParticleDrawer::Draw(const ParticleSystem& system, const WorldPlacement& placement)
{
    if (system.particleCount() == 0)
        return;
    system.GetDrawData(m_particles);
    const std::size_t n = m_particles.x.size();
    m_vertices.resize(n * 4);
    // The sign of the scale moves centres but must not flip quads. With y scale -100 and origin
    // 500, a particle at y 2 of size 0.5 is centred at 300 and spans 275 to 325.
    const float halfX = std::fabs(placement.scaleX) / 2.0f;
    const float halfY = std::fabs(placement.scaleY) / 2.0f;
    std::size_t quads = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const Color32 c = m_particles.color[i];
        const float size = m_particles.size[i];
        if (c.a == 0 || !(size > 0.0f))
            continue;
        const float cx = placement.originX + m_particles.x[i] * placement.scaleX;
        const float cy = placement.originY + m_particles.y[i] * placement.scaleY;
        const float hx = size * halfX;
        const float hy = size * halfY;
        const SDL_Color colour{c.r, c.g, c.b, c.a};
        // Indexed by `quads`, not `i`: skipped particles leave no hole, so the first quads * 4
        // vertices are the ones to draw.
        SDL_Vertex* v = &m_vertices[quads * 4];
        v[0] = {{cx - hx, cy - hy}, colour, {0.0f, 0.0f}};
        v[1] = {{cx + hx, cy - hy}, colour, {1.0f, 0.0f}};
        v[2] = {{cx + hx, cy + hy}, colour, {1.0f, 1.0f}};
        v[3] = {{cx - hx, cy + hy}, colour, {0.0f, 1.0f}};
        ++quads;
    }
    if (quads == 0)
        return;
    // Every quad is two triangles over its four corners; the pattern only depends on the count.
    for (std::size_t q = m_indices.size() / 6; q < quads; ++q)
    {
        const int first = static_cast<int>(q * 4);
        for (const int corner : {0, 1, 2, 0, 2, 3})
            m_indices.push_back(first + corner);
    }
    RenderDevice& device = RenderDevice::Get();
    device.Geometry(device.ParticleDot(), m_vertices.data(), static_cast<int>(quads * 4), m_indices.data(),
                    static_cast<int>(quads * 6));
}
} // namespace hk::engine::detail
