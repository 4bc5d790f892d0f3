/*
 * Gathers log messages into one locked text and draws it as a panel while the console is open.
 * Start subscribes to the log and sets up the panel, Update toggles it, OnGUI shows or clears the
 * text, and OnDestroy ends the subscription.
 */
#include "diag/LogCat.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/gui/GUILayout.h"
#include "engine/input/Input.h"

namespace hk
{
void LogCat::Init()
{
    engine::GameObject::Create("LogCat")->AddComponent<LogCat>();
}

void LogCat::LogText::Append(const std::string& message)
{
    std::lock_guard lock(m_lock);
    m_text += message;
    m_text += '\n';
    if (m_text.size() <= MAX_LOG_BYTES)
        return;
    // Drop whole lines from the front; a single huge message is cut at a character boundary.
    std::size_t cut = m_text.size() - KEEP_LOG_BYTES;
    // A text of 524,300 bytes gives a cut of 131,084, which then moves past the next newline, so
    // slightly less than KEEP_LOG_BYTES stays. A newline at the very end is not used, as cutting
    // there would leave nothing.
    if (std::size_t line = m_text.find('\n', cut); line != std::string::npos && line + 1 < m_text.size())
        cut = line + 1;
    else
        while (cut < m_text.size() && (static_cast<unsigned char>(m_text[cut]) & 0xC0) == 0x80)
            ++cut;
    m_text.erase(0, cut);
}

void LogCat::LogText::Clear()
{
    std::lock_guard lock(m_lock);
    m_text.clear();
}

std::string LogCat::LogText::Read() const
{
    std::lock_guard lock(m_lock);
    return m_text;
}

void LogCat::logCallBack(const std::string& condition, const std::string&, engine::LogType)
{
    m_log->Append(condition);
}

void LogCat::Start()
{
    // Captures the text and not `this`, so delivery does not depend on the component being alive.
    m_subscription = engine::Debug::AddLogMessageReceivedThreaded(
        [log = m_log](const std::string& condition, const std::string&, engine::LogType) { log->Append(condition); });
    m_scrollViewRect = {0.0f, 0.0f, static_cast<float>(engine::Screen::width()),
                        static_cast<float>(engine::Screen::height()) * 0.9f};
    m_lblStyle.normal.textColor = engine::Color::white();
    m_lblStyle.wordWrap = true;
    m_lblStyle.fontSize = FONT_SIZE;
}

void LogCat::Update()
{
    using engine::Input;
    // The button test holds only in the frame of the press; the touch count alone would toggle the
    // panel every frame while four fingers rest.
    const bool fourFingers = Input::GetMouseButtonDown(0) && Input::touchCount() == 4;
    if (fourFingers || Input::GetKeyDown(engine::KeyCode::BackQuote))
        m_showLog = !m_showLog;
}

void LogCat::OnGUI()
{
    using engine::GUILayout;
    if (!m_showLog)
        return;
    GUILayout::BeginArea(m_scrollViewRect);
    GUILayout::Box("", {GUILayout::Width(m_scrollViewRect.width), GUILayout::Height(m_scrollViewRect.height)});
    GUILayout::EndArea();

    GUILayout::BeginArea(m_scrollViewRect);
    m_scrollViewPos = GUILayout::BeginScrollView(m_scrollViewPos);
    GUILayout::Label(m_log->Read(), m_lblStyle);
    GUILayout::EndScrollView();
    if (GUILayout::Button("clear", {GUILayout::Height(CLEAR_BUTTON_HEIGHT)}))
        m_log->Clear();
    GUILayout::EndArea();
}

void LogCat::OnDestroy()
{
    if (m_subscription)
        engine::Debug::RemoveLogMessageReceivedThreaded(m_subscription);
    // Zero means no subscription, so a second call removes nothing.
    m_subscription = 0;
}
} // namespace hk
