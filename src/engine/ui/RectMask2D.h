#pragma once
// Clips the graphics below its object to its object's rectangle; nested masks clip to the
// part they share.

#include "engine/core/Behaviour.h"

namespace hk::engine
{
class RectMask2D final : public Behaviour
{
};
} // namespace hk::engine
