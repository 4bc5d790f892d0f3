// ClientNet and Hearthkit.NetworkManager as the scripts see them, with the whole script API
// registered into the script host's state and a real server on loopback.

#include "NetTestSupport.h"
#include "net/NetworkManager.h"
#include "net/ProtocolProcessor.h"
#include "script/LuaManager.h"
#include "script/api/ScriptApi.h"

namespace hk
{
namespace
{
// Runs Lua chunks against the installed script API and reads results back as text. Locals end with
// their chunk, so scripts leave what a later check needs in globals such as Answers or Session.
class NetApiTest : public test::NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        LuaManager::ResetForTests();
        InstallScriptApi();
        StartServer();
    }
    void TearDown() override
    {
        // The packet bridge may still hold a Lua function set through SetOnRequestDataFun, so it
        // is reset before the script host.
        NetworkManager::ResetForTests();
        LuaManager::ResetForTests();
        NetTest::TearDown();
    }

    static std::vector<lua::LuaValue> Run(const std::string& code)
    {
        // The leading "=" makes Lua show the chunk name as plain "test" in its messages.
        return LuaManager::GetInstance().lua->DoString(code, "=test");
    }
    // tostring yields exactly one value, so index 0 exists even when the expression is nil, which
    // reads as "nil".
    static std::string Text(const std::string& expr) { return Run("return tostring(" + expr + ")")[0].String(); }
    // A Lua error arrives here as a C++ exception. If none comes, the failure is recorded and the
    // empty text returned also fails the caller's search for a message.
    static std::string ErrorOf(const std::string& code)
    {
        try
        {
            Run(code);
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        ADD_FAILURE() << "no error from: " << code;
        return {};
    }
    // Pumps frames until the native listener has seen the success. A fatal assertion in here
    // leaves this helper but not the calling test.
    void LuaConnect()
    {
        Run("ClientNet.instance:Connect('127.0.0.1', " + std::to_string(server->Port()) + ", false)");
        ASSERT_TRUE(FramesUntil([&] { return listener.Saw(NetState::ConnectSuccess); }));
        // The server pushes only to clients it has accepted.
        ASSERT_TRUE(server->WaitForAccepted(1));
    }
};
} // namespace

TEST_F(NetApiTest, ATypedRequestWithALuaCallbackGetsItsAnswerAsATable)
{
    LuaConnect();
    Run(R"(
        Answers = {}
        local function onAnswer(name, arg)
            Answers[#Answers + 1] = name .. ':' .. tostring(arg.error_code) .. ':' .. arg.msg
        end
        local net = ClientNet.instance
        net:Send('sayhello', { what = 'lua' }, onAnswer)
        net:Send('sayhello', { what = 'again' }, onAnswer)
        net:Send('sayhello', nil))");
    // No frame has been pumped since the sends, so no answer can have cleared the cache yet.
    EXPECT_EQ(Text("ClientNet.instance:checkIfHasCachePacks()"), "true");
    ASSERT_TRUE(server->WaitForReceived(3));
    // Registering the same function twice must count once. With two registrations the three
    // answers would give six entries.
    ASSERT_TRUE(FramesUntil([&] { return Text("#Answers") == "3"; }));
    // One registration: the callback runs once per response, the third one included.
    EXPECT_EQ(Text("Answers[1]"), "sayhello:0:hello, lua");
    EXPECT_EQ(Text("Answers[2]"), "sayhello:0:hello, again");
    EXPECT_EQ(Text("Answers[3]"), "sayhello:0:hello, ");
    EXPECT_EQ(Text("ClientNet.instance:checkIfHasCachePacks()"), "false");
}

TEST_F(NetApiTest, SendPicksItsFormByCountAndRefusesEverythingElse)
{
    // The accepted forms take two, three or five arguments. An explicit nil callback still counts
    // as a third argument and is refused, although nil is fine as the request table.
    const char* calls[] = {
        "ClientNet.instance:Send()",
        "ClientNet.instance:Send('sayhello')",
        "ClientNet.instance:Send('sayhello', {}, 5)",
        "ClientNet.instance:Send('sayhello', {}, nil)",
        "ClientNet.instance:Send('p', 'data', 4, 1)",
        "ClientNet.instance:Send('p', 'data', 4, 1, 2, 3)",
        "ClientNet.instance:Send({}, {})",
        "ClientNet.instance:Send('p', 'data', 'four', 1, 2)",
    };
    for (const char* call : calls)
    {
        SCOPED_TRACE(call);
        EXPECT_NE(ErrorOf(call).find("invalid arguments to method: ClientNet.Send"), std::string::npos);
    }
    // The form is right here, so the call gets past the argument check and fails on the value that
    // has no place in a message.
    EXPECT_NE(
        ErrorOf("ClientNet.instance:Send('sayhello', { what = function() end })").find("cannot go into a request"),
        std::string::npos);
}

TEST_F(NetApiTest, ARawRequestFromLuaIsFramedAsGiven)
{
    LuaConnect();
    // The sayhello request of session 1 as a script's sproto encoding packs it.
    Run("local net = ClientNet.instance\n"
        "local body = string.char(0x55, 0x02, 0x04, 0x04, 0x01, 0xC4, 0x02, 0x68, 0x69)\n"
        "Session = net:GetNextSession()\n"
        "net:Send('sayhello', body, #body, Session, 1)");
    ASSERT_TRUE(server->WaitForReceived(1));
    EXPECT_EQ(server->Received()[0].proto, "sayhello");
    EXPECT_EQ(SpObject::AsString(server->Received()[0].arg ? &*server->Received()[0].arg : nullptr, "what", "", false),
              "hi");
    // The script takes the session number itself and passes it to Send; the first number handed
    // out is 1.
    EXPECT_EQ(Text("Session"), "1");
}

TEST_F(NetApiTest, LuaListenersHearEveryStateEvent)
{
    // Both kinds of listener are added before connecting, so they also hear the event that opens
    // the connection.
    Run(R"(
        Heard = {}
        local listener = {}
        function listener:OnNetStateChanged(state, param) Heard[#Heard + 1] = 't' .. state .. tostring(param) end
        ClientNet.instance:AddNetStateListener(listener)
        ClientNet.instance:AddNetStateListener(function(state, param) Heard[#Heard + 1] = 'f' .. state end))");
    LuaConnect();
    Frame();
    // Listeners run in the order they were added, for each event in turn. The state arrives as a
    // number, and a parameter that is not set as nil.
    EXPECT_EQ(Text("table.concat(Heard, ',')"), "t0nil,f0,t1nil,f1");
    EXPECT_EQ(Text("ClientNet.instance.isConnect"), "true");
    Run("ClientNet.instance:Close()");
    EXPECT_EQ(Text("ClientNet.instance.isConnect"), "false");
    EXPECT_NE(ErrorOf("ClientNet.instance:AddNetStateListener(5)").find("function or a table"), std::string::npos);
}

TEST_F(NetApiTest, PropertiesReadAndWrite)
{
    // A target that was never set reads as nil in Lua, not as an empty string.
    EXPECT_EQ(Text("ClientNet.instance.resendTarget"), "nil");
    Run("ClientNet.instance.resendTarget = 'login'");
    EXPECT_EQ(net->resendTarget(), "login");
    EXPECT_EQ(Text("ClientNet.instance.enableCrypt"), "true");
    Run("ClientNet.instance.enableCrypt = false");
    EXPECT_FALSE(net->enableCrypt());
    // isConnect can be read but not assigned; here the check accepts whatever error text the
    // assignment raises.
    EXPECT_NE(ErrorOf("ClientNet.instance.isConnect = true"), "");
}

TEST_F(NetApiTest, TheBridgeFromLua)
{
    LuaConnect();
    Run(R"(
        local NM = Hearthkit.NetworkManager
        assert(NM.GetInstance() ~= nil)
        NM.AddLuaProcessS2C(1, 2)
        NM.AddLuaProcessC2S(1, 1)
        NM.RemoveLuaProcessC2S(1)
        Pushes = 0
        NM.SetOnRequestDataFun(function(stream, len) Pushes = Pushes + 1 return false end)
        local body = string.char(0x55, 0x02, 0x04, 0x04, 0x01, 0xC4, 0x02, 0x68, 0x69)
        Session = NM.GetNextSession()
        NM.SendData('sayhello', Session, 1, body)
        Name = NM.GetProtoBySession(Session))");
    // The name was looked up in the same chunk as the send, before a frame could deliver the
    // answer and release the session.
    EXPECT_EQ(Text("Name"), "sayhello");
    server->PushHeartbeat();
    // Waits for two independent things: the pushed request has reached the Lua hook, and the
    // answer has ended the session, after which the lookup gives nil.
    ASSERT_TRUE(FramesUntil(
        [&] { return Text("Pushes") == "1" && Text("Hearthkit.NetworkManager.GetProtoBySession(Session)") == "nil"; }));
    Run("Hearthkit.NetworkManager.OnSendData(900, 'x')");
    // The session number alone decides: 900 is refused a second time although the name differs.
    EXPECT_NE(ErrorOf("Hearthkit.NetworkManager.OnSendData(900, 'y')").find("already recorded"), std::string::npos);
}

// Scripts may call Init from a response callback or from the packet bridge's hook: the packets
// of the same pump are still delivered with the RPC host and callbacks they started with.
TEST_F(NetApiTest, InitDuringADispatchTakesEffectWhenThePumpEnds)
{
    const struct
    {
        const char* from;
        bool luaHook;
    } cases[] = {{"a native response callback", false}, {"the Lua request hook", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.from);
        // Gives each case an RPC host of its own. The log is cleared afterwards, so the message
        // looked for below must come from this case's pump.
        net->Init();
        log.Clear();
        int delivered = 0;
        std::vector<test::Bytes> bodies;
        if (c.luaHook)
        {
            Run(R"(
                Hooked = 0
                local NM = Hearthkit.NetworkManager
                NM.GetInstance()
                NM.AddLuaProcessS2C(1, 2)
                NM.SetOnRequestDataFun(function() Hooked = Hooked + 1 ClientNet.instance:Init() return true end))");
            bodies = {test::ServerRequest(1, 0), test::ServerRequest(1, 0)};
        }
        else
        {
            // The second callback of each packet runs after the first has called Init.
            for (std::uintptr_t id : {7, 8})
                ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello",
                                               NetCallback(nullptr, {id, 0},
                                                           [&](const std::string& name, const SpObject* arg)
                                                           {
                                                               EXPECT_EQ(name, "sayhello");
                                                               EXPECT_EQ(SpObject::AsString(arg, "msg", "", false),
                                                                         "hi");
                                                               ++delivered;
                                                               net->Init();
                                                           }));
            for (std::int32_t session : {1, 2})
            {
                // A response is matched to its request by session. If the first callback's Init
                // replaced the host at once, session 2 would be gone before its packet was read.
                conn().rpc()->AddSession(session, nullptr, 1);
                bodies.push_back(test::SayhelloResponse(session, 0, "hi"));
            }
        }
        // It is never answered, so a count of 0 after the frame can come only from a new host.
        conn().rpc()->AddSession(99, nullptr, 1); // a mark of the RPC host in use
        // The packets go straight into the queue, which puts both in one pump without depending on
        // network timing.
        for (const auto& body : bodies)
            conn().packQueue().pushCmd(SpStream(std::span<const std::uint8_t>(body)));
        Frame(0.1f);
        if (c.luaHook)
            EXPECT_EQ(Text("Hooked"), "2");
        else
            EXPECT_EQ(delivered, 4);
        EXPECT_EQ(conn().rpc()->SessionCount(), 0u) << "Init has not replaced the RPC host";
        EXPECT_TRUE(ProtocolProcessor::s_onSvrResponseCallback.empty());
        EXPECT_TRUE(log.Contains("ClientNet.Init: deferred until the received packets are dispatched"));
        // Removes the hook, which would otherwise outlast this test case.
        Run("Hearthkit.NetworkManager.SetOnRequestDataFun(nil)");
    }
}
} // namespace hk
