/*
 * Copies the template through Object::Instantiate, which needs m_root to be set already.
 */
#include "engine/assets/Prefab.h"

namespace hk::engine
{
Prefab::~Prefab() = default;

GameObject* Prefab::Instantiate(Transform* parent, bool instantiateInWorldSpace) const
{
    return Object::Instantiate(*m_root, parent, instantiateInWorldSpace);
}
} // namespace hk::engine
