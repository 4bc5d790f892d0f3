#pragma once
// The base of the widgets that show something: a tint, whether pointer rays stop on it, and
// the material it draws with (none: the default material).

#include "engine/assets/Material.h"
#include "engine/core/Behaviour.h"
#include "engine/ui/Color.h"

#include <memory>

namespace hk::engine
{
class Graphic : public Behaviour
{
public:
    Color color = Color::white();
    bool raycastTarget = true;
    std::shared_ptr<Material> material;
    // Set when the sprite or texture it should show could not be had (logged where it failed):
    // such a graphic draws nothing until code gives it one.
    bool assetMissing = false;

protected:
    Graphic() = default;
    Graphic(const Graphic&) = default;
};
} // namespace hk::engine
