#pragma once
// The on-screen log console: collects the text of every log message, from every thread, and
// shows it in a scrollable panel over the game. A four-finger tap toggles the panel; on a
// desktop the ` (back-quote) key does too.
//
// The text keeps the newest messages: past MAX_LOG_BYTES the oldest lines are dropped until
// KEEP_LOG_BYTES remain, so a long session cannot grow it without bound.

#include "engine/core/Behaviour.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/gui/GUIStyle.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace hk
{
class LogCat : public engine::Behaviour
{
public:
    static constexpr std::size_t MAX_LOG_BYTES = 512 * 1024;
    static constexpr std::size_t KEEP_LOG_BYTES = 384 * 1024;
    static constexpr float CLEAR_BUTTON_HEIGHT = 80.0f;
    static constexpr int FONT_SIZE = 25;

    // Creates the scene object "LogCat" with the console on it.
    static void Init();

    // One log message; the stack trace and the kind are not shown. Any thread.
    void logCallBack(const std::string& condition, const std::string& stackTrace, engine::LogType type);

    bool showLog() const { return m_showLog; }
    std::string logStr() const { return m_log->Read(); }
    engine::Rect scrollViewRect() const { return m_scrollViewRect; }
    engine::Vector2 scrollViewPos() const { return m_scrollViewPos; }

    void Start() override;
    void Update() override;
    void OnGUI() override;
    void OnDestroy() override;

private:
    // The collected text and its lock. Logging threads hold it through the subscription, so a
    // message that is being delivered while the console goes away still has somewhere to go.
    class LogText
    {
    public:
        void Append(const std::string& message);
        void Clear();
        std::string Read() const;

    private:
        mutable std::mutex m_lock;
        std::string m_text;
    };

    bool m_showLog = false;
    std::shared_ptr<LogText> m_log = std::make_shared<LogText>();
    engine::Rect m_scrollViewRect;
    engine::GUIStyle m_lblStyle;
    engine::Vector2 m_scrollViewPos;
    int m_subscription = 0;
};
} // namespace hk
