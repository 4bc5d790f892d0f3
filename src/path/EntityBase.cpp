#include "path/EntityBase.h"

namespace hk
{
void EntityBase::setPos(engine::Vector2 vpos)
{
    pos = vpos;
    block.clear();
    if (id != 1 && id != 2)
        block.push_back(vpos);
}
} // namespace hk
