// Sign-in and anti-addiction through the desktop TapTap SDK: every launch the login meets
// (first, with a stored guest, already signed in), the interactive login's outcomes, the
// anti-addiction kit's report, and the settings the behaviour refuses to start with.

#include "app/Settings.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/services/PlayerPrefs.h"
#include "platform/DesktopTapTapSdk.h"
#include "platform/TapTapSDK.h"
#include "support/TestSupport.h"

#include <charconv>
#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::GameObject;

// The id has 18 characters, the token 40, and the address uses https. The malformed cases further
// down break one of these at a time.
const std::string CLIENT_ID = "abcdefghij01234567";
const std::string CLIENT_TOKEN = "T0k3nT0k3nT0k3nT0k3nT0k3nT0k3nT0k3nT0k3n";
const std::string SERVER_URL = "https://login.example.org";

// The defaults give a complete, valid set, so a test can replace one value and keep the others
// good.
std::string SettingsJson(const std::string& id = CLIENT_ID, const std::string& token = CLIENT_TOKEN,
                         const std::string& url = SERVER_URL)
{
    return R"({"TapTapClientId": ")" + id + R"(", "TapTapClientToken": ")" + token + R"(", "TapTapServerUrl": ")" +
           url + R"("})";
}

// The whole text must be one number in range: from_chars reports overflow in ec, and the end check
// turns down trailing characters such as the x in \"12x\". A leading minus is accepted.
bool IsDecimalInt32(const std::string& text)
{
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

class TapTapSdkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Engine objects, stored preferences and settings are shared by the process, so a guest
        // identity left behind would turn a first launch into a later one.
        engine::Runtime::Reset();
        engine::PlayerPrefs::DeleteAll();
        Settings::Instance().LoadText(SettingsJson(), "settings.json");
    }
    void TearDown() override
    {
        engine::Runtime::Reset();
        engine::PlayerPrefs::DeleteAll();
        Settings::Instance().Clear();
        // A destroyed behaviour still calls LeaveGame, so the SDK is taken away after the engine
        // has been reset.
        SetTapTapSdk(nullptr);
    }

    // The login object with its button and panel, started as the consent screen would.
    void Launch(DesktopTapTapScript script = {})
    {
        // The SDK is installed before the behaviour exists, because the behaviour reaches it
        // through the global set here.
        sdk = std::make_shared<DesktopTapTapSdk>(std::move(script));
        SetTapTapSdk(sdk);
        sdkBtn = GameObject::Create("TapTapButton");
        loginPanel = GameObject::Create("LoginPanel");
        // Both controls start hidden, so if they are visible afterwards the behaviour has shown
        // them.
        sdkBtn->SetActive(false);
        loginPanel->SetActive(false);
        GameObject* login = GameObject::Create("TapTapLogin");
        behaviour = login->AddComponent<TapTapSDK>();
        // These fields have to be set before the tick below, which runs Start and needs them.
        behaviour->sdkBtn = sdkBtn;
        behaviour->loginObj = loginPanel;
        engine::Runtime::Tick(0.02f); // Start
    }
    static void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            engine::Runtime::Tick(0.02f);
    }
    // Returns the calls made since the last time and moves the mark forward, so consecutive checks
    // do not see the same call twice. The mark belongs to one SDK object and must go back to zero
    // when a test launches again and then takes calls.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls = sdk->calls();
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(seen));
        seen = sdk->calls().size();
        return calls;
    }
    // The expected text holds the id, address and region but not the client token, so the token is
    // checked through bootstrapConfig instead.
    std::string Bootstrap() const
    {
        return "TapBootstrap.Init(ClientID=" + CLIENT_ID + ", ServerURL=" + SERVER_URL + ", RegionType=CN)";
    }
    std::string AntiInit(bool useTapLogin) const
    {
        return "AntiAddictionUIKit.Init(gameId=" + CLIENT_ID +
               ", showSwitchAccount=false, useTapLogin=" + (useTapLogin ? "true" : "false") + ")";
    }

    std::shared_ptr<DesktopTapTapSdk> sdk;
    std::size_t seen = 0;
    GameObject* sdkBtn = nullptr;
    GameObject* loginPanel = nullptr;
    TapTapSDK* behaviour = nullptr;
    test::LogCapture log;
};

TEST_F(TapTapSdkTest, FirstLaunchOffersTheLoginAndTheGuestButtonStartsAntiAddiction)
{
    // With no stored guest and nobody signed in, both ways in are offered.
    Launch();
    EXPECT_TRUE(loginPanel->activeSelf());
    EXPECT_TRUE(sdkBtn->activeSelf());
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{Bootstrap(), "TapLogin.GetAccessToken()"}));
    ASSERT_TRUE(sdk->bootstrapConfig());
    EXPECT_EQ(sdk->bootstrapConfig()->ClientToken, CLIENT_TOKEN);

    Frames(2);
    EXPECT_TRUE(log.Contains("当前未登录"));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TDSUser.LoginWithTapTap()"}));
    EXPECT_TRUE(loginPanel->activeSelf()) << "the interactive login waits for the player";

    // The press itself stores the identity, hides the panel and initialises the kit; Startup and
    // EnterGame follow on the next frame.
    behaviour->onClickLocal();
    const std::string guest = engine::PlayerPrefs::GetString(TapTapSDK::ANTI_ID_KEY);
    EXPECT_TRUE(IsDecimalInt32(guest)) << guest;
    EXPECT_EQ(behaviour->userIdentifier, guest);
    EXPECT_FALSE(loginPanel->activeSelf());
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{AntiInit(false)}));
    Frames(1);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"AntiAddictionUIKit.Startup(" + guest + ", false)",
                                                     "AntiAddictionUIKit.EnterGame()"}));
}

TEST_F(TapTapSdkTest, GuestIdentitiesComeFromTheSecureSourceNotTheClock)
{
    // Players who press the guest button in the same tick must not share an identity.
    Launch();
    // No tick runs between the two presses, so an identity made from the clock would come out the
    // same. The second press also makes a new identity instead of reusing the stored one.
    behaviour->onClickLocal();
    std::string first = behaviour->userIdentifier;
    behaviour->onClickLocal();
    EXPECT_TRUE(IsDecimalInt32(behaviour->userIdentifier));
    EXPECT_NE(behaviour->userIdentifier, first);
}

TEST_F(TapTapSdkTest, LaterLaunchStartsWithTheStoredGuestAndStillOffersTapTap)
{
    // Guest identities are signed 32-bit numbers, so a negative one is normal and must reach
    // Startup unchanged.
    engine::PlayerPrefs::SetString(TapTapSDK::ANTI_ID_KEY, "-1234567");
    Launch();
    // The stored guest makes the panel unnecessary, but the button stays so the player can still
    // move to an account.
    EXPECT_FALSE(loginPanel->activeSelf());
    EXPECT_TRUE(sdkBtn->activeSelf());
    // The started routine's first step comes before the bootstrap.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{AntiInit(false), Bootstrap(), "TapLogin.GetAccessToken()"}));
    Frames(2);
    std::vector<std::string> calls = TakeCalls();
    // The guest enters the game first, and the interactive login is started after that.
    EXPECT_EQ(calls, (std::vector<std::string>{"AntiAddictionUIKit.Startup(-1234567, false)",
                                               "AntiAddictionUIKit.EnterGame()", "TDSUser.LoginWithTapTap()"}));
}

TEST_F(TapTapSdkTest, LaunchAlreadySignedInUsesTheProfileOpenId)
{
    DesktopTapTapScript script;
    // The scripted SDK now answers as if an account were signed in already, so the calls below
    // include GetProfile and no LoginWithTapTap.
    script.signedInOpenId = "open-42";
    Launch(script);
    Frames(3);
    EXPECT_TRUE(log.Contains("已登录"));
    EXPECT_FALSE(log.Contains("当前未登录"));
    EXPECT_TRUE(behaviour->useTapLogin);
    EXPECT_FALSE(loginPanel->activeSelf());
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{Bootstrap(), "TapLogin.GetAccessToken()", "TapLogin.GetProfile()",
                                                     AntiInit(true), "AntiAddictionUIKit.Startup(open-42, true)",
                                                     "AntiAddictionUIKit.EnterGame()"}));
}

TEST_F(TapTapSdkTest, InteractiveLoginOutcomes)
{
    struct Case
    {
        const char* setting;
        const char* line;
        bool signedIn;
    };
    for (const Case& c : {Case{"success:obj-9", "login Success:TDSUser(obj-9)", true},
                          Case{"error:40301:access denied", "Login Error:40301 message:access denied", false},
                          Case{"fail:network down", "Login Error:network down", false}})
    {
        SCOPED_TRACE(c.setting);
        // Each case needs a first launch, so the fixture is taken down and set up again by hand
        // inside the one test.
        TearDown();
        SetUp();
        // Launch makes a new SDK with an empty call list, and the old mark would point past its
        // end.
        seen = 0;
        DesktopTapTapScript script;
        // The text before the first colon picks the outcome. After it come the user id, the error
        // code and message, or just a message.
        ASSERT_TRUE(ParseDesktopLogin(c.setting, script));
        log.Clear();
        Launch(script);
        Frames(4);
        EXPECT_TRUE(log.Contains(c.line));
        // A success hides the panel; after a failure it stays, so the player can choose again.
        EXPECT_EQ(loginPanel->activeSelf(), !c.signedIn);
        EXPECT_EQ(behaviour->useTapLogin, c.signedIn);
        std::vector<std::string> calls = TakeCalls();
        if (c.signedIn)
        {
            EXPECT_EQ(behaviour->userIdentifier, "obj-9");
            EXPECT_EQ(calls.back(), "AntiAddictionUIKit.EnterGame()");
            // The account's object id takes the place of a guest number, and the true flag marks
            // it as a TapTap login.
            EXPECT_EQ(calls[calls.size() - 2], "AntiAddictionUIKit.Startup(obj-9, true)");
        }
        else
        {
            // The failure ends the login task as its unhandled error; nothing starts.
            EXPECT_EQ(calls.back(), "TDSUser.LoginWithTapTap()");
            // The log was cleared before the launch, so this is the failure of this case alone.
            EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
        }
    }
}

TEST_F(TapTapSdkTest, AWaitingLoginThatCompletesLaterSignsIn)
{
    // The default script leaves the interactive login waiting until CompleteLogin is called.
    Launch();
    Frames(2);
    behaviour->onClickLocal(); // a guest first, then the TapTap account replaces it in memory
    const std::string guest = engine::PlayerPrefs::GetString(TapTapSDK::ANTI_ID_KEY);
    Frames(1);
    ASSERT_TRUE(sdk->CompleteLogin("obj-1"));
    Frames(3);
    EXPECT_EQ(behaviour->userIdentifier, "obj-1");
    // The stored value is still the guest's, so the account does not overwrite what a later launch
    // would read.
    EXPECT_EQ(engine::PlayerPrefs::GetString(TapTapSDK::ANTI_ID_KEY), guest);
    std::vector<std::string> calls = TakeCalls();
    // The guest had already initialised the kit with false; the account initialises it once more,
    // with true.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), AntiInit(true)), 1);
    EXPECT_EQ(calls.back(), "AntiAddictionUIKit.EnterGame()");
}

TEST_F(TapTapSdkTest, CodeFiveHundredHidesBothControlsAndOtherCodesOnlyLog)
{
    Launch();
    behaviour->onClickLocal();
    Frames(1);
    // Drops the calls of the launch and the guest login, so the checks below see just what the
    // reports cause.
    TakeCalls();
    loginPanel->SetActive(true); // as if shown again, to see that only 500 hides it

    sdk->DeliverAntiCallback(1030, "time limit");
    EXPECT_TRUE(log.Contains("code: 1030 error Message: time limit"));
    EXPECT_FALSE(log.Contains("玩家登录后判断当前玩家可以进行游戏"));
    EXPECT_TRUE(sdkBtn->activeSelf());
    EXPECT_TRUE(loginPanel->activeSelf());
    // Code 1030 writes a log line but changes no control and sends nothing back to the SDK.
    EXPECT_TRUE(TakeCalls().empty());

    sdk->DeliverAntiCallback(500, "ok");
    EXPECT_FALSE(sdkBtn->activeSelf());
    EXPECT_FALSE(loginPanel->activeSelf());
    EXPECT_TRUE(log.Contains("玩家登录后判断当前玩家可以进行游戏"));
    EXPECT_TRUE(log.Contains("code: 500 error Message: ok"));
    // This EnterGame comes on top of the one sent after Startup.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"AntiAddictionUIKit.EnterGame()"}));
}

TEST_F(TapTapSdkTest, DestroyingTheBehaviourLeavesTheGame)
{
    Launch();
    // Clears the launch calls, leaving LeaveGame as the sole call to expect.
    TakeCalls();
    engine::Object::DestroyImmediate(behaviour->gameObject());
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"AntiAddictionUIKit.LeaveGame()"}));
}

TEST_F(TapTapSdkTest, MalformedSettingsAreOneErrorNamingTheKeyAndTheSdkStaysOff)
{
    struct Case
    {
        std::string json;
        const char* key;
    };
    // In order: an id of 17 characters, a token of 41, an address without https, and a token that
    // is absent.
    const Case cases[] = {
        {SettingsJson(CLIENT_ID.substr(1)), "TapTapClientId"},
        {SettingsJson(CLIENT_ID, CLIENT_TOKEN + "x"), "TapTapClientToken"},
        {SettingsJson(CLIENT_ID, CLIENT_TOKEN, "http://login.example.org"), "TapTapServerUrl"},
        {R"({"TapTapClientId": ")" + CLIENT_ID + R"(", "TapTapServerUrl": ")" + SERVER_URL + R"("})",
         "TapTapClientToken"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        TearDown();
        SetUp();
        // SetUp has just loaded valid settings. LoadText has to replace them as a whole, or the
        // case without a token would still find the earlier one.
        Settings::Instance().LoadText(c.json, "settings.json");
        log.Clear();
        Launch();
        // Tries both buttons, a few frames and the destruction, so a path that ignores the failed
        // start would show up as a call.
        behaviour->onClickLocal();
        behaviour->onClickTapTap();
        Frames(3);
        engine::Object::DestroyImmediate(behaviour->gameObject());
        EXPECT_TRUE(sdk->calls().empty());
        // One error in total, although the behaviour is used several times after the failed start.
        ASSERT_EQ(log.Count(engine::LogType::Error), 1u);
        EXPECT_TRUE(log.Contains(std::string("setting ") + c.key));
        // A refused start must not leave a guest identity behind, or the next launch would count
        // as a later one.
        EXPECT_FALSE(engine::PlayerPrefs::HasKey(TapTapSDK::ANTI_ID_KEY));
    }
}

TEST_F(TapTapSdkTest, TheClientTokenIsNeverLogged)
{
    DesktopTapTapScript script;
    script.signedInOpenId = "open-1";
    Launch(script);
    Frames(3);
    // Without entries the loop below would pass without checking anything.
    ASSERT_FALSE(log.entries().empty());
    for (const auto& e : log.entries())
        EXPECT_EQ(e.condition.find(CLIENT_TOKEN), std::string::npos) << e.condition;
}

TEST_F(TapTapSdkTest, DesktopAnswersComeFromSettings)
{
    // These settings hold the desktop answers without the client keys, so they serve for reading
    // the script and not for a launch.
    Settings::Instance().LoadText(R"({"TapTapDesktopOpenId": "open-7", "TapTapDesktopLogin": "error:5:bad",
                                      "TapTapDesktopAntiCode": 500, "TapTapDesktopAntiMessage": "fine"})",
                                  "settings.json");
    DesktopTapTapScript script = DesktopTapTapScript::FromSettings(Settings::Instance());
    EXPECT_EQ(script.signedInOpenId, "open-7");
    EXPECT_EQ(script.login, DesktopTapTapScript::Login::TapTapError);
    EXPECT_EQ(script.loginErrorCode, 5);
    EXPECT_EQ(script.loginError, "bad");
    EXPECT_EQ(script.antiCode, 500);
    EXPECT_EQ(script.antiMessage, "fine");

    // A configured report arrives after Startup.
    Settings::Instance().LoadText(SettingsJson(), "settings.json");
    // The launch needs the valid client settings loaded just above; the desktop answers travel in
    // script.
    Launch(script);
    Frames(3);
    // The configured code 500 has arrived within the three frames and hidden the button.
    EXPECT_FALSE(sdkBtn->activeSelf());
    EXPECT_TRUE(log.Contains("code: 500 error Message: fine"));

    // Rejected are a success without an id, a code that is not a number, an error without a
    // message and an unknown word. A rejected text leaves the login at Wait.
    for (const char* bad : {"", "success:", "error:x:y", "error:12", "later"})
    {
        DesktopTapTapScript s;
        EXPECT_FALSE(ParseDesktopLogin(bad, s)) << bad;
        EXPECT_EQ(s.login, DesktopTapTapScript::Login::Wait);
    }
    Settings::Instance().LoadText(R"({"TapTapDesktopLogin": "later"})", "settings.json");
    log.Clear();
    // The return value is not needed. A bad value in the settings does not throw but gives one
    // logged error that names its key.
    DesktopTapTapScript::FromSettings(Settings::Instance());
    EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("TapTapDesktopLogin"));
}
} // namespace
} // namespace hk
