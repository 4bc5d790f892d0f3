#pragma once
// The base behaviour of framework behaviours.

#include "engine/core/Behaviour.h"

namespace hk
{
class AppFacade;

class Base : public engine::Behaviour
{
public:
    // AppFacade::Instance(), fetched on first use and kept. Defined by the application shell.
    AppFacade* facade();

protected:
    Base() = default;
    Base(const Base& other) : engine::Behaviour(other) {}

private:
    AppFacade* m_Facade = nullptr;
};
} // namespace hk
