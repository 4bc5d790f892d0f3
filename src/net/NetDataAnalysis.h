#pragma once
// Traffic statistics of the network client: bytes sent and received per protocol name, and a
// text report of them for diagnostics tools. Off by default. Sends are reported from the
// heartbeat thread as well as the main thread while receives and reports run on the main
// thread, so one lock guards both tables and the report buffer.

#include "app/CompositeFormat.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hk
{
class SpRpcResult;
class SpStream;

class NetDataAnalysis
{
public:
    // The localised string `id` used as a format with `args` (I18N::GetStr by default).
    using StringLookup = std::function<std::string(std::int32_t id, std::span<const FormatArg> args)>;

    NetDataAnalysis();

    static NetDataAnalysis& GetInstance();
    static void SetOpenNetAnalysis(bool bOpen);
    static bool GetOpenAnalysis();

    // With the switch on: the sent frame's length counts for `proto`.
    static void SendData(std::string_view proto, const SpStream& data);
    // With the switch on: the received body's length counts for the result's protocol.
    // ("Recieve" is the established spelling of this name in the network code.)
    static void RecieveData(const SpRpcResult& spResult, const SpStream& spStream);

    void AddSendData(std::string_view proto, int size);
    void AddReceiveData(std::string_view proto, int size);
    // One line of entries per direction, each followed by its localised summary line.
    std::string GetDeBugInfo();

    void SetStringLookup(StringLookup lookup);
    // Forgets every total.
    void Clear();

private:
    // Totals in the order in which their names were first added. 64 bits: a long session
    // passes 2 GiB on a busy protocol.
    class Totals
    {
    public:
        void Add(std::string_view proto, std::int64_t size);
        const std::vector<std::pair<std::string, std::int64_t>>& entries() const { return m_entries; }
        void Clear();

    private:
        std::vector<std::pair<std::string, std::int64_t>> m_entries;
        std::map<std::string, std::size_t, std::less<>> m_index;
    };

    void AppendSection(const Totals& totals, std::int32_t summaryId);

    static std::atomic<bool> m_openAnalysis;

    std::mutex m_lock;
    Totals m_sendMsgDic;
    Totals m_receiveMsgDic;
    std::string m_stringBuilder;
    StringLookup m_lookup;
};
} // namespace hk
