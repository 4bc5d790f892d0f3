// The Android bridge of desktop runs: creations and calls recorded and logged in order, and the
// Java side's calls back into the scene by object and method name.

#include "EngineFixture.h"
#include "engine/core/SendMessage.h"
#include "engine/services/AndroidJavaObject.h"
#include "engine/ui/ListenerMethods.h"

#include <stdexcept>

namespace hk
{
namespace
{
using engine::AndroidBridge;
using engine::AndroidCall;
using engine::AndroidJavaObject;
using engine::AndroidValue;

// Ping and Echo leave their mark in `seen`, so a test can read off which method ran, in what order
// and with what text. Boom leaves no mark there and throws instead.
class Receiver : public engine::Behaviour
{
public:
    void Ping() { seen.push_back("Ping"); }
    void Echo(std::string text) { seen.push_back("Echo:" + text); }
    void Boom() { throw std::runtime_error("boom"); }
    std::vector<std::string> seen;
};

// Gives each test an empty bridge record and one scene object named "Receiver", whose methods can
// be reached by string.
class AndroidBridgeTest : public test::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The record is static state of the bridge. Without this, calls of an earlier test would
        // shift the indices and counts that the tests check.
        AndroidBridge::ClearRecord();
        // Lookup by method name goes through this registration. "Pong" is left out of it, which
        // the test of the missing method relies on.
        engine::ListenerMethods::Register<Receiver>("Ping", &Receiver::Ping);
        engine::ListenerMethods::Register<Receiver>("Echo", &Receiver::Echo);
        engine::ListenerMethods::Register<Receiver>("Boom", &Receiver::Boom);
        receiver = engine::GameObject::Create("Receiver")->AddComponent<Receiver>();
    }
    Receiver* receiver = nullptr;
};

TEST_F(AndroidBridgeTest, RecordsCreationsAndCallsInOrderWithTheirArguments)
{
    AndroidJavaObject first("com.example.First");
    AndroidJavaObject second("com.example.Second", "id", 7);
    first.Call("Show", "ad\n1", true, std::int64_t{9}, 1.5);
    second.Call("Stop");

    std::vector<AndroidCall> record = AndroidBridge::Record();
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[0].kind, AndroidCall::Kind::New);
    EXPECT_EQ(record[0].className, "com.example.First");
    // Ids are compared relative to the first one, because the number it starts from is not fixed
    // here. The second object must then get the very next id.
    const int firstId = record[0].instance;
    EXPECT_TRUE(record[0].args.empty());
    EXPECT_EQ(record[1].instance, firstId + 1);
    // The expected values are spelled with their exact types: a plain 7 is recorded as a 32-bit
    // integer, while the 9 further down stays a 64-bit one.
    EXPECT_EQ(record[1].args, (std::vector<AndroidValue>{std::string("id"), std::int32_t{7}}));
    EXPECT_EQ(record[2].kind, AndroidCall::Kind::Call);
    EXPECT_EQ(record[2].instance, firstId);
    EXPECT_EQ(record[2].method, "Show");
    EXPECT_EQ(record[2].args, (std::vector<AndroidValue>{std::string("ad\n1"), true, std::int64_t{9}, 1.5}));
    EXPECT_EQ(record[3].className, "com.example.Second");
    EXPECT_EQ(record[3].instance, firstId + 1);

    // One line per call; a control character in an argument stays escaped on that line.
    EXPECT_TRUE(log.Contains("android: new com.example.Second(\"id\", 7)"));
    // The log line shows the rendering of each type: the newline becomes \x0a, the bool a word,
    // and the double 1.5 gets six decimals.
    EXPECT_TRUE(log.Contains("android: com.example.First#" + std::to_string(firstId) +
                             ".Show(\"ad\\x0a1\", true, 9, 1.500000)"));
}

TEST_F(AndroidBridgeTest, MessagesReachTheMethodByName)
{
    // The Java side always sends a string: a method without an argument takes the message too.
    EXPECT_TRUE(AndroidBridge::UnitySendMessage("Receiver", "Echo", "hi"));
    EXPECT_TRUE(AndroidBridge::UnitySendMessage("Receiver", "Ping", ""));
    // This call carries no message at all, so `seen` ends with two Pings: one sent through the
    // bridge with an empty string and one from here.
    EXPECT_TRUE(engine::SendMessageTo("Receiver", "Ping"));
    EXPECT_EQ(receiver->seen, (std::vector<std::string>{"Echo:hi", "Ping", "Ping"}));
    // Without an argument, a method that needs one is not called.
    EXPECT_FALSE(engine::SendMessage(*receiver->gameObject(), "Echo"));
    // The refused Echo shows only in the return value. A failed send through the bridge, by
    // contrast, also logs a warning.
    EXPECT_EQ(log.Count(engine::LogType::Warning), 0u);
}

TEST_F(AndroidBridgeTest, AMissingObjectOrMethodIsOneWarning)
{
    struct Case
    {
        const char* object;
        const char* method;
        const char* warning;
    };
    for (const Case& c :
         {Case{"Nobody", "Ping", "no object 'Nobody'"}, Case{"Receiver", "Pong", "'Receiver' has no method Pong"}})
    {
        // Cleared for each case, so that the single entry checked below belongs to this case.
        log.Clear();
        EXPECT_FALSE(AndroidBridge::UnitySendMessage(c.object, c.method, "x"));
        ASSERT_EQ(log.entries().size(), 1u) << c.object << "." << c.method;
        EXPECT_EQ(log.entries()[0].type, engine::LogType::Warning);
        EXPECT_TRUE(log.Contains(c.warning));
    }
    // The unknown name Pong did not fall back to some other method of the object.
    EXPECT_TRUE(receiver->seen.empty());
}

TEST_F(AndroidBridgeTest, AFailingMethodIsLoggedAndTheCallerGoesOn)
{
    // True means that the method was found and called, not that it succeeded. The exception is
    // caught on the way and becomes one log entry carrying its text, here "boom".
    EXPECT_TRUE(AndroidBridge::UnitySendMessage("Receiver", "Boom", ""));
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
    EXPECT_TRUE(log.Contains("boom"));
}
} // namespace
} // namespace hk
