#include "app/AppRegistration.h"

#include "app/StartUp.h"
#include "engine/ComponentRegistry.h"

namespace hk
{
void RegisterAppComponents()
{
    engine::ComponentRegistry::Register<StartUp>("StartUp", {
        engine::Field("paritcles", &StartUp::paritcles),
    });
}
} // namespace hk
