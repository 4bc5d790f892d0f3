/*
 * Connects ClientNet to the Lua module "Network". The constructor registers the object as state
 * listener and packet bridge, and OnInit then fetches the two packet hooks. Received packets enter
 * through OnRequestData or OnResponseData, which look up the tag's flag, may ask a hook through
 * CallHook, and answer whether native decoding goes on. RecordSession fills the session table when
 * a request is sent; OnResponseData reads the name from it and drops the entry. Flags, sessions
 * and hooks are static, so scripts can set them without an instance.
 */
#include "net/NetworkManager.h"

#include "app/GameLogger.h"
#include "net/ClientNet.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStream.h"
#include "script/LuaManager.h"
#include "script/binding/LuaState.h"
#include "script/modules/LuaSpStream.h"

#include <stdexcept>

namespace hk
{
NetworkManager* NetworkManager::_instance = nullptr;
// Routing flags by tag for requests that come from the server.
std::map<std::int32_t, std::int32_t> NetworkManager::m_s2cDic;
// Routing flags by tag for the client's own requests; they decide who handles the responses.
std::map<std::int32_t, std::int32_t> NetworkManager::m_c2sDic;
// Protocol name by session, from RecordSession until the response has been handled.
std::map<std::int32_t, std::string> NetworkManager::m_session2ProtoDic;
lua::LuaFunction NetworkManager::OnRequestDataFun;
lua::LuaFunction NetworkManager::OnResponseDataFun;

namespace
{
const std::string MODULE = "Network";
} // namespace

NetworkManager* NetworkManager::GetInstance()
{
    if (!_instance)
        _instance = new NetworkManager;
    return _instance;
}

NetworkManager::NetworkManager()
{
    ClientNet* net = ClientNet::instance();
    net->AddNetStateListener(this);
    net->connection().SetPacketBridge(this);
}

NetworkManager::~NetworkManager()
{
    // The client may already be gone, and then there is nothing to unregister from.
    if (ClientNet* net = ClientNet::Existing())
    {
        net->RemoveNetStateListener(this);
        net->connection().SetPacketBridge(nullptr);
    }
    // The hooks are static, so they outlive the object unless they are released here.
    Unload();
    GameLogger::Log("~NetworkManager was destroy");
}

void NetworkManager::OnInit()
{
    LuaManager& lua = LuaManager::GetInstance();
    // The script's start-up runs before the lookups, so hooks it defines there are found. The
    // lookups also replace whatever it installed through the two setters meanwhile.
    lua.CallFunction(MODULE + ".OnInit");
    OnRequestDataFun = lua.GetFunction(MODULE + "." + "OnRequestDataFun", false);
    OnResponseDataFun = lua.GetFunction(MODULE + "." + "OnResponseDataFun", false);
}

void NetworkManager::OnNetStateChanged(NetState state, const std::optional<std::string>& param)
{
    // Lua receives two arguments in either case; a missing text is passed as nil.
    const lua::LuaValue args[] = {static_cast<std::int32_t>(state),
                                  param ? lua::LuaValue(*param) : lua::LuaValue(nullptr)};
    LuaManager::GetInstance().CallFunction(MODULE + ".OnNetStateChanged", args);
}

std::vector<lua::LuaValue> NetworkManager::CallMethod(const std::string& func, std::span<const lua::LuaValue> args)
{
    // A call that gives no result list looks to the caller like a function that returned nothing.
    return LuaManager::GetInstance().CallFunction(MODULE + "." + func, args).value_or(std::vector<lua::LuaValue>{});
}

void NetworkManager::Unload()
{
    OnRequestDataFun.Reset();
    OnResponseDataFun.Reset();
}

std::int32_t NetworkManager::Flag(const std::map<std::int32_t, std::int32_t>& dic, std::int32_t tag)
{
    if (dic.empty())
        return 0;
    auto it = dic.find(tag);
    return it == dic.end() ? 0 : it->second;
}

// Puts the shared stream on the Lua stack just long enough to turn it into a value, then pops it,
// so the stack is level again before the hook runs. The hook's arguments are the stream, its
// length and, for responses, the protocol name.
std::optional<bool> NetworkManager::CallHook(const lua::LuaFunction& fn, PackageStream& stream,
                                             const std::optional<std::string>* name)
{
    lua_State* L = fn.state();
    PushSpStream(L, stream.Share());
    const lua::LuaValue streamValue = lua::LuaValue::FromStack(L, -1);
    lua_pop(L, 1);
    // The arrow still reaches the stream after Share, because only the ownership moved.
    std::vector<lua::LuaValue> args{streamValue, stream->Length()};
    // Two kinds of absence: a null pointer means a request, which has no third argument; an empty
    // optional means a response of unknown name, which passes nil.
    if (name)
        args.push_back(*name ? lua::LuaValue(**name) : lua::LuaValue(nullptr));
    const std::vector<lua::LuaValue> results = fn.CallValues(args);
    if (results.empty())
        return std::nullopt;
    // An explicit nil counts as a result too, so it raises like a number would.
    if (results[0].type() != LUA_TBOOLEAN)
        throw std::runtime_error("NetworkManager: a packet hook's first result must be a boolean");
    return results[0].Boolean();
}

bool NetworkManager::OnRequestData(PackageStream& spStream, std::int32_t type)
{
    const std::int32_t f = Flag(m_s2cDic, type);
    if (f < 1)
        return true;
    if (OnRequestDataFun)
        if (std::optional<bool> answer = CallHook(OnRequestDataFun, spStream, nullptr))
            return *answer;
    // Reached without a hook or when the hook returned nothing: flag 1 gives true, flag 2 gives
    // false.
    return f < 2;
}

// Leaves the entry in the table, whatever the name suggests; OnResponseData erases it later.
std::optional<std::string> NetworkManager::TakeNameForLog(std::int32_t session, const std::string& missText)
{
    auto it = m_session2ProtoDic.find(session);
    if (it != m_session2ProtoDic.end())
        return it->second;
    GameLogger::LogError(missText);
    return std::nullopt;
}

bool NetworkManager::OnResponseData(PackageStream& spStream, const SpProtocol* protocol, std::int32_t session)
{
    bool answer = true;
    if (protocol)
    {
        const std::int32_t f = Flag(m_c2sDic, protocol->Tag);
        if (f >= 1)
        {
            // The answer if the hook is missing or returns nothing; a boolean from the hook
            // replaces it.
            answer = f < 2;
            if (OnResponseDataFun)
            {
                const std::optional<std::string> name =
                    TakeNameForLog(session, "NetworkManager OnResponseData session not exist " +
                                                std::to_string(session) + " tag = " + std::to_string(protocol->Tag));
                if (std::optional<bool> result = CallHook(OnResponseDataFun, spStream, &name))
                    answer = *result;
            }
        }
    }
    else if (OnResponseDataFun)
    {
        // Without a protocol there is no tag and so no flag: the hook decides alone, and its
        // silence means false. With no hook either, the answer stays true.
        const std::optional<std::string> name = TakeNameForLog(
            session, "NetworkManager OnResponseData protocol is nil session not exist " + std::to_string(session));
        answer = CallHook(OnResponseDataFun, spStream, &name).value_or(false);
    }
    // Erased after the hook has run, so a script can still call GetProtoBySession inside it. From
    // here on the session number may be recorded again.
    if (!m_session2ProtoDic.empty())
        m_session2ProtoDic.erase(session);
    return answer;
}

void NetworkManager::SetOnRequestDataFun(lua::LuaFunction fn)
{
    OnRequestDataFun = std::move(fn);
}

void NetworkManager::SetOnResponseDataFun(lua::LuaFunction fn)
{
    OnResponseDataFun = std::move(fn);
}

std::int32_t NetworkManager::GetNextSession()
{
    return ClientNet::instance()->GetNextSession();
}

namespace
{
void AddFlag(std::map<std::int32_t, std::int32_t>& dic, std::int32_t tag, std::int32_t flag)
{
    // emplace keeps the existing entry: adding tag 5 with flag 1 and then with flag 2 logs an
    // error and leaves 1. To change a flag, remove the tag first.
    if (!dic.emplace(tag, flag).second)
        GameLogger::LogError("NetworkManager AddLuaProcess repeate tag " + std::to_string(tag));
}
} // namespace

void NetworkManager::AddLuaProcessS2C(std::int32_t protocolTag, std::int32_t flag)
{
    AddFlag(m_s2cDic, protocolTag, flag);
}

void NetworkManager::AddLuaProcessC2S(std::int32_t protocolTag, std::int32_t flag)
{
    AddFlag(m_c2sDic, protocolTag, flag);
}

void NetworkManager::RemoveLuaProcessS2C(std::int32_t protocolTag)
{
    m_s2cDic.erase(protocolTag);
}

void NetworkManager::RemoveLuaProcessC2S(std::int32_t protocolTag)
{
    m_c2sDic.erase(protocolTag);
}

std::optional<std::string> NetworkManager::GetProtoBySession(std::int32_t session)
{
    auto it = m_session2ProtoDic.find(session);
    if (it == m_session2ProtoDic.end())
        return std::nullopt;
    return it->second;
}

void NetworkManager::RecordSession(std::int32_t session, const std::string& protoName)
{
    // The name recorded first stays. RemoteConnection logs this exception when sending raw bytes
    // and passes it on when sending an object.
    if (!m_session2ProtoDic.emplace(session, protoName).second)
        throw std::runtime_error("NetworkManager OnSendData: session " + std::to_string(session) +
                                 " is already recorded");
}

void NetworkManager::SendData(const std::string& proto, std::int32_t session, std::int32_t tag, const std::string& data)
{
    // Only a view of the string's bytes, zero bytes included; it is valid as long as `data`.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    ClientNet::instance()->Send(proto, std::span<const std::uint8_t>(bytes, data.size()), static_cast<int>(data.size()),
                                session, tag);
}

void NetworkManager::ResetForTests()
{
    // The destructor unregisters from the client and releases the hooks. The resets below also
    // cover hooks that were set while no instance existed.
    delete _instance;
    _instance = nullptr;
    m_s2cDic.clear();
    m_c2sDic.clear();
    m_session2ProtoDic.clear();
    OnRequestDataFun.Reset();
    OnResponseDataFun.Reset();
}
} // namespace hk
