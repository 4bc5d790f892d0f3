/*
 * Stands in for Java calls by writing each creation and method call to the log and then to one
 * process-wide record. An object is given its number when its creation is recorded, and its later
 * calls carry that number, which ties them together in the record. The record is shared by all
 * objects and guarded by its own lock; logging happens outside it.
 */
#include "engine/services/AndroidJavaObject.h"

#include "engine/core/Log.h"
#include "engine/core/SendMessage.h"

#include <cstdio>
#include <mutex>

namespace hk::engine
{
namespace
{
struct BridgeRecord
{
    std::mutex lock;
    std::vector<AndroidCall> calls;
    // Counts creations and is not reset by ClearRecord, so numbers are not reused while older
    // objects may still be making calls.
    int objects = 0;
};

BridgeRecord& TheRecord()
{
    static BridgeRecord record;
    return record;
}

// Strings come from scripts and settings: control characters are shown escaped so that one
// call stays one log line.
void AppendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not taken for negative control
    // characters; they pass unchanged. A newline becomes \x0a.
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20 || c == 0x7f)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
        else
            out += static_cast<char>(c);
    }
    out += '"';
}

void AppendValue(std::string& out, const AndroidValue& value)
{
    std::visit(
        [&out](const auto& v)
        {
            using V = std::decay_t<decltype(v)>;
            // Bool needs its own branch because std::to_string would print it as 1 or 0.
            // Floating-point values get six decimals: 1.5 is shown as 1.500000.
            if constexpr (std::is_same_v<V, std::string>)
                AppendQuoted(out, v);
            else if constexpr (std::is_same_v<V, bool>)
                out += v ? "true" : "false";
            else
                out += std::to_string(v);
        },
        value);
}
} // namespace

AndroidJavaObject::AndroidJavaObject(std::string className, std::vector<AndroidValue> args)
    : m_className(std::move(className))
{
    // Logged first because `args` is moved into the record on the next statement.
    Debug::Log("android: new " + AndroidBridge::Describe(m_className, args));
    m_instance = AndroidBridge::Add(AndroidCall{AndroidCall::Kind::New, m_className, 0, {}, std::move(args)});
}

void AndroidJavaObject::Call(std::string_view methodName, std::vector<AndroidValue> args)
{
    Debug::Log("android: " + m_className + "#" + std::to_string(m_instance) + "." +
               AndroidBridge::Describe(methodName, args));
    AndroidBridge::Add(
        AndroidCall{AndroidCall::Kind::Call, m_className, m_instance, std::string(methodName), std::move(args)});
}

int AndroidBridge::Add(AndroidCall call)
{
    BridgeRecord& record = TheRecord();
    std::lock_guard guard(record.lock);
    // Numbering and appending happen under one lock, so creations stand in the record in the order
    // of their numbers even when several threads make objects.
    if (call.kind == AndroidCall::Kind::New)
        call.instance = ++record.objects;
    int instance = call.instance;
    record.calls.push_back(std::move(call));
    return instance;
}

std::vector<AndroidCall> AndroidBridge::Record()
{
    BridgeRecord& record = TheRecord();
    std::lock_guard guard(record.lock);
    return record.calls;
}

void AndroidBridge::ClearRecord()
{
    BridgeRecord& record = TheRecord();
    std::lock_guard guard(record.lock);
    record.calls.clear();
}

bool AndroidBridge::UnitySendMessage(std::string_view objectName, std::string_view methodName,
                                     const std::string& message)
{
    return SendMessageTo(objectName, methodName, message);
}

std::string AndroidBridge::Describe(std::string_view name, const std::vector<AndroidValue>& args)
{
    std::string out(name);
    out += '(';
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        if (i > 0)
            out += ", ";
        AppendValue(out, args[i]);
    }
    out += ')';
    return out;
}
} // namespace hk::engine
