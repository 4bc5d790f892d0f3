/*
 * Keeps one live network client per process and passes its calls on to a RemoteConnection. The
 * first Awake claims the static instance, and from then on Update pumps the connection until
 * OnDestroy closes it and gives the slot up. Init has to wait for a dispatch in progress, since it
 * replaces the packet processor that the connection holds as a raw pointer.
 */
#include "net/ClientNet.h"

#include "app/GameLogger.h"
#include "engine/core/GameObject.h"
#include "net/BuiltInSchemas.h"

namespace hk
{
ClientNet* ClientNet::s_instance = nullptr;

ClientNet::ClientNet() : m_connection(std::make_unique<RemoteConnection>()) {}

ClientNet::~ClientNet()
{
    // OnDestroy may already have cleared the slot, and a duplicate must not clear the slot of the
    // live instance.
    if (s_instance == this)
        s_instance = nullptr;
}

ClientNet* ClientNet::instance()
{
    if (!s_instance)
        engine::GameObject::Create("ClientNet")->AddComponent<ClientNet>();
    // Read again after creation, because Awake sets the pointer and not this function.
    return s_instance;
}

void ClientNet::Awake()
{
    // A duplicate returns before m_isInstance is set, so its Update and OnDestroy do nothing.
    if (s_instance && s_instance != this)
    {
        GameLogger::LogError("clientNet ctor error.");
        return;
    }
    s_instance = this;
    m_isInstance = true;
}

void ClientNet::Update()
{
    if (m_isInstance)
        m_connection->Update();
}

void ClientNet::OnDestroy()
{
    if (!m_isInstance)
        return;
    m_connection->Close();
    s_instance = nullptr;
}

void ClientNet::Init()
{
    if (m_connection->IsDispatching())
    {
        // From a callback or the packet bridge: the delivery in progress still uses the
        // processor and the RPC host that Init replaces.
        GameLogger::LogWarning("ClientNet.Init: deferred until the received packets are dispatched");
        // Runs the whole of Init again later, including the check above.
        m_connection->AfterDispatch([this] { Init(); });
        return;
    }
    m_processor = std::make_unique<ProtocolProcessor>();
    // The processor stays owned here; the connection gets just the pointer.
    m_connection->Initialize(s2c::sproto, c2s::sproto, "package", m_processor.get(), true);
}

bool ClientNet::Connect(const std::string& ip, int port, bool isReconnect)
{
    return m_connection->Connect(ip, port, isReconnect);
}

void ClientNet::Send(const std::string& proto, const SpObject* arg)
{
    m_connection->Send(proto, arg);
}

void ClientNet::Send(const std::string& proto, const SpObject* arg, NetCallback cb)
{
    // Registered before the send, so the callback is in place by the time a response can arrive.
    ProtocolProcessor::AddCallback(SpRpcOp::Response, proto, std::move(cb));
    m_connection->Send(proto, arg);
}

void ClientNet::Send(const std::string& proto, std::span<const std::uint8_t> data, int length, std::int32_t session,
                     std::int32_t tag)
{
    m_connection->Send(proto, data, length, session, tag);
}

void ClientNet::Resend(bool isUseNewSession)
{
    m_connection->Resend(isUseNewSession);
}

std::int32_t ClientNet::GetNextSession()
{
    return m_connection->GetNextSession();
}

void ClientNet::AddNetStateListener(INetStateListener* listener)
{
    m_connection->AddNetStateListener(listener);
}

void ClientNet::RemoveNetStateListener(INetStateListener* listener)
{
    m_connection->RemoveNetStateListener(listener);
}

void ClientNet::Disconnect()
{
    m_connection->Disconnect();
}

void ClientNet::Close()
{
    m_connection->Close();
}

bool ClientNet::checkIfHasCachePacks() const
{
    return m_connection->getCachPacksLen() > 0;
}

void ClientNet::ClearMsgQueue()
{
    m_connection->ClearMsgQueue();
}

bool ClientNet::isConnect() const
{
    return m_connection->isConnect();
}

bool ClientNet::enableCrypt() const
{
    return m_connection->enableCrypt();
}

void ClientNet::SetEnableCrypt(bool on)
{
    m_connection->SetEnableCrypt(on);
}
} // namespace hk
