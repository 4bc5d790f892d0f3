/*
 * Passes advertisement requests from the scene to an Android object and turns the reports that
 * come back into a reward count. Awake makes that object, so before it runs a request reaches
 * nothing on the Android side. ShowAds raises isADSing and starts a coroutine that lowers it again
 * through SetEndShow, while OnReward raises the count, refreshes the text and runs callBack.
 */
#include "platform/test.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListenerMethods.h"
#include "engine/ui/Text.h"

namespace hk
{
namespace platform
{
// The Android object is held by a unique_ptr and is not copied; callBack and isADSing are not
// carried over either, so a copy made during a show starts with no callback and is not held off.
test::test(const test& other)
    : engine::Behaviour(other), num(other.num), t(other.t), initBtn(other.initBtn), playBtn(other.playBtn),
      PT(other.PT), APPID(other.APPID), ADSID(other.ADSID)
{
}

void test::Awake()
{
    ao = std::make_unique<engine::AndroidJavaObject>(ANDROID_CLASS);
}

void test::InitAds()
{
    if (ao)
        ao->Call("Init", PT, APPID);
}

void test::ShowAds()
{
    if (isADSing)
        return;
    isADSing = true;
    // Time alone ends the hold-off: OnReward does not touch the flag, so a reward neither shortens
    // nor extends it.
    StartCoroutine(EndShowLater());
    if (ao)
        ao->Call("Show", ADSID);
}

void test::SetEndShow()
{
    isADSing = false;
}

void test::OnReward()
{
    ++num;
    if (t)
        t->text = std::to_string(num);
    if (callBack)
        callBack();
}

engine::Routine test::EndShowLater()
{
    co_await engine::WaitForSeconds{SHOW_GUARD_SECONDS};
    SetEndShow();
}

} // namespace platform

void RegisterAdsComponents()
{
    using platform::test;
    engine::ComponentRegistry::Register<test>("test", {
                                                          engine::Field("num", &test::num),
                                                          engine::Field("t", &test::t),
                                                          engine::Field("initBtn", &test::initBtn),
                                                          engine::Field("playBtn", &test::playBtn),
                                                          engine::Field("PT", &test::PT),
                                                          engine::Field("APPID", &test::APPID),
                                                          engine::Field("ADSID", &test::ADSID),
                                                      });
    // Buttons may be bound to these in the scene; the Android side sends "OnReward" by name.
    engine::ListenerMethods::Register<test>("InitAds", &test::InitAds);
    engine::ListenerMethods::Register<test>("ShowAds", &test::ShowAds);
    engine::ListenerMethods::Register<test>("SetEndShow", &test::SetEndShow);
    engine::ListenerMethods::Register<test>("OnReward", &test::OnReward);
}
} // namespace hk
