#pragma once
// What the login behaviour needs of the TapTap SDK (bootstrap, login, profile, anti-addiction
// kit), as one interface. A device build puts the vendor's SDK behind it; the desktop form
// (DesktopTapTapSdk) answers from settings so that every branch of the login can be walked.
//
// Asynchronous operations hand back a call that completes later; the login routine polls it
// once per frame, so every continuation runs on the main thread. Main thread only.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace hk
{
enum class TapRegionType
{
    CN,
    IO,
};

// The bootstrap configuration (TapConfig.Builder ... ConfigBuilder()).
struct TapConfig
{
    std::string ClientID;
    std::string ClientToken; // a secret: never logged
    std::string ServerURL;
    TapRegionType RegionType = TapRegionType::CN;
};

struct AntiAddictionConfig
{
    std::string gameId;
    bool showSwitchAccount = false;
    bool useTapLogin = false;
};

struct TapProfile
{
    std::string openid;
    std::string name;
};

// The user of an interactive login. Its text form names the user and never holds a token.
struct TDSUser
{
    std::string ObjectId;
    std::string ToString() const { return "TDSUser(" + ObjectId + ")"; }
};

// A failure that carries TapTap's own error code and message.
class TapError : public std::runtime_error
{
public:
    TapError(int errorCode, std::string errorMessage)
        : std::runtime_error("TapError " + std::to_string(errorCode) + ": " + errorMessage), code(errorCode),
          message(std::move(errorMessage))
    {
    }
    int code;
    std::string message;
};

// An operation in progress: done once it has a value or an error.
template <class T> struct SdkCall
{
    bool done = false;
    T value{};
    std::exception_ptr error;

    void Complete(T v)
    {
        value = std::move(v);
        done = true;
    }
    void Fail(std::exception_ptr e)
    {
        error = std::move(e);
        done = true;
    }
};
template <class T> using SdkCallPtr = std::shared_ptr<SdkCall<T>>;

// The anti-addiction kit's report: a code (500: the player may play) and a message.
using AntiAddictionCallback = std::function<void(int code, const std::string& errorMessage)>;

class ITapTapSdk
{
public:
    virtual ~ITapTapSdk() = default;

    virtual void TapBootstrapInit(const TapConfig& config) = 0;
    // Completes when the player is already signed in to TapTap, fails otherwise.
    virtual SdkCallPtr<std::string> GetAccessToken() = 0;
    virtual SdkCallPtr<TapProfile> GetProfile() = 0;
    // The interactive login; its failures may be TapErrors.
    virtual SdkCallPtr<TDSUser> LoginWithTapTap() = 0;

    virtual void AntiAddictionInit(const AntiAddictionConfig& config, AntiAddictionCallback callback) = 0;
    virtual void AntiAddictionStartup(const std::string& userIdentifier, bool useTapLogin) = 0;
    virtual void AntiAddictionEnterGame() = 0;
    virtual void AntiAddictionLeaveGame() = 0;
};

// The SDK the login behaviour uses: the one installed, else the desktop form configured by
// the settings service, made on first use.
ITapTapSdk& TapTapSdk();
// Replaces the SDK (a device build's at start; tests). Null goes back to the default.
void SetTapTapSdk(std::shared_ptr<ITapTapSdk> sdk);
} // namespace hk
