#pragma once
// The rewarded-advertisement bridge, on the scene object "AdsManager": holds the Android
// object of the application's advertising class, forwards the initialisation and show
// requests to it, and counts the rewards the Android side reports through the message
// "OnReward". Scripts reach it through PanelMgr's SetAds, InitAds and ShowAds.
//
// Main thread only.

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/services/AndroidJavaObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hk
{
namespace engine
{
class Button;
class Text;
} // namespace engine

// In its own namespace: the name would clash with the test programs' namespace hk::test.
namespace platform
{
class test : public engine::Behaviour
{
public:
    static constexpr const char* OBJECT_NAME = "AdsManager";
    static constexpr const char* ANDROID_CLASS = "com.marrow.kelt.ShowAds";
    // How long a show request holds off the next one, in seconds of game time.
    static constexpr float SHOW_GUARD_SECONDS = 1.0f;

    test() = default;
    // A copy (a template instance) makes its own Android object when it wakes.
    test(const test& other);

    void Awake() override;

    void InitAds();
    // Ignored while an earlier request is less than SHOW_GUARD_SECONDS old.
    void ShowAds();
    void SetEndShow();
    void OnReward();

    std::int32_t num = 0;
    engine::Ref<engine::Text> t;
    engine::Ref<engine::Button> initBtn;
    engine::Ref<engine::Button> playBtn;
    std::unique_ptr<engine::AndroidJavaObject> ao;
    std::string PT;
    std::string APPID;
    std::string ADSID;
    std::function<void()> callBack;
    bool isADSing = false;

private:
    engine::Routine EndShowLater();
};

} // namespace platform

void RegisterAdsComponents();
} // namespace hk
