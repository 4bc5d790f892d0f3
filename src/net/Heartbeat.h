#pragma once
// Notices a dead connection: a periodic worker-thread timer of the engine's time service ticks
// every 5 s, sends a keep-alive every 15 s while connected, and disconnects once nothing has
// been received for 40 s.
//
// The keep-alive is the typed request named by the setting "HeartbeatProto", a protocol of the
// client schema that the game's server declares: sent with no argument and session 0 (no
// answer is awaited), it never takes a session number nor waits in the resend cache. Without
// that setting no keep-alive goes out and the receive time-out still runs.
//
// Every Start and Stop begins a new generation; a tick of an older timer that is still running
// on a worker thread finds its generation gone and leaves the connection alone.

#include "engine/services/TimeService.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace hk
{
class RemoteConnection;

class Heartbeat
{
public:
    static constexpr int NETWORK_TIMOUT = 40;
    static constexpr int SEND_HEARTBEAT_INTERVAL = 15;
    static constexpr int TICK_SECONDS = 5;

    explicit Heartbeat(RemoteConnection& connection);
    // Shutdown.
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // First tick 1 ms from now, then every 5 s.
    void Start();
    // Never waits for a tick in progress: that tick may itself be disconnecting.
    void Stop();
    // Stops for good and waits for a tick that is still running; for the owner's destructor.
    void Shutdown();
    bool IsCurrent(std::uint64_t generation) const { return generation == m_generation.load(); }
    bool IsRunning() const;

    // The tick; `generation` names the timer it belongs to.
    void callbackAfterPer5s(std::uint64_t generation);
    // Seconds of wall-clock time since `tick` (100 ns ticks), truncated.
    static std::int32_t getElapsedByTick(std::int64_t tick);

private:
    std::atomic<std::int32_t> m_countNextSendTime{0};
    std::unique_ptr<engine::TimerHandle> m_timer;
    mutable std::mutex m_locker;
    RemoteConnection& m_connection;
    std::atomic<std::uint64_t> m_generation{0};

    // Shared with the timer's callbacks: a worker may start a tick just after the timer was
    // cancelled, so the destructor closes the gate and waits for ticks already inside it.
    struct Gate
    {
        std::mutex lock;
        std::condition_variable done;
        int running = 0;
        bool open = true;
    };
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};
} // namespace hk
