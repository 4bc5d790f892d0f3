// The connection's state machine: state events and their delivery, the per-frame update with
// its time-outs, the resend cache and Resend, and the main thread's message pump.

#include "app/GameLogger.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "net/NetDataAnalysis.h"
#include "net/PacketBridge.h"
#include "net/ProtocolProcessor.h"
#include "net/RemoteConnection.h"
#include "net/SprotoUtil.h"
#include "net/sproto/SpProtocol.h"

#include <algorithm>
#include <exception>
#include <fmt/format.h>

namespace hk
{
void RemoteConnection::AddNetStateListener(INetStateListener* listener)
{
    std::lock_guard lock(m_locker);
    m_listeners.push_back(listener);
}

void RemoteConnection::RemoveNetStateListener(INetStateListener* listener)
{
    std::lock_guard lock(m_locker);
    std::erase(m_listeners, listener);
}

void RemoteConnection::AddNetState(NetState state, std::optional<std::string> param)
{
    std::lock_guard lock(m_locker);
    m_curNetState = state;
    m_netStateList.push_back({state, std::move(param)});
}

void RemoteConnection::invokeListener()
{
    std::lock_guard lock(m_locker);
    if (m_netStateList.empty())
        return;
    // Copies: a listener may add listeners or queue events while it runs. A listener that
    // raises leaves the event at the head, to be delivered again to all on the next call.
    const NetStateParam head = m_netStateList.front();
    const std::vector<INetStateListener*> listeners = m_listeners;
    for (INetStateListener* listener : listeners)
        listener->OnNetStateChanged(head.netstate, head.param);
    m_netStateList.pop_front();
}

void RemoteConnection::Update()
{
    invokeListener();
    const float dt = engine::Time::deltaTime();
    const NetState state = m_curNetState;
    if (state == NetState::ResendStart)
    {
        m_resendCounter = m_resendCounter + dt;
        if (m_resendCounter >= RESEND_TIMEOUT)
            resendFailed();
        else if (getCachPacksLen() == 0)
            resendSuccess();
    }
    else if (state == NetState::ConnectStart)
    {
        m_connectCounter = m_connectCounter + dt;
        if (m_connectCounter > CONNECT_TIMEOUT)
        {
            GameLogger::LogWarning("connect timeout");
            connectFailed();
        }
        else if (isConnectOk())
        {
            try
            {
                beginReceive();
            }
            catch (const std::exception& e)
            {
                GameLogger::LogWarning(std::string("beginReceive error,") + e.what());
                connectFailed();
            }
        }
        return;
    }
    m_passTime = m_passTime + dt;
    if (m_passTime >= CMD_QUEUE_CHECK_INTERVAL)
    {
        getMessage();
        dispatchMessage();
    }
}

void RemoteConnection::connectFailed()
{
    Close();
    GameLogger::Log("connect failed");
    AddNetState(NetState::ConnectFail);
}

void RemoteConnection::resendFailed()
{
    Close();
    GameLogger::Log("resend failed");
    AddNetState(NetState::ResendFail);
}

void RemoteConnection::resendSuccess()
{
    m_isReconnect = false;
    AddNetState(NetState::ResendSuccess);
}

void RemoteConnection::Resend(bool isUseNewSession)
{
    std::lock_guard lock(m_locker);
    m_resendCounter = 0;
    AddNetState(NetState::ResendStart);
    for (CachePackInfo& info : m_cachePacks)
    {
        SprotoUtil::DumpObject(info.spObj ? &*info.spObj : nullptr);
        if (isUseNewSession)
            info.session = m_curSession++;
        GameLogger::LogYellow(fmt::format("resend: {}, {}", info.proto, info.session));
        const std::uint8_t* data = nullptr;
        int length = 0;
        obj2Stream(info.proto, info.spObj ? &*info.spObj : nullptr, info.session, data, length);
        send(info.session, info.proto, data, length);
    }
}

std::int32_t RemoteConnection::GetNextSession()
{
    std::lock_guard lock(m_locker);
    return ++m_curSession;
}

std::int32_t RemoteConnection::curSession() const
{
    std::lock_guard lock(m_locker);
    return m_curSession;
}

int RemoteConnection::getCachPacksLen() const
{
    std::lock_guard lock(m_locker);
    return static_cast<int>(m_cachePacks.size());
}

std::vector<CachePackInfo> RemoteConnection::CachePacks() const
{
    std::lock_guard lock(m_locker);
    return m_cachePacks;
}

// The caller has seen a response while the cache held something.
void RemoteConnection::removeCachePack(const SpRpcResult& ret)
{
    std::lock_guard lock(m_locker);
    auto it = std::find_if(m_cachePacks.begin(), m_cachePacks.end(),
                           [&](const CachePackInfo& info) { return info.session == ret.Session; });
    if (it != m_cachePacks.end())
        m_cachePacks.erase(it);
    m_cacheSize = m_cachePacks.size();
}

void RemoteConnection::ClearMsgQueue()
{
    {
        std::lock_guard lock(m_locker);
        m_cachePacks.clear();
        m_cacheSize = 0;
    }
    m_packQueue.Clear();
    m_streamlist.clear();
    ++m_clearCount;
}

void RemoteConnection::getMessage()
{
    m_passTime = 0;
    m_packQueue.getCmdListAndClear(m_streamlist);
}

void RemoteConnection::dispatchMessage()
{
    struct Depth
    {
        RemoteConnection& self;
        explicit Depth(RemoteConnection& s) : self(s) { ++self.m_dispatchDepth; }
        ~Depth()
        {
            if (--self.m_dispatchDepth > 0)
                return;
            std::vector<std::function<void()>> waiting;
            waiting.swap(self.m_afterDispatch);
            for (auto& fn : waiting)
            {
                try
                {
                    fn();
                }
                catch (const std::exception& e)
                {
                    GameLogger::LogError(std::string("after dispatch, exp: ") + e.what());
                }
            }
        }
    } depth{*this};
    // The bodies leave the list first. A callback may clear the queues (the rest is then
    // dropped), and one that raises leaves the rest for the next pump. The emptied list keeps
    // its room: the next pump trades it for the queue's, so a steady stream of packets does
    // not regrow and free the queue's array every time.
    std::vector<SpStream> bodies;
    bodies.swap(m_streamlist);
    const std::uint64_t clears = m_clearCount;
    std::size_t next = 0;
    struct KeepRest
    {
        RemoteConnection& self;
        std::vector<SpStream>& bodies;
        std::size_t& next;
        std::uint64_t clears;
        ~KeepRest()
        {
            if (self.m_clearCount == clears && next < bodies.size())
                self.m_streamlist.insert(self.m_streamlist.begin(),
                                         std::make_move_iterator(bodies.begin() + static_cast<long>(next)),
                                         std::make_move_iterator(bodies.end()));
            else if (self.m_streamlist.empty())
            {
                bodies.clear();
                self.m_streamlist.swap(bodies);
            }
        }
    } keepRest{*this, bodies, next, clears};
    // One result for the whole pump: each packet's record is decoded over the last one's.
    SpRpcResult result;
    while (next < bodies.size() && m_clearCount == clears)
    {
        SpStream& body = bodies[next++];
        if (!stream2Obj(body, result) || !result.Protocol)
            continue;
        if (result.Op == SpRpcOp::Response && m_cacheSize != 0)
            removeCachePack(result);
        if (!result.bProcess)
        {
            if (m_processor)
                m_processor->onRecvData(result);
            else if (onRecvDataFunc)
                onRecvDataFunc(result);
        }
        NetDataAnalysis::RecieveData(result, body);
    }
}

bool RemoteConnection::stream2Obj(SpStream& stream, SpRpcResult& result)
{
    try
    {
        if (!m_rpc)
            throw std::runtime_error("the connection has no RPC host: Initialize first");
        return m_rpc->Dispatch(stream, m_bridge, result);
    }
    catch (const std::exception& e)
    {
        GameLogger::LogError(std::string("SpRpcResult: ") + e.what());
        GameLogger::LogError("SpRpcResult: " + engine::Debug::CaptureStackTrace());
        return false;
    }
}
} // namespace hk
