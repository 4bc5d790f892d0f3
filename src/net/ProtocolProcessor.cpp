/*
 * Keeps native callbacks per protocol name and runs them for each decoded packet. Adding or
 * removing one copies the name's list, edits the copy and stores it, so a delivery started by
 * onRecvData can go on walking the list it found. Null callbacks met during a delivery are taken
 * out once it ends. The tables are static: all instances share them, and constructing another
 * instance empties them.
 */
#include "net/ProtocolProcessor.h"

#include "app/GameLogger.h"
#include "engine/core/Log.h"
#include "net/sproto/SpProtocol.h"

#include <algorithm>
#include <exception>

namespace hk
{
ProtocolProcessor::CallbackMap ProtocolProcessor::s_onSvrRequestCallback;
ProtocolProcessor::CallbackMap ProtocolProcessor::s_onSvrResponseCallback;

namespace
{
// Lets onRecvData bind a reference to an empty name when the result carries no protocol.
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
}

void ProtocolProcessor::AddCallback(SpRpcOp operation, const std::string& protocolName, NetCallback callback)
{
    CallbackList& stored = Select(operation)[protocolName];
    auto list =
        stored ? std::make_shared<std::vector<NetCallback>>(*stored) : std::make_shared<std::vector<NetCallback>>();
    // Erased before it is appended, so adding A to [A, B] gives [B, A] and never a double.
    std::erase(*list, callback);
    list->push_back(std::move(callback));
    stored = std::move(list);
}

void ProtocolProcessor::RemoveCallback(SpRpcOp operation, const std::string& protocolName, const NetCallback& callback)
{
    CallbackMap& map = Select(operation);
    auto it = map.find(protocolName);
    if (it == map.end() || !it->second)
        return;
    auto list = std::make_shared<std::vector<NetCallback>>(*it->second);
    std::erase(*list, callback);
    // The list may now be empty; Run then loops over nothing.
    it->second = std::move(list);
}

void ProtocolProcessor::onRecvData(SpRpcResult& result)
{
    const std::string& name = result.Protocol ? result.Protocol->Name : NO_NAME;
    const SpObject* arg = result.Arg ? &*result.Arg : nullptr;
    if (result.Op == SpRpcOp::Request)
        Run(s_onSvrRequestCallback, name, arg);
    else if (result.Op == SpRpcOp::Response)
        Run(s_onSvrResponseCallback, name, arg);
    else
        LogBadOp(result.Op);
}

void ProtocolProcessor::Run(CallbackMap& map, const std::string& name, const SpObject* arg)
{
    const auto found = map.find(name);
    if (found == map.end() || !found->second)
        return;
    // A shared owner of its own: a callback that replaces the stored list would otherwise free the
    // one being walked.
    const CallbackList list = found->second;
    bool hasNull = false;
    // The try surrounds the whole loop, so in [A, B, C] a throw from B skips C.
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
    // Looked up afresh, because the callbacks just run may have replaced the list or changed the
    // map.
    if (auto again = map.find(name); again != map.end() && again->second)
    {
        auto cleaned = std::make_shared<std::vector<NetCallback>>(*again->second);
        std::erase_if(*cleaned, [](const NetCallback& cb) { return !cb; });
        again->second = std::move(cleaned);
    }
}
} // namespace hk
