#pragma once
// The network client's single entry point: a behaviour on its own scene object that owns the
// one connection, forwards the frame tick to it and offers connect, the three sends, resend,
// session numbers, state listeners, disconnect and close. Main thread only.

#include "engine/core/Behaviour.h"
#include "net/ProtocolProcessor.h"
#include "net/RemoteConnection.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace hk
{
class ClientNet : public engine::Behaviour
{
public:
    ClientNet();
    ~ClientNet() override;
    ClientNet(const ClientNet&) = delete;
    ClientNet& operator=(const ClientNet&) = delete;

    // Creates the scene object "ClientNet" with this behaviour when there is no instance.
    static ClientNet* instance();
    // The instance, or null; never creates one.
    static ClientNet* Existing() { return s_instance; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // A new processor (empty callback tables) and the RPC host of the built-in schemas. Called
    // while received packets are dispatched (from a callback or the packet bridge), it runs
    // once the pump has delivered them.
    void Init();
    bool Connect(const std::string& ip, int port, bool isReconnect);
    void Send(const std::string& proto, const SpObject* arg);
    // Registers `cb` for every later response of `proto` (once), then sends.
    void Send(const std::string& proto, const SpObject* arg, NetCallback cb);
    void Send(const std::string& proto, std::span<const std::uint8_t> data, int length, std::int32_t session,
              std::int32_t tag);
    void Resend(bool isUseNewSession);
    std::int32_t GetNextSession();
    void AddNetStateListener(INetStateListener* listener);
    void RemoveNetStateListener(INetStateListener* listener);
    void Disconnect();
    void Close();
    bool checkIfHasCachePacks() const;
    void ClearMsgQueue();
    bool isConnect() const;

    // Kept for the scripts; the client does not read it.
    const std::optional<std::string>& resendTarget() const { return m_resendtarget; }
    void SetResendTarget(std::optional<std::string> target) { m_resendtarget = std::move(target); }
    bool enableCrypt() const;
    void SetEnableCrypt(bool on);

    RemoteConnection& connection() { return *m_connection; }

private:
    static ClientNet* s_instance;

    std::unique_ptr<RemoteConnection> m_connection;
    std::optional<std::string> m_resendtarget;
    std::unique_ptr<ProtocolProcessor> m_processor;
    // A second ClientNet stays inert.
    bool m_isInstance = false;
};
} // namespace hk
