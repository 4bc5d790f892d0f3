#pragma once
// The base of the widgets that show something: a tint, whether pointer rays stop on it, and
// the material it draws with (none: the default material).

#include "engine/core/Behaviour.h"
#include "engine/assets/Material.h"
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

protected:
    Graphic() = default;
    Graphic(const Graphic&) = default;
};
} // namespace hk::engine
