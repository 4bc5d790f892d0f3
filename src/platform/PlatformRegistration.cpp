#include "platform/PlatformRegistration.h"

#include "platform/TapTapSDK.h"
#include "platform/test.h"

namespace hk
{
void RegisterPlatformComponents()
{
    RegisterTapTapComponents();
    RegisterAdsComponents();
}
} // namespace hk
