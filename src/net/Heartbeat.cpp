/*
 * Runs a repeating tick on a timer worker: it sends a keep-alive once enough ticks have added up,
 * then checks how long the connection has been quiet. Each callback carries the generation its
 * timer was started with, so a restart or stop makes it stale. A shared gate counts callbacks in
 * progress, which lets destruction wait for them.
 */
#include "net/Heartbeat.h"

#include "app/GameLogger.h"
#include "net/RemoteConnection.h"

#include <chrono>
#include <exception>
#include <string>

namespace hk
{
Heartbeat::Heartbeat(RemoteConnection& connection) : m_connection(connection) {}

Heartbeat::~Heartbeat()
{
    Shutdown();
}

// Must not be called from inside a tick, which would wait for its own count to reach zero. The
// gate is not reopened, so ticks of a later Start return at once.
void Heartbeat::Shutdown()
{
    Stop();
    std::unique_lock lock(m_gate->lock);
    m_gate->open = false;
    m_gate->done.wait(lock, [this] { return m_gate->running == 0; });
}

void Heartbeat::Start()
{
    // Declared before the lock, so the replaced handle is destroyed only after m_locker is
    // released.
    std::unique_ptr<engine::TimerHandle> old;
    std::lock_guard lock(m_locker);
    m_countNextSendTime = 0;
    const std::uint64_t generation = ++m_generation;
    old = std::move(m_timer);
    m_timer = engine::TimeService::Get().StartTimer(
        std::chrono::milliseconds(1), std::chrono::milliseconds(TICK_SECONDS * 1000),
        [this, gate = m_gate, generation]
        {
            {
                std::lock_guard entry(gate->lock);
                if (!gate->open)
                    return;
                ++gate->running;
            }
            try
            {
                callbackAfterPer5s(generation);
            }
            catch (const std::exception& e)
            {
                GameLogger::LogWarning(std::string("heartbeat error, exp:") + e.what());
            }
            catch (...)
            {
                GameLogger::LogWarning("heartbeat error, exp: unknown exception");
            }
            std::lock_guard exit(gate->lock);
            --gate->running;
            gate->done.notify_all();
        });
}

void Heartbeat::Stop()
{
    std::unique_ptr<engine::TimerHandle> old;
    std::lock_guard lock(m_locker);
    ++m_generation;
    old = std::move(m_timer);
}

bool Heartbeat::IsRunning() const
{
    std::lock_guard lock(m_locker);
    return m_timer != nullptr;
}

void Heartbeat::callbackAfterPer5s(std::uint64_t generation)
{
    if (!IsCurrent(generation))
        return;
    // A failed keep-alive must not end the timer nor skip the receive time-out below.
    try
    {
        // Ticks add up to 5, 10, 15: the third one sends, about 10 s after the first.
        if ((m_countNextSendTime += TICK_SECONDS) >= SEND_HEARTBEAT_INTERVAL)
        {
            m_countNextSendTime = 0;
            m_connection.SendHeartbeat(generation);
        }
    }
    catch (const std::exception& e)
    {
        GameLogger::LogWarning(std::string("heartbeat send error, exp:") + e.what());
    }
    if (getElapsedByTick(m_connection.lastRecvTick()) >= NETWORK_TIMOUT)
        m_connection.HeartbeatTimeout(generation);
}

std::int32_t Heartbeat::getElapsedByTick(std::int64_t tick)
{
    // 10,000,000 ticks of 100 ns make a second; 39.9 s truncates to 39, still below the time-out.
    return static_cast<std::int32_t>((engine::TimeService::Get().NowTicks() - tick) / 10'000'000);
}
} // namespace hk
