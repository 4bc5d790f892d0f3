/*
 * Ties the names used in scene data to C++ component types, their fields and the consent screen's
 * button handlers. The audio and platform parts add their own components through the two calls in
 * the middle.
 */
#include "app/AppRegistration.h"

#include "app/Privacy.h"
#include "app/StartUp.h"
#include "app/Test.h"
#include "audio/SceneSounds.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/ui/ListenerMethods.h"
#include "platform/PlatformRegistration.h"

namespace hk
{
void RegisterAppComponents()
{
    // The quoted name is separate from the member pointer: renaming the member leaves scenes
    // untouched, while changing the text, odd spelling included, changes what they must say.
    engine::ComponentRegistry::Register<StartUp>("StartUp", {
                                                                engine::Field("paritcles", &StartUp::paritcles),
                                                            });
    engine::ComponentRegistry::Register<Privacy>("Privacy", {
                                                                engine::Field("StartObj", &Privacy::StartObj),
                                                                engine::Field("TapTapObj", &Privacy::TapTapObj),
                                                            });
    // The network developer test, for scenes made to try a local game server.
    engine::ComponentRegistry::Register<Test>("Test", {});
    RegisterAudioServiceComponents();
    RegisterPlatformComponents();
    // The consent screen's buttons are bound to these in the scene.
    engine::ListenerMethods::Register<Privacy>("onClickUserMsg", &Privacy::onClickUserMsg);
    engine::ListenerMethods::Register<Privacy>("onClickPrivacy", &Privacy::onClickPrivacy);
    // These two names have a small "c" in "onclick", unlike the two above.
    engine::ListenerMethods::Register<Privacy>("onclickAgree", &Privacy::onclickAgree);
    engine::ListenerMethods::Register<Privacy>("onclickDisAgree", &Privacy::onclickDisAgree);
}
} // namespace hk
