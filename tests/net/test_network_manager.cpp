// The script bridge: routing flags, the Lua hooks and their answers, the session-to-name table
// and the state events, with a real Lua state and the real message pump.

#include "NetTestSupport.h"
#include "net/NetworkManager.h"
#include "net/ProtocolProcessor.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpTypeManager.h"
#include "script/LuaManager.h"

namespace hk
{
namespace
{
using test::Bytes;

// The echo protocol has tag 5. The bridge tests use this schema on the server and for the script's
// own encoding, while the client's built-in schemas are left without it.
const char* ECHO_SCHEMA = ".package {\n type 0 : integer\n session 1 : integer\n}\n"
                          "echo 5 {\n request {\n text 0 : string\n }\n response {\n text 0 : string\n }\n}\n";

// Each test sees a packet's route through two counters: Network.calls in Lua goes up when a hook
// ran, native when a C++ callback ran.
class BridgeTest : public test::NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        LuaManager::ResetForTests();
        bridge = NetworkManager::GetInstance();
        // The module table has to exist before Hook can define functions in it, and
        // OnNetStateChanged stores each event as a {state, param} pair for later checks.
        Lua("Network = { calls = 0, events = {} }\n"
            "function Network.OnNetStateChanged(state, param) table.insert(Network.events, {state, param}) end\n");
        // Both native callbacks raise the same counter, so a test that needs a fresh count sets it
        // back to 0 itself.
        ProtocolProcessor::AddCallback(
            SpRpcOp::Request, "heartbeat",
            NetCallback(this, {1, 0}, [this](const std::string&, const SpObject*) { ++native; }));
        ProtocolProcessor::AddCallback(
            SpRpcOp::Response, "sayhello",
            NetCallback(this, {2, 0}, [this](const std::string&, const SpObject*) { ++native; }));
    }
    void TearDown() override
    {
        // The teardown runs in the reverse order of SetUp: first the bridge that was given Lua
        // functions, then the Lua state, then the network base.
        NetworkManager::ResetForTests();
        LuaManager::ResetForTests();
        NetTest::TearDown();
    }

    static std::vector<lua::LuaValue> Lua(const std::string& code)
    {
        return LuaManager::GetInstance().lua->DoString(code);
    }
    // Takes the first returned value, so the expression must yield a number.
    static double LuaNumber(const std::string& expr) { return Lua("return " + expr)[0].Number(); }
    // A hook of the module Network that counts its calls and answers with `answer` (Lua text;
    // empty: returns nothing).
    // (Each under a name of its own: references are cached by name.)
    static lua::LuaFunction Hook(const std::string& answer)
    {
        static int count = 0;
        const std::string name = "Network.hook" + std::to_string(++count);
        // The generated function stores what it was handed in the Network table, because the
        // checks run after the pump has returned. Network.rest is the number of bytes still unread
        // at the position the hook was given.
        Lua("function " + name +
            "(stream, len, name)\n"
            "  Network.calls = Network.calls + 1\n"
            "  Network.len, Network.pos, Network.name = len, stream.Position, name\n"
            "  Network.rest = #stream:Remaining()\n" +
            (answer.empty() ? std::string() : "  return " + answer + "\n") + "end\n");
        return LuaManager::GetInstance().GetFunction(name, true);
    }

    // Queues a body as if the receive thread had, then runs one pump.
    void Deliver(const Bytes& body)
    {
        conn().packQueue().pushCmd(SpStream(std::span<const std::uint8_t>(body)));
        Frame(0.1f);
    }

    NetworkManager* bridge = nullptr;
    int native = 0;
};
} // namespace

TEST_F(BridgeTest, FlagsAndHookAnswersRouteServerRequests)
{
    // The table spells out the routing. Without a flag or with flag 0 Lua is not asked and the
    // native callback runs. Flag 1 leans towards native: a missing hook or an answer of nothing
    // lets the callback run, and false stops it. Flag 2 leans towards Lua: a missing hook or an
    // answer of nothing stops the callback, and true lets it run.
    const struct
    {
        const char* name;
        std::optional<int> flag;
        std::optional<std::string> hook; // none: no hook set
        bool luaAsked;
        bool nativeRuns;
    } cases[] = {
        {"no flag", std::nullopt, "true", false, true},       {"flag 0", 0, "false", false, true},
        {"flag 1, hook returns nothing", 1, "", true, true},  {"flag 1, hook returns false", 1, "false", true, false},
        {"flag 1, no hook", 1, std::nullopt, false, true},    {"flag 2, hook returns true", 2, "true", true, true},
        {"flag 2, hook returns nothing", 2, "", true, false}, {"flag 2, no hook", 2, std::nullopt, false, false},
        {"flag 3, hook returns true", 3, "true", true, true},
    };
    const Bytes push = test::ServerRequest(1, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Adding a flag for a tag that already has one is ignored, so the flag of the previous
        // case has to go first.
        NetworkManager::RemoveLuaProcessS2C(1);
        if (c.flag)
            NetworkManager::AddLuaProcessS2C(1, *c.flag);
        // An empty LuaFunction unsets the hook of the previous case.
        NetworkManager::SetOnRequestDataFun(c.hook ? Hook(*c.hook) : lua::LuaFunction());
        Lua("Network.calls = 0");
        native = 0;
        Deliver(push);
        EXPECT_EQ(LuaNumber("Network.calls"), c.luaAsked ? 1 : 0);
        EXPECT_EQ(native, c.nativeRuns ? 1 : 0);
        if (c.luaAsked)
        {
            // The whole unpacked package, read position after the 4-byte header.
            EXPECT_EQ(LuaNumber("Network.pos"), 4);
            // The length counts the header too: what remains to be read plus the 4 header bytes
            // gives it.
            EXPECT_EQ(LuaNumber("Network.len"), LuaNumber("Network.rest") + 4);
        }
    }
}

TEST_F(BridgeTest, AHookThatAnswersNoBooleanOrRaisesDropsThePacket)
{
    NetworkManager::AddLuaProcessS2C(1, 1);
    // An explicit nil is not the same as returning nothing. Under flag 1 a hook that returns
    // nothing lets the native callback run, while one that returns nil is an answer of the wrong
    // type and drops the packet.
    for (const std::string body : {"return 1", "return nil", "error('hook failed')"})
    {
        SCOPED_TRACE(body);
        // The body lengths 8, 10 and 20 give each hook its own name, which the caching of
        // references by name requires.
        const std::string name = "Network.bad" + std::to_string(body.size());
        Lua("function " + name + "() " + body + " end");
        NetworkManager::SetOnRequestDataFun(LuaManager::GetInstance().GetFunction(name, true));
        native = 0;
        log.Clear();
        Deliver(test::ServerRequest(1, 0));
        EXPECT_EQ(native, 0);
        // The failure ends up in the log and does not escape from the pump, so the next round can
        // deliver again.
        EXPECT_TRUE(log.Contains("SpRpcResult: "));
    }
}

TEST_F(BridgeTest, ResponsesOfTheBuiltInSchemaFollowTheClientFlags)
{
    StartServer();
    ConnectToServer();
    NetworkManager::AddLuaProcessC2S(1, 2);
    NetworkManager::SetOnResponseDataFun(Hook("false"));
    net->Send("sayhello", nullptr);
    // The answer travels over a real connection and arrives some frames later, so the test pumps
    // until the hook has run.
    ASSERT_TRUE(FramesUntil([&] { return LuaNumber("Network.calls") == 1; }));
    EXPECT_EQ(Lua("return Network.name")[0].String(), "sayhello");
    EXPECT_EQ(native, 0);
    // Consumed by Lua, yet answered: the cached request is gone and the session forgotten.
    EXPECT_FALSE(net->checkIfHasCachePacks());
    // The first request of the test took session 1.
    EXPECT_FALSE(NetworkManager::GetProtoBySession(1));

    NetworkManager::RemoveLuaProcessC2S(1);
    // With the flag gone the same request goes to the native callback, and the Lua count stays at
    // 1.
    net->Send("sayhello", nullptr);
    ASSERT_TRUE(FramesUntil([&] { return native == 1; }));
    EXPECT_EQ(LuaNumber("Network.calls"), 1);
}

TEST_F(BridgeTest, ARawRequestOfTheGamesOwnProtocolIsAnsweredThroughTheResponseHook)
{
    DevGameServerOptions options;
    options.requestSchemas = {ECHO_SCHEMA};
    StartServer(options);
    ConnectToServer();
    // No flag is set for tag 5. The built-in schemas do not know this protocol, so its response
    // goes to the hook anyway, and an empty answer consumes it.
    NetworkManager::SetOnResponseDataFun(Hook(""));

    // What a script's sproto encoding of echo { text = "hey" } with its session gives.
    std::unique_ptr<SpTypeManager> schema = SpTypeManager::Import(ECHO_SCHEMA);
    const std::int32_t session = NetworkManager::GetNextSession();
    SpStream package;
    // The header and the request record are encoded one after the other into the same stream; type
    // 5 is the tag of echo, by which the server finds the record's layout.
    schema->Codec().Encode(schema->GetType("package"), SpObject(ArgType::Table, {"type", 5, "session", session}),
                           package);
    schema->Codec().Encode(schema->GetProtocolByTag(5)->Request, SpObject(ArgType::Table, {"text", "hey"}), package);
    package.SetPosition(0);
    SpStream packed;
    SpPacker::Pack(package, packed);
    // Only the first Length() bytes are the packed message; the buffer behind it can be larger.
    // The name goes along with the session because the response carries only the session, and the
    // hook is to be told the name.
    NetworkManager::SendData("echo", session, 5,
                             std::string(packed.Buffer().begin(), packed.Buffer().begin() + packed.Length()));
    EXPECT_EQ(NetworkManager::GetProtoBySession(session), "echo");

    ASSERT_TRUE(FramesUntil([&] { return LuaNumber("Network.calls") == 1; }));
    EXPECT_EQ(Lua("return Network.name")[0].String(), "echo");
    // The name is dropped once the response has been handled, so the table does not grow with
    // answered requests.
    EXPECT_FALSE(NetworkManager::GetProtoBySession(session));
    const auto received = server->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].proto, "echo");
    EXPECT_EQ(SpObject::AsString(received[0].arg ? &*received[0].arg : nullptr, "text", "", false), "hey");
    EXPECT_GT(LuaNumber("Network.rest"), 0); // the echoed record follows the header
}

TEST_F(BridgeTest, SessionsAreRecordedOnceAndTagsRegisteredOnce)
{
    NetworkManager::RecordSession(40, "a");
    // The second name is refused and the first one stays, so a response cannot be reported under
    // the wrong protocol.
    EXPECT_THROW(NetworkManager::RecordSession(40, "b"), std::runtime_error);
    EXPECT_EQ(NetworkManager::GetProtoBySession(40), "a");
    EXPECT_FALSE(NetworkManager::GetProtoBySession(41));

    NetworkManager::AddLuaProcessS2C(1, 2);
    // Had this 0 replaced the 2, the native callback would run below.
    NetworkManager::AddLuaProcessS2C(1, 0);
    EXPECT_TRUE(log.Contains("NetworkManager AddLuaProcess repeate tag 1"));
    NetworkManager::SetOnRequestDataFun({});
    Deliver(test::ServerRequest(1, 0));
    EXPECT_EQ(native, 0); // the first flag (2, no hook) still holds
    NetworkManager::RemoveLuaProcessS2C(1);
    // Removing a tag that has no flag does nothing.
    NetworkManager::RemoveLuaProcessS2C(1);
    Deliver(test::ServerRequest(1, 0));
    EXPECT_EQ(native, 1);
}

TEST_F(BridgeTest, ResponsesWithoutARecordedNameAreLogged)
{
    NetworkManager::SetOnResponseDataFun(Hook(""));
    // A session nobody sent: Lua sees it with a nil name, and a hook answering nothing consumes it.
    Deliver(test::SayhelloResponse(77, 0, "x"));
    // The hook runs although the session is unknown. Since it consumes the packet, the RPC host's
    // own complaint about a missing session does not appear.
    EXPECT_EQ(LuaNumber("Network.calls"), 1);
    EXPECT_TRUE(log.Contains("NetworkManager OnResponseData protocol is nil session not exist 77"));
    EXPECT_FALSE(log.Contains("not contain session: 77"));

    NetworkManager::AddLuaProcessC2S(1, 1);
    // This records the session in the RPC host alone and bypasses the bridge's table of names. The
    // protocol is therefore known by its tag while the name is not, which gives the second log
    // text. Flag 1 with an empty answer then lets the native callback run.
    conn().rpc()->AddSession(78, nullptr, 1);
    Deliver(test::SayhelloResponse(78, 0, "x"));
    EXPECT_TRUE(log.Contains("NetworkManager OnResponseData session not exist 78 tag = 1"));
    EXPECT_EQ(native, 1);
}

TEST_F(BridgeTest, StateEventsAndInitReachLua)
{
    conn().AddNetState(NetState::Error, std::string("why"));
    conn().AddNetState(NetState::Disconnect);
    Frame();
    Frame();
    EXPECT_EQ(LuaNumber("#Network.events"), 2);
    // The state reaches Lua as its number: 7 for Error and 3 for Disconnect, in the order they
    // were added. A state without a parameter arrives with nil.
    EXPECT_EQ(LuaNumber("Network.events[1][1]"), 7);
    EXPECT_EQ(Lua("return Network.events[1][2]")[0].String(), "why");
    EXPECT_EQ(LuaNumber("Network.events[2][1]"), 3);
    EXPECT_TRUE(Lua("return Network.events[2][2]")[0].IsNil());

    Lua("function Network.OnInit() Network.inited = true end\n"
        "function Network.OnRequestDataFun() Network.calls = Network.calls + 1 return true end");
    // OnInit calls the module's own OnInit and also picks up Network.OnRequestDataFun as the
    // request hook: no setter is called in this test, yet the delivery below reaches it.
    bridge->OnInit();
    EXPECT_TRUE(Lua("return Network.inited")[0].Boolean());
    NetworkManager::AddLuaProcessS2C(1, 2);
    Deliver(test::ServerRequest(1, 0));
    EXPECT_EQ(LuaNumber("Network.calls"), 1);
    EXPECT_EQ(native, 1);
    EXPECT_EQ(bridge->CallMethod("OnRequestDataFun", {})[0].Boolean(), true);
}
} // namespace hk
