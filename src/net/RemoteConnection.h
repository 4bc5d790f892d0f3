#pragma once
// The one TCP connection to the game server: IPv4, frames of a 2-byte big-endian body length
// and a zero-packed sproto package, in both directions.
//
// Threads: the main thread (the facade's calls, the per-frame Update and its message pump),
// the network worker on which receives complete (NetIo), and the heartbeat's timer thread. The
// re-entrant connection lock guards both Send forms, Resend and every advance of the session
// counter, Close, the socket, the resend cache and the state-event queue with its delivery (so
// a listener may call back into the connection). The receive state (buffer, cutter positions)
// has a lock of its own, taken before the connection lock, so that a receive completing for a
// socket that was just replaced can never touch the new connection's bytes.

#include "net/Heartbeat.h"
#include "net/NetState.h"
#include "net/PackageQueue.h"
#include "net/SpRpc.h"
#include "net/sproto/SpObject.h"
#include "net/sproto/SpStream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hk
{
class IPacketBridge;
class ProtoEncrypt;
class ProtocolProcessor;

// One request kept until its response arrives.
class CachePackInfo
{
public:
    CachePackInfo(std::int32_t s, std::string p, std::optional<SpObject> o)
        : session(s), proto(std::move(p)), spObj(std::move(o))
    {
    }

    std::int32_t session;
    std::string proto;
    std::optional<SpObject> spObj;
};

class RemoteConnection
{
public:
    static constexpr float CMD_QUEUE_CHECK_INTERVAL = 0.06f;
    static constexpr float CONNECT_TIMEOUT = 10.0f;
    static constexpr float RESEND_TIMEOUT = 15.0f;
    static constexpr int SEND_TIMEOUT_MS = 500;
    // The 16-bit length prefix cannot announce more.
    static constexpr int MAX_SEND_BODY = 65535;

    RemoteConnection();
    // Closes the socket and waits for a receive completion or heartbeat tick still running.
    ~RemoteConnection();
    RemoteConnection(const RemoteConnection&) = delete;
    RemoteConnection& operator=(const RemoteConnection&) = delete;

    // The RPC host from the two schema texts with header type `head`; false (logged) on any
    // failure, a null callback included.
    bool Initialize(std::string_view s2c, std::string_view c2s, std::string_view head, OnRecvData recvCallback,
                    bool encrytor);
    // The same with the native callback table as the receiver, which the pump then calls
    // directly; it must outlive the connection's use of it.
    bool Initialize(std::string_view s2c, std::string_view c2s, std::string_view head, ProtocolProcessor* processor,
                    bool encrytor);
    void AddNetStateListener(INetStateListener* listener);
    // Every registration of the listener; for owners that go before the connection.
    void RemoveNetStateListener(INetStateListener* listener);

    // Starts the connect and returns false at once: the outcome arrives as a state event.
    bool Connect(const std::string& strHost, int port, bool isReconnect);
    // Typed request: a new session, kept in the resend cache, then written unless reconnecting.
    // Throws after the lock is released when the request does not encode.
    void Send(const std::string& proto, const SpObject* arg);
    // Raw request packed by the scripts; failures are logged, never raised.
    void Send(const std::string& proto, std::span<const std::uint8_t> srcData, int srcLen, std::int32_t session,
              std::int32_t tag);
    // Sends every cached request again, with new sessions when asked.
    void Resend(bool isUseNewSession);
    // The frame of a raw body in the send stream (only the length prefix is added).
    void EncryptyData(std::span<const std::uint8_t> src, int srcLen, const std::uint8_t*& data, int& length);
    // The per-frame step on the main thread (frame time from the engine's Time).
    void Update();
    void Disconnect();
    void Close();
    void AddNetState(NetState state, std::optional<std::string> param = std::nullopt);
    int getCachPacksLen() const;
    std::vector<CachePackInfo> CachePacks() const;
    void ClearMsgQueue();
    std::int32_t GetNextSession();

    bool isConnect() const { return m_bConnect.load(); }
    std::int64_t lastSendTick() const { return m_lastSendTick.load(); }
    std::int64_t lastRecvTick() const { return m_lastRecvTick.load(); }
    static std::int32_t recvCount() { return s_recvCount.load(); }
    static std::int32_t sendCount() { return s_sendCount.load(); }
    bool enableCrypt() const { return m_isEnableCrypt.load(); }
    // On: a cipher object (made from the packet key settings, which must be valid) is kept;
    // off: it is dropped. Frames never pass through it.
    void SetEnableCrypt(bool on);
    ProtoEncrypt* encrypt() const;
    NetState curNetState() const { return m_curNetState.load(); }
    std::int32_t curSession() const;

    SpRpc* rpc() const { return m_rpc.get(); }
    PackageQueue& packQueue() { return m_packQueue; }
    // The script bridge every packet passes; null for native handling only.
    void SetPacketBridge(IPacketBridge* bridge) { m_bridge = bridge; }

    // True while the message pump delivers packets (callbacks and the packet bridge run then).
    bool IsDispatching() const { return m_dispatchDepth > 0; }
    // Runs `fn` once the pump in progress has delivered its packets: what replaces the RPC host
    // or the callback tables must not run under a delivery that still uses them.
    void AfterDispatch(std::function<void()> fn) { m_afterDispatch.push_back(std::move(fn)); }

    // The heartbeat's side: the keep-alive and the receive time-out of one timer generation.
    void SendHeartbeat(std::uint64_t generation);
    void HeartbeatTimeout(std::uint64_t generation);
    bool IsHeartbeatRunning() const { return m_heartbeat->IsRunning(); }

    static void zeroMemory(std::span<std::uint8_t> buffer);

private:
    struct Socket;

    bool Initialize(std::string_view s2c, std::string_view c2s, std::string_view head, OnRecvData recvCallback,
                    ProtocolProcessor* processor, bool encrytor);
    void send(std::int32_t session, const std::string& proto, const std::uint8_t* data, int length);
    void obj2Stream(const std::string& proto, const SpObject* arg, std::int32_t session, const std::uint8_t*& data,
                    int& length);
    void ResolveAndConnect(Socket& socket, const std::string& host, int port);
    void beginReceive();
    void StartReceive();
    std::string KeepAliveProtocol() const;
    void recvCallback(std::uint64_t generation, int errorCode, const std::string& errorText, std::size_t bytes);
    void ReceiveFailed(const std::string& text);
    void invokeListener();
    bool isConnectOk();
    void connectFailed();
    void resendFailed();
    void resendSuccess();
    void getMessage();
    void dispatchMessage();
    // Dispatch into `result` with failures caught and logged; false when there is no packet.
    bool stream2Obj(SpStream& stream, SpRpcResult& result);
    void removeCachePack(const SpRpcResult& ret);

    static std::atomic<std::int32_t> s_recvCount;
    static std::atomic<std::int32_t> s_sendCount;

    int m_read = 0;
    std::int32_t m_curSession = 0;
    int m_recvOffset = 0;
    std::atomic<bool> m_bConnect{false};
    std::atomic<bool> m_isReconnect{false};
    std::atomic<std::int64_t> m_lastRecvTick{0};
    std::atomic<std::int64_t> m_lastSendTick{0};
    mutable std::recursive_mutex m_locker;
    std::atomic<float> m_passTime{0};
    std::atomic<float> m_connectCounter{0};
    std::atomic<float> m_resendCounter{0};
    std::vector<std::uint8_t> m_recvBuffer;
    std::unique_ptr<SpRpc> m_rpc;
    std::unique_ptr<Socket> m_socket;
    SpStream m_sendStream;
    std::vector<INetStateListener*> m_listeners;
    std::unique_ptr<Heartbeat> m_heartbeat;
    PackageQueue m_packQueue;
    std::vector<SpStream> m_streamlist;
    // Pumps under way (a callback may pump again) and the work waiting for the outermost's end.
    int m_dispatchDepth = 0;
    std::vector<std::function<void()>> m_afterDispatch;
    // Bumped by ClearMsgQueue: a dispatch in progress stops taking bodies.
    std::uint64_t m_clearCount = 0;
    std::atomic<NetState> m_curNetState{NetState::Disconnect};
    OnRecvData onRecvDataFunc;
    // Set when onRecvDataFunc only hands packets to it.
    ProtocolProcessor* m_processor = nullptr;
    std::vector<CachePackInfo> m_cachePacks;
    // Its size, for the pump's look without the lock: a request cached meanwhile cannot be the
    // one a response in hand answers.
    std::atomic<std::size_t> m_cacheSize{0};
    std::deque<NetStateParam> m_netStateList;
    std::atomic<bool> m_isEnableCrypt{false};
    std::unique_ptr<ProtoEncrypt> m_encrypt;

    IPacketBridge* m_bridge = nullptr;
    // The heartbeat's request, taken from the settings at each connect; empty: none.
    std::string m_keepAliveProto;
    // Receive state: the buffer and the cutter's positions (see the file comment).
    std::mutex m_recvLock;
    // Each socket gets a new generation; completions of an older one are ignored.
    std::uint64_t m_generation = 0;
    // Receives and name look-ups started and not yet completed, for the destructor.
    std::mutex m_pendingLock;
    std::condition_variable m_pendingDone;
    int m_pendingReceives = 0;
};
} // namespace hk
