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

namespace
{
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

ProtocolProcessor::CallbackList ProtocolProcessor::Find(CallbackMap& map, Lookup& last, const std::string& name)
{
    if (last.version == s_version && last.name == name)
        return last.list;
    auto it = map.find(name);
    last.name = name;
    last.list = it == map.end() ? nullptr : it->second;
    last.version = s_version;
    return last.list;
}

void ProtocolProcessor::Run(CallbackMap& map, Lookup& last, const std::string& name, const SpObject* arg)
{
    const CallbackList list = Find(map, last, name);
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
