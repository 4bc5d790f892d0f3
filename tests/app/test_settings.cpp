/*
 * Checks how Settings turns JSON text into typed values: known keys, unknown ones, malformed
 * values, environment overrides and defaults. Most tests load a short text into a local Settings
 * object and read it back, so little is shared between them; the exceptions are environment
 * variables, which are unset after use, and the static fields of AppConst. A load either succeeds
 * as a whole or throws SettingsError with a message naming the source and the key, and the
 * messages are part of what is tested.
 */
#include "app/AppConst.h"
#include "app/Settings.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace hk
{
namespace
{
// Every value here meets its key's rule, such as 22 characters for LuaSecretKey and 16 hexadecimal
// digits for PacketUnwrapKey. SocketAddress is left out, and tests rely on that: one reads it as
// empty, another supplies it from the environment.
const char* VALID = R"({
    "_note": "sample values",
    "WebUrl": "https://updates.example.org/game/",
    "ExtName": ".bundle",
    "LuaSecretKey": "abcdefghijklmnopqrstuv",
    "SocketPort": 7000,
    "PacketUnwrapKey": "0123456789abcdef"
})";

TEST(Settings, LoadsKnownKeysAndSkipsComments)
{
    test::LogCapture log;
    Settings s;
    s.LoadText(VALID, "settings.json");
    EXPECT_EQ(s.GetString("WebUrl"), "https://updates.example.org/game/");
    EXPECT_EQ(s.GetInt("SocketPort"), 7000);
    EXPECT_FALSE(s.Has("_note"));
    // A missing text key reads as empty and raises nothing; Require is the call that insists on a
    // key.
    EXPECT_EQ(s.GetString("SocketAddress"), "");
    EXPECT_EQ(log.Count(engine::LogType::Warning), 0u);

    // Copies the loaded values into static fields, where they stay after this test.
    AppConst::LoadSettings(s);
    EXPECT_EQ(AppConst::ExtName, ".bundle");
    EXPECT_EQ(AppConst::SocketPort, 7000);
    EXPECT_EQ(AppConst::SocketAddress, "");
}

TEST(Settings, UnknownKeyIsAWarningNotAnError)
{
    test::LogCapture log;
    Settings s;
    // The first two keys are one letter away from real ones and get a suggestion; Zebra is close
    // to none and gets a plain warning. The load itself succeeds.
    s.LoadText(R"({"WebUrll": "x", "SocketPrt": 1, "Zebra": 2})", "pkg/settings.json");
    EXPECT_TRUE(log.Contains("unknown key 'WebUrll' in pkg/settings.json (did you mean WebUrl?)"));
    EXPECT_TRUE(log.Contains("unknown key 'SocketPrt' in pkg/settings.json (did you mean SocketPort?)"));
    EXPECT_TRUE(log.Contains("unknown key 'Zebra' in pkg/settings.json"));
    // The text includes the key's name because the other two warnings do contain "did you mean".
    EXPECT_FALSE(log.Contains("'Zebra' in pkg/settings.json (did you mean"));
}

TEST(Settings, MalformedInputNamesTheFileAndKey)
{
    struct Case
    {
        const char* json;
        // Matched as a part of the message, so a row may stop before the message ends.
        const char* expected;
    };
    // Syntax errors are placed where reading stopped: in the second row, two spaces, the nine
    // characters of "ExtName", a space and the nine of ".bundle" end at column 21. A WebUrl needs
    // https and a closing slash, and in the row with "localhost:1@" the real host is what follows
    // the @, so plain http is refused there.
    const Case cases[] = {
        {"not json", "s.json: not valid JSON at line 1, column 2: syntax error"},
        {"{\n  \"WebUrl\": \"https://a.example/\",\n  \"ExtName\" \".bundle\"\n}",
         "s.json: not valid JSON at line 3, column 21: syntax error"},
        {"[1,2]", "s.json: not a JSON object"},
        {R"({"SocketPort": "7000"})", "s.json: key 'SocketPort' must be an integer"},
        {R"({"SocketPort": 70000})", "s.json: key 'SocketPort' must be a port number"},
        {R"({"WebUrl": 5})", "s.json: key 'WebUrl' must be a string"},
        {R"({"WebUrl": "http://updates.example.org/"})", "s.json: key 'WebUrl' must be an https address"},
        {R"({"WebUrl": "https://updates.example.org"})", "s.json: key 'WebUrl' must be an https address"},
        {R"({"LuaSecretKey": "short"})", "s.json: key 'LuaSecretKey' must be 22 characters"},
        {R"({"LuaSecretKey": "abcdefghijklmnopqrstu!"})", "s.json: key 'LuaSecretKey' must be 22 characters"},
        {R"({"PacketUnwrapKey": "0123456789abcdeg"})", "s.json: key 'PacketUnwrapKey' must be 16 hexadecimal"},
        {R"({"ScriptKey": "too short"})", "s.json: key 'ScriptKey' must be 32 ASCII"},
        {R"({"ExtName": "bundle"})", "s.json: key 'ExtName' must be a file-name extension"},
        {R"({"WebUrl": "http://localhost:1@updates.example.org/"})", "s.json: key 'WebUrl' must be an https address"},
        {R"({"UpdateListPublicKey": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg=="})",
         "s.json: key 'UpdateListPublicKey' must be the base64 text of 32 key bytes"},
        {R"({"UpdateListPublicKey": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9="})",
         "s.json: key 'UpdateListPublicKey' must be the base64 text of 32 key bytes"},
        {R"({"UpdateListMaxBytes": 0})", "s.json: key 'UpdateListMaxBytes' must be a positive number"},
        {R"({"UpdateRollback": "yes"})", "s.json: key 'UpdateRollback' must be true or false"},
        {R"({"UpdateTexts": "Retry!"})", "s.json: key 'UpdateTexts' must be an object"},
        {R"({"UpdateTexts": {"French": {"requesting": "..."}}})", "s.json: key 'UpdateTexts' must be an object of"},
        {R"({"UpdateTexts": {"English": {"retry": "..."}}})", "s.json: key 'UpdateTexts' must be an object of"},
        {R"({"UpdateTexts": {"English": {"requesting": 1}}})", "s.json: key 'UpdateTexts' must be an object of"},
    };
    for (const auto& c : cases)
    {
        // A fresh object for each row keeps one row's values from affecting the next.
        Settings s;
        try
        {
            s.LoadText(c.json, "s.json");
            // Reached only when the load did not throw. It records a failure without stopping, so
            // the remaining rows still run.
            ADD_FAILURE() << "accepted " << c.json;
        }
        catch (const SettingsError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.json << " gave " << e.what();
        }
    }
}

TEST(Settings, MissingFileIsAnError)
{
    Settings s;
    // An unreadable path raises the same type as bad content, so callers need a single handler.
    EXPECT_THROW(s.Load("/nonexistent/settings.json"), SettingsError);
}

TEST(Settings, EnvironmentOverridesAreConvertedToTheKeyType)
{
    ::setenv("HEARTHKIT_SOCKETPORT", "1234", 1);
    ::setenv("HEARTHKIT_SOCKETADDRESS", "127.0.0.1", 1);
    // An override is named HEARTHKIT_ plus the key in capitals and is read during LoadText, so it
    // must be set before that call. The text 1234 becomes an integer in place of the file's 7000,
    // and SocketAddress is added although the file lacks it.
    Settings s;
    s.LoadText(VALID, "s.json");
    EXPECT_EQ(s.GetInt("SocketPort"), 1234);
    EXPECT_EQ(s.GetString("SocketAddress"), "127.0.0.1");

    ::setenv("HEARTHKIT_SOCKETPORT", "12ab", 1);
    try
    {
        s.LoadText(VALID, "s.json");
        ADD_FAILURE() << "malformed override accepted";
    }
    catch (const SettingsError& e)
    {
        // The message names the variable instead of s.json, since that is where the bad value came
        // from.
        EXPECT_STREQ(e.what(), "environment HEARTHKIT_SOCKETPORT: key 'SocketPort' must be an integer");
    }
    ::unsetenv("HEARTHKIT_SOCKETPORT");
    ::unsetenv("HEARTHKIT_SOCKETADDRESS");
    // A failed load leaves the previous values in place.
    EXPECT_EQ(s.GetInt("SocketPort"), 1234);

    // A good override mends a malformed file value of either kind.
    ::setenv("HEARTHKIT_WEBURL", "https://updates.example.org/game/", 1);
    ::setenv("HEARTHKIT_SOCKETPORT", "1234", 1);
    // On their own, both file values would be refused, one for its http address and one for its
    // type. The load succeeds because the overrides take their place before the values are
    // checked.
    s.LoadText(R"({"WebUrl": "http://updates.example.org/", "SocketPort": "x"})", "s.json");
    EXPECT_EQ(s.GetString("WebUrl"), "https://updates.example.org/game/");
    EXPECT_EQ(s.GetInt("SocketPort"), 1234);
    ::unsetenv("HEARTHKIT_WEBURL");
    ::unsetenv("HEARTHKIT_SOCKETPORT");
}

TEST(Settings, UpdateKeysReadWithTheirDefaults)
{
    Settings s;
    // An empty object loads without error: no key is required at this stage.
    s.LoadText("{}", "s.json");
    EXPECT_TRUE(s.GetBool("UpdateRollback", true));
    EXPECT_FALSE(s.Has("UpdateListMaxBytes"));
    s.LoadText(R"({"UpdateRollback": false, "UpdateListMaxBytes": 4096,
                   "UpdateListPublicKey": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="})",
               "s.json");
    // The default passed in is the opposite of the stored value, so the check can pass only if the
    // stored value is used.
    EXPECT_FALSE(s.GetBool("UpdateRollback", true));
    EXPECT_EQ(s.GetInt("UpdateListMaxBytes"), 4096);
    ::setenv("HEARTHKIT_UPDATEROLLBACK", "true", 1);
    // The override is taken in at load time, so the variable can be unset before the value is
    // read.
    s.LoadText(R"({"UpdateRollback": false})", "s.json");
    ::unsetenv("HEARTHKIT_UPDATEROLLBACK");
    EXPECT_TRUE(s.GetBool("UpdateRollback", false));
}

TEST(Settings, RequireNamesTheMissingKey)
{
    Settings s;
    // The source name given here is kept with the values, which lets the later Require failure
    // name the file.
    s.LoadText(R"({"ExtName": ".bundle"})", "pkg/settings.json");
    EXPECT_EQ(s.Require("ExtName"), ".bundle");
    try
    {
        s.Require("PacketPublicKey");
        ADD_FAILURE();
    }
    catch (const SettingsError& e)
    {
        EXPECT_STREQ(e.what(), "pkg/settings.json: missing required key 'PacketPublicKey'");
    }
}

TEST(Settings, SecureOrLoopbackAddresses)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://cdn.example.org/x/", true},
        {"http://127.0.0.1:8080/", true},
        {"http://localhost/", true},
        {"http://127.1.2.3/a", true},
        {"http://[::1]:80/", true},
        {"http://example.org/", false},
        {"http://127.0.0.1@evil.org/", false},
        {"http://127.0.0.1.evil.org/", false},
        {"ftp://127.0.0.1/", false},
        {"https://", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSecureOrLoopbackUrl(c.url), c.allowed) << c.url;
}
} // namespace
} // namespace hk
