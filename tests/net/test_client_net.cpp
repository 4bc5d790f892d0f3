// The facade's own rules: one instance on its own scene object, Init's fresh tables and the
// cipher switch, destruction closing the connection.

#include "NetTestSupport.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"

namespace hk
{
using test::NetTest;

TEST_F(NetTest, TheInstanceLivesOnOneSceneObjectAndASecondBehaviourStaysInert)
{
    EXPECT_EQ(ClientNet::instance(), net);
    EXPECT_EQ(net->gameObject()->name(), "ClientNet");
    EXPECT_EQ(engine::GameObject::Find("ClientNet"), net->gameObject());

    ClientNet* second = engine::GameObject::Create("Other")->AddComponent<ClientNet>();
    EXPECT_TRUE(log.Contains("clientNet ctor error."));
    EXPECT_EQ(ClientNet::instance(), net);
    second->connection().AddNetState(NetState::Error);
    Frame();
    EXPECT_TRUE(listener.events.empty()); // the inert one's connection is never updated
}

TEST_F(NetTest, DestroyingTheInstanceClosesTheConnection)
{
    DevGameServerOptions options;
    StartServer(options);
    ConnectToServer();
    engine::Object::Destroy(net->gameObject());
    Frame();
    EXPECT_EQ(ClientNet::Existing(), nullptr);
    EXPECT_TRUE(log.Contains("close socket"));
    // A new instance is made on demand.
    ClientNet* again = ClientNet::instance();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isConnect());
}

TEST_F(NetTest, InitSwitchesTheCipherOnAndEmptiesTheCallbackTables)
{
    EXPECT_TRUE(net->enableCrypt());
    ASSERT_NE(conn().encrypt(), nullptr);
    net->SetEnableCrypt(false);
    EXPECT_EQ(conn().encrypt(), nullptr);
    net->SetEnableCrypt(true);
    EXPECT_NE(conn().encrypt(), nullptr);

    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello",
                                   NetCallback::Of([](const std::string&, const SpObject*) {}));
    net->Init();
    EXPECT_TRUE(ProtocolProcessor::s_onSvrResponseCallback.empty());

    net->SetResendTarget("login");
    EXPECT_EQ(net->resendTarget(), "login");
}

TEST(ClientNetInit, FailsLoggedWhenThePacketKeysAreMissing)
{
    engine::Runtime::Reset();
    test::LogCapture log;
    ClientNet* net = ClientNet::instance();
    net->Init();
    EXPECT_FALSE(net->enableCrypt());
    EXPECT_TRUE(log.Contains("PacketPublicKey"));
    // The RPC host is there all the same: requests still encode.
    EXPECT_NE(net->connection().rpc(), nullptr);
    engine::Runtime::Reset();
}
} // namespace hk
