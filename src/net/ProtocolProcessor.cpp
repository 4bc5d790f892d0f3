#include "net/ProtocolProcessor.h"

#include "app/GameLogger.h"
#include "engine/core/Log.h"
#include "net/sproto/SpProtocol.h"

#include <algorithm>
#include <cstring>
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
// Protocol names are short, and every packet compares one with the remembered lookup's: eight
// bytes at a time costs less than the call into memcmp or a loop over the characters.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8)
    {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            return false;
    }
    for (; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

const std::string NO_NAME;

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
    const std::string& name = result.Protocol ? result.Protocol->Name : NO_NAME;
    const SpObject* arg = result.Arg ? &*result.Arg : nullptr;
    if (result.Op == SpRpcOp::Request)
        Run(s_onSvrRequestCallback, s_lastRequest, name, arg);
    else if (result.Op == SpRpcOp::Response)
        Run(s_onSvrResponseCallback, s_lastResponse, name, arg);
    else
        LogBadOp(result.Op);
}

const std::vector<NetCallback>* ProtocolProcessor::Find(CallbackMap& map, Lookup& last, const std::string& name)
{
    if (last.version == s_version && SameName(last.name, name)) [[likely]]
        return last.list.get();
    return Refresh(map, last, name);
}

const std::vector<NetCallback>* ProtocolProcessor::Refresh(CallbackMap& map, Lookup& last, const std::string& name)
{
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
        LogFailure(e.what());
    }
    catch (...)
    {
        LogFailure("unknown exception");
    }
    if (hasNull)
        DropNulls(map, name);
}

// The rare paths, kept out of the delivery that every packet runs.
void ProtocolProcessor::LogBadOp(SpRpcOp op)
{
    GameLogger::LogError(std::string("onRecvData error,result.Op:") + SpRpcOpName(op));
}

void ProtocolProcessor::LogFailure(const char* what)
{
    GameLogger::LogError(std::string("exception: ") + what);
    GameLogger::LogError("environment stackTrace: " + engine::Debug::CaptureStackTrace());
}

void ProtocolProcessor::DropNulls(CallbackMap& map, const std::string& name)
{
    if (auto again = map.find(name); again != map.end() && again->second)
    {
        auto cleaned = std::make_shared<std::vector<NetCallback>>(*again->second);
        std::erase_if(*cleaned, [](const NetCallback& cb) { return !cb; });
        again->second = std::move(cleaned);
        ++s_version;
    }
}
} // namespace hk
