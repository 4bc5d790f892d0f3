#pragma once
// The bridge between the network client and the game's scripts, which own the real protocol.
// Per protocol tag a routing flag decides who handles a received packet:
//   absent or < 1   native only (Lua is not asked);
//   1               Lua first, then native unless the Lua hook answers false;
//   2 or more       Lua first, native only if the Lua hook answers true.
// Without a Lua hook, flag 1 means native and flag 2 or more means nobody. Lua gets the whole
// unpacked package as a codec stream positioned after its header. The bridge also remembers
// which protocol name each sent session belongs to, and passes every state event to Lua.
//
// Main thread only: the hooks run inside the message pump, the events inside the frame update.
// The tables are static and live from the first use of the class.

#include "net/NetState.h"
#include "net/PacketBridge.h"
#include "script/binding/LuaRef.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hk
{
class NetworkManager final : public IPacketBridge, public INetStateListener
{
public:
    // Created on the first call: it listens to ClientNet.instance and sees all its packets.
    static NetworkManager* GetInstance();
    ~NetworkManager() override;
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // Calls "Network.OnInit", then looks up the two packet hooks of the module "Network".
    void OnInit();
    // "Network.OnNetStateChanged" with the state number and the text (or nil).
    void OnNetStateChanged(NetState state, const std::optional<std::string>& param) override;
    // "Network." + func with the arguments; its results.
    std::vector<lua::LuaValue> CallMethod(const std::string& func, std::span<const lua::LuaValue> args);

    bool OnRequestData(PackageStream& spStream, std::int32_t type) override;
    bool OnResponseData(PackageStream& spStream, const SpProtocol* protocol, std::int32_t session) override;
    void OnSendData(std::int32_t session, const std::string& protoName) override { RecordSession(session, protoName); }
    // Releases both Lua hooks.
    void Unload();

    // What Lua calls on the class.
    static void SetOnRequestDataFun(lua::LuaFunction fn);
    static void SetOnResponseDataFun(lua::LuaFunction fn);
    static std::int32_t GetNextSession();
    static void AddLuaProcessS2C(std::int32_t protocolTag, std::int32_t flag);
    static void AddLuaProcessC2S(std::int32_t protocolTag, std::int32_t flag);
    static void RemoveLuaProcessS2C(std::int32_t protocolTag);
    static void RemoveLuaProcessC2S(std::int32_t protocolTag);
    static std::optional<std::string> GetProtoBySession(std::int32_t session);
    // Records that `session` was sent as `protoName`; a session already recorded raises.
    static void RecordSession(std::int32_t session, const std::string& protoName);
    // A raw request packed by Lua, through ClientNet.
    static void SendData(const std::string& proto, std::int32_t session, std::int32_t tag, const std::string& data);

    // Tests: forgets the instance, the flags, the sessions and the hooks.
    static void ResetForTests();

private:
    NetworkManager();

    // The tag's flag; 0 when it has none, which routes the same way (native only).
    static std::int32_t Flag(const std::map<std::int32_t, std::int32_t>& dic, std::int32_t tag);
    // The hook's first result as the answer, or nothing when it returned none; raises when that
    // result is not a boolean.
    static std::optional<bool> CallHook(const lua::LuaFunction& fn, PackageStream& stream,
                                        const std::optional<std::string>* name);
    static std::optional<std::string> TakeNameForLog(std::int32_t session, const std::string& missText);

    static NetworkManager* _instance;
    static std::map<std::int32_t, std::int32_t> m_s2cDic;
    static std::map<std::int32_t, std::int32_t> m_c2sDic;
    static std::map<std::int32_t, std::string> m_session2ProtoDic;
    static lua::LuaFunction OnRequestDataFun;
    static lua::LuaFunction OnResponseDataFun;
};
} // namespace hk
