/*
 * Adds up message sizes per protocol name for each direction and renders them as text. The static
 * entry points test the switch and forward to the shared instance, while the Add methods count
 * regardless of it. Recording, reporting, clearing and replacing the lookup take the same lock, so
 * a report sees both tables at one moment.
 */
#include "net/NetDataAnalysis.h"

#include "net/SpRpc.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStream.h"
#include "ui/I18N.h"

#include <array>

namespace hk
{
namespace
{
constexpr std::int32_t SEND_SUMMARY_ID = 2;
constexpr std::int32_t RECEIVE_SUMMARY_ID = 3;
constexpr std::string_view ENTRY_FORMAT = "Proto:{0},Size:{1}Byte/{2:N3}KB/{3:N6}M    ";

float Kilobytes(std::int64_t bytes)
{
    // The factor is exactly 1/1024: 1536 bytes give 1.5.
    return static_cast<float>(bytes) * 0.0009765625f;
}

float Megabytes(std::int64_t bytes)
{
    return static_cast<float>(bytes) / 1024.0f / 1024.0f;
}
} // namespace

std::atomic<bool> NetDataAnalysis::m_openAnalysis{false};

NetDataAnalysis::NetDataAnalysis()
    : m_lookup([](std::int32_t id, std::span<const FormatArg> args) { return I18N::GetStr(id, args); })
{
}

NetDataAnalysis& NetDataAnalysis::GetInstance()
{
    // Created once under the compiler's initialisation lock.
    static NetDataAnalysis instance;
    return instance;
}

void NetDataAnalysis::SetOpenNetAnalysis(bool bOpen)
{
    m_openAnalysis = bOpen;
}

bool NetDataAnalysis::GetOpenAnalysis()
{
    return m_openAnalysis;
}

void NetDataAnalysis::SendData(std::string_view proto, const SpStream& data)
{
    if (m_openAnalysis)
        GetInstance().AddSendData(proto, data.Length());
}

void NetDataAnalysis::RecieveData(const SpRpcResult& spResult, const SpStream& spStream)
{
    // A result without a protocol has no name to count under and is skipped.
    if (m_openAnalysis && spResult.Protocol)
        GetInstance().AddReceiveData(spResult.Protocol->Name, spStream.Length());
}

void NetDataAnalysis::AddSendData(std::string_view proto, int size)
{
    std::lock_guard lock(m_lock);
    m_sendMsgDic.Add(proto, size);
}

void NetDataAnalysis::AddReceiveData(std::string_view proto, int size)
{
    std::lock_guard lock(m_lock);
    m_receiveMsgDic.Add(proto, size);
}

std::string NetDataAnalysis::GetDeBugInfo()
{
    std::lock_guard lock(m_lock);
    m_stringBuilder.clear();
    AppendSection(m_sendMsgDic, SEND_SUMMARY_ID);
    AppendSection(m_receiveMsgDic, RECEIVE_SUMMARY_ID);
    // The copy is made before the lock is released, so another report cannot rewrite the buffer
    // meanwhile.
    return m_stringBuilder;
}

void NetDataAnalysis::SetStringLookup(StringLookup lookup)
{
    std::lock_guard lock(m_lock);
    m_lookup = std::move(lookup);
}

void NetDataAnalysis::Clear()
{
    std::lock_guard lock(m_lock);
    m_sendMsgDic.Clear();
    m_receiveMsgDic.Clear();
}

// The caller holds m_lock. The lookup runs under it too, so it must not call back into this
// object's locking methods. Without entries the section is still a line break and a summary of
// zeros.
void NetDataAnalysis::AppendSection(const Totals& totals, std::int32_t summaryId)
{
    std::int64_t sum = 0;
    for (const auto& [name, bytes] : totals.entries())
    {
        const std::array<FormatArg, 4> args = {name, bytes, Kilobytes(bytes), Megabytes(bytes)};
        m_stringBuilder += FormatComposite(ENTRY_FORMAT, args);
        sum += bytes;
    }
    m_stringBuilder += '\n';
    const std::array<FormatArg, 3> args = {sum, Kilobytes(sum), Megabytes(sum)};
    m_stringBuilder += m_lookup(summaryId, args);
}

// The index maps a name to its position in m_entries, which stays valid because entries are only
// appended, or cleared together with the index. Adding a 10, b 5, a 7 leaves a 17, b 5.
void NetDataAnalysis::Totals::Add(std::string_view proto, std::int64_t size)
{
    auto it = m_index.find(proto);
    if (it == m_index.end())
    {
        m_index.emplace(std::string(proto), m_entries.size());
        m_entries.emplace_back(std::string(proto), size);
        return;
    }
    m_entries[it->second].second += size;
}

void NetDataAnalysis::Totals::Clear()
{
    m_entries.clear();
    m_index.clear();
}
} // namespace hk
