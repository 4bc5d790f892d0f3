#pragma once
// Native callbacks by protocol name, one table for the server's requests and one for the
// responses to the client's requests. Main thread only.

#include "net/SpRpc.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hk
{
// A callback taking (protocol name, argument or null) with an identity: two callbacks are equal
// when they have the same target object and the same function, so that registering one twice
// keeps one registration.
class NetCallback
{
public:
    using Fn = std::function<void(const std::string& protoName, const SpObject* arg)>;
    using Key = std::array<std::uintptr_t, 2>;

    NetCallback() = default;
    NetCallback(const void* target, Key function, Fn fn) : m_target(target), m_function(function), m_fn(std::move(fn))
    {
    }

    static NetCallback Of(void (*fn)(const std::string&, const SpObject*))
    {
        return NetCallback(nullptr, {reinterpret_cast<std::uintptr_t>(fn), 0}, fn);
    }
    template <class T> static NetCallback Member(T* target, void (T::*method)(const std::string&, const SpObject*))
    {
        static_assert(sizeof(method) <= sizeof(Key));
        Key key{};
        std::memcpy(key.data(), &method, sizeof(method));
        return NetCallback(target, key,
                           [target, method](const std::string& n, const SpObject* a) { (target->*method)(n, a); });
    }

    explicit operator bool() const { return static_cast<bool>(m_fn); }
    void operator()(const std::string& protoName, const SpObject* arg) const { m_fn(protoName, arg); }
    friend bool operator==(const NetCallback& a, const NetCallback& b)
    {
        return a.m_target == b.m_target && a.m_function == b.m_function;
    }

private:
    const void* m_target = nullptr;
    Key m_function{};
    Fn m_fn;
};

class ProtocolProcessor
{
public:
    // A name's list is replaced, never changed in place: a delivery holds the list it found,
    // which the callbacks' own registrations cannot disturb, without copying it.
    using CallbackList = std::shared_ptr<const std::vector<NetCallback>>;
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    using CallbackMap = std::unordered_map<std::string, CallbackList, NameHash, std::equal_to<>>;

    // Empties both tables.
    ProtocolProcessor();

    // Request selects the request table, any other value the response table. A callback equal
    // to one already listed for the name moves to the end.
    static void AddCallback(SpRpcOp operation, const std::string& protocolName, NetCallback callback);
    static void RemoveCallback(SpRpcOp operation, const std::string& protocolName, const NetCallback& callback);

    // Runs the callbacks of the packet's protocol; a failing callback ends the delivery (logged).
    void onRecvData(SpRpcResult& result);

    static CallbackMap s_onSvrRequestCallback;
    static CallbackMap s_onSvrResponseCallback;

private:
    static void Run(CallbackMap& map, const std::string& name, const SpObject* arg);
    [[gnu::cold, gnu::noinline]] static void LogBadOp(SpRpcOp op);
    [[gnu::cold, gnu::noinline]] static void LogFailure(const char* what);
    // Takes the null callbacks out of the name's stored list.
    [[gnu::cold, gnu::noinline]] static void DropNulls(CallbackMap& map, const std::string& name);
};
} // namespace hk
