#pragma once
// A behaviour that scenes configure to call one Lua function when it is first updated: with the
// scene object, and the parameter list when there is one.

#include "engine/core/Behaviour.h"

#include <string>
#include <vector>

namespace hk
{
class CallLuaBehaviour : public engine::Behaviour
{
public:
    // The dotted name of the Lua function.
    std::string luaFunName;
    // "pamamList": the field name scenes use.
    std::vector<std::string> pamamList;

    void Start() override;
};
} // namespace hk
