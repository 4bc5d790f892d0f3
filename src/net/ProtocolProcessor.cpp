#include "net/ProtocolProcessor.h"

#include "app/GameLogger.h"
#include "engine/Log.h"
#include "net/sproto/SpProtocol.h"

#include <algorithm>
#include <exception>

namespace hk
{
ProtocolProcessor::CallbackMap ProtocolProcessor::s_onSvrRequestCallback;
ProtocolProcessor::CallbackMap ProtocolProcessor::s_onSvrResponseCallback;
std::uint64_t ProtocolProcessor::s_version = 1;
ProtocolProcessor::Lookup ProtocolProcessor::s_lastRequest;
ProtocolProcessor::Lookup ProtocolProcessor::s_lastResponse;
int ProtocolProcessor::s_running = 0;
std::vector<ProtocolProcessor::CallbackList> ProtocolProcessor::s_retired;

namespace
{
// Protocol names are short, and every packet compares one with the remembered lookup's: a plain
// loop costs less than the call into memcmp.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

ProtocolProcessor::CallbackMap& Select(SpRpcOp operation)
{
    return operation == SpRpcOp::Request ? ProtocolProcessor::s_onSvrRequestCallback
                                         : ProtocolProcessor::s_onSvrResponseCallback;
}
} // namespace

ProtocolProcessor::ProtocolProcessor()
{
    s_onSvrRequestCallback = {};
    s_onSvrResponseCallback = {};
    ++s_version;
}

void ProtocolProcessor::AddCallback(SpRpcOp operation, const std::string& protocolName, NetCallback callback)
{
    CallbackList& stored = Select(operation)[protocolName];
    auto list =
        stored ? std::make_shared<std::vector<NetCallback>>(*stored) : std::make_shared<std::vector<NetCallback>>();
    std::erase(*list, callback);
    list->push_back(std::move(callback));
    stored = std::move(list);
    ++s_version;
}

void ProtocolProcessor::RemoveCallback(SpRpcOp operation, const std::string& protocolName, const NetCallback& callback)
{
    CallbackMap& map = Select(operation);
    auto it = map.find(protocolName);
    if (it == map.end() || !it->second)
        return;
    auto list = std::make_shared<std::vector<NetCallback>>(*it->second);
    std::erase(*list, callback);
    it->second = std::move(list);
    ++s_version;
}

void ProtocolProcessor::onRecvData(SpRpcResult& result)
{
    static const std::string NO_NAME;
    const std::string& name = result.Protocol ? result.Protocol->Name : NO_NAME;
    const SpObject* arg = result.Arg ? &*result.Arg : nullptr;
    switch (result.Op)
    {
    case SpRpcOp::Request:
        Run(s_onSvrRequestCallback, s_lastRequest, name, arg);
        break;
    case SpRpcOp::Response:
        Run(s_onSvrResponseCallback, s_lastResponse, name, arg);
        break;
    default:
        GameLogger::LogError(std::string("onRecvData error,result.Op:") + SpRpcOpName(result.Op));
        break;
    }
}

const std::vector<NetCallback>* ProtocolProcessor::Find(CallbackMap& map, Lookup& last, const std::string& name)
{
    if (last.version == s_version && SameName(last.name, name))
        return last.list.get();
    auto it = map.find(name);
    CallbackList found = it == map.end() ? nullptr : it->second;
    if (s_running > 0 && last.list)
        s_retired.push_back(std::move(last.list));
    last.list = std::move(found);
    last.name = name;
    last.version = s_version;
    return last.list.get();
}

void ProtocolProcessor::Run(CallbackMap& map, Lookup& last, const std::string& name, const SpObject* arg)
{
    struct Running
    {
        Running() { ++s_running; }
        ~Running()
        {
            if (--s_running == 0)
                s_retired.clear();
        }
    } running;
    const std::vector<NetCallback>* list = Find(map, last, name);
    if (!list)
        return;
    bool hasNull = false;
    try
    {
        for (const NetCallback& cb : *list)
        {
            if (cb)
                cb(name, arg);
            else
                hasNull = true;
        }
    }
    catch (const std::exception& e)
    {
        GameLogger::LogError(std::string("exception: ") + e.what());
        GameLogger::LogError("environment stackTrace: " + engine::Debug::CaptureStackTrace());
    }
    catch (...)
    {
        GameLogger::LogError("exception: unknown exception");
        GameLogger::LogError("environment stackTrace: " + engine::Debug::CaptureStackTrace());
    }
    if (!hasNull)
        return;
    if (auto again = map.find(name); again != map.end() && again->second)
    {
        auto cleaned = std::make_shared<std::vector<NetCallback>>(*again->second);
        std::erase_if(*cleaned, [](const NetCallback& cb) { return !cb; });
        again->second = std::move(cleaned);
        ++s_version;
    }
}
} // namespace hk
