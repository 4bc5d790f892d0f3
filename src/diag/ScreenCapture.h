#pragma once
// Takes a picture of what the game's cameras show: each found camera draws, in order, into an
// off-screen target of the screen's size, and the result comes back as a readable RGB24
// texture. Init finds the cameras by the names of their objects. Main thread only.

#include "engine/core/Ref.h"
#include "engine/render/Camera.h"

#include <memory>
#include <string>
#include <vector>

namespace hk
{
namespace engine
{
class Texture2D;
}

class ScreenCapture
{
public:
    // The names of the objects that carry the cameras, in drawing order.
    static const std::vector<std::string> s_camNameList;
    // The cameras Init found; each Init appends again.
    static std::vector<engine::Ref<engine::Camera>> s_camList;

    static void Init();
    // A new texture of the screen's size; the caller owns it.
    static std::shared_ptr<engine::Texture2D> StartScreenCapture();
};
} // namespace hk
