/*
 * Takes a camera's picture size from its target texture, or from the screen without one, and
 * leaves the drawing to detail::DrawCamera.
 */
#include "engine/render/Camera.h"

#include "engine/core/Application.h"
#include "engine/render/RenderTexture.h"

namespace hk::engine
{
namespace detail
{
void DrawCamera(Camera& camera);
}

int Camera::pixelWidth() const
{
    return m_targetTexture ? m_targetTexture->width() : Screen::width();
}
int Camera::pixelHeight() const
{
    return m_targetTexture ? m_targetTexture->height() : Screen::height();
}

void Camera::Render()
{
    detail::DrawCamera(*this);
}
} // namespace hk::engine
