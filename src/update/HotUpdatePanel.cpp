/*
 * Shows the update screen and drives a HotUpdater from it. Show stores the completion callback and
 * opens the panel; OnShow builds the widgets, then creates and starts the updater, which Update
 * advances. The updater reports back through its action callbacks, which change the widgets or end
 * in Finish, and the buttons call into the updater. Widgets are held as Refs and tested at each
 * use, so the update also runs without a view.
 */
#include "update/HotUpdatePanel.h"

#include "app/GlobalObjs.h"
#include "app/Settings.h"
#include "engine/core/Log.h"
#include "engine/core/detail/SafeCall.h"
#include "res/PrefabBinder.h"
#include "res/ResourceManager.h"
#include "ui/LanguageMgr.h"
#include "ui/PanelMgr.h"
#include "update/VersionMgr.h"

#include <algorithm>
#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <utility>

namespace hk
{
namespace
{
// A language without a case of its own falls back to "ZH_CN".
const char* LanguageName(LanguageType language)
{
    switch (language)
    {
    case LanguageType::ZH_TW:
        return "ZH_TW";
    case LanguageType::English:
        return "English";
    default:
        return "ZH_CN";
    }
}

// The package's texts for the stored language; the settings checked their shape.
std::map<std::string, std::string, std::less<>> LocalTexts()
{
    std::map<std::string, std::string, std::less<>> texts;
    const std::string all = Settings::Instance().GetString("UpdateTexts");
    if (all.empty())
        return texts;
    // With exceptions switched off, malformed text yields a discarded value in which find returns
    // end, so the result is an empty map and the built-in texts are used.
    const nlohmann::json doc = nlohmann::json::parse(all, nullptr, false);
    auto language = doc.find(LanguageName(LanguageMgr::StoredLanguage()));
    if (language == doc.end())
        return texts;
    for (const auto& [name, text] : language->items())
        texts[name] = text.get<std::string>();
    return texts;
}

// Does nothing when the label is absent or gone, which lets callers skip the check.
void SetText(const engine::Ref<engine::Text>& label, std::string text)
{
    if (engine::Text* t = label.Get())
        t->text = std::move(text);
}

void SetActive(const engine::Ref<engine::GameObject>& obj, bool active)
{
    if (engine::GameObject* go = obj.Get())
        go->SetActive(active);
}
} // namespace

void HotUpdatePanel::Show(std::function<void()> cb)
{
    // Stored before the panel is shown, because showing it starts the update, and the update ends
    // by taking this callback.
    m_cb = std::move(cb);
    PanelMgr::instance().ShowPanel<HotUpdatePanel>(PANEL_ID, GlobalObjs::s_topPanel.Get());
}

void HotUpdatePanel::OnShow(engine::Transform* parent)
{
    BasePanel::OnShow(parent);
    BuildWidgets(parent);
    StartUpdate();
}

// Instantiates the template and fills the widget Refs from its binder. On an early return they
// stay as they were, and the code that uses them tolerates null.
void HotUpdatePanel::BuildWidgets(engine::Transform* parent)
{
    // A template that cannot be had is reported by the registry; the update still runs.
    engine::GameObject* view = ResourceManager::instance().Instantiate<engine::GameObject>(PREFAB_PATH);
    PrefabBinder* binder = view ? view->GetComponent<PrefabBinder>() : nullptr;
    if (!binder)
    {
        if (view)
            engine::Debug::LogError(std::string("HotUpdatePanel: the template ") + PREFAB_PATH +
                                    " has no PrefabBinder");
        return;
    }
    view->transform()->SetParent(parent, false);
    m_versionText = binder->GetObj<engine::Text>("versionText");
    m_progressSlider = binder->GetObj<engine::Slider>("progressSlider");
    m_progressText = binder->GetObj<engine::Text>("progressText");
    m_tipsText = binder->GetObj<engine::Text>("tipsText");
    m_appUpdateDlg = binder->GetObj<engine::GameObject>("appUpdateDlg");
    m_nextBtn = binder->GetObj<engine::Button>("nextBtn");
    m_fullAppUpdateBtn = binder->GetObj<engine::Button>("updateBtn");
    m_errorTipsDlg = binder->GetObj<engine::GameObject>("errorTipsDlg");
    m_errorText = binder->GetObj<engine::Text>("errorText");
    m_retryBtn = binder->GetObj<engine::Button>("retryBtn");
    // The listeners capture this and use m_hotUpdater, which StartUpdate creates right after this
    // method within the same OnShow.
    if (engine::Button* b = m_nextBtn.Get())
        b->onClick.AddListener([this] { OnNextBtnClick(); });
    if (engine::Button* b = m_fullAppUpdateBtn.Get())
        b->onClick.AddListener([this] { OnFullAppUpdateBtnClick(); });
    if (engine::Button* b = m_retryBtn.Get())
        b->onClick.AddListener([this] { OnRetryBtnClick(); });
}

// Resets the display, then builds a fresh updater. The texts are loaded first because the first
// tip already needs them.
void HotUpdatePanel::StartUpdate()
{
    m_texts = LocalTexts();
    const VersionMgr& versions = VersionMgr::instance();
    SetText(m_versionText, fmt::format("app: {0} res: {1}", versions.appVersion, versions.resVersion));
    if (engine::Slider* slider = m_progressSlider.Get())
        slider->SetValue(0.0f);
    SetText(m_progressText, "0%");
    SetText(m_tipsText, Text("requesting", TIPS_REQUESTING));

    m_hotUpdater = std::make_unique<HotUpdater>();
    // All actions are set before Init and Start, so a report made during either call reaches the
    // panel.
    m_hotUpdater->actionForceFullAppUpdate = [this] { ShowForceAppUpdateDlg(); };
    m_hotUpdater->actionWeakFullAppUpdate = [this] { ShowUnForceAppUpdateDlg(); };
    m_hotUpdater->actionShowErrorTips = [this](int error) { ShowErrorTips(error); };
    m_hotUpdater->actionUpdateTipsText = [this](const std::string& tips) { UpdateTipsText(tips); };
    m_hotUpdater->actionNothongUpdate = [this] { NothingUpdate(); };
    m_hotUpdater->actionUpdateProgress = [this](float value) { UpdateProgress(value); };
    m_hotUpdater->actionAllDownloadDone = [this] { OnAllDownloadDone(); };
    m_hotUpdater->Init();
    m_hotUpdater->Start();
}

// A name missing from the package's texts gives the built-in fallback, so a partial set of
// translations is enough.
std::string HotUpdatePanel::Text(const char* name, const char* fallback) const
{
    auto it = m_texts.find(name);
    return it == m_texts.end() ? std::string(fallback) : it->second;
}

void HotUpdatePanel::Update()
{
    if (m_hotUpdater)
        m_hotUpdater->Update();
}

void HotUpdatePanel::OnApplicationQuit()
{
    if (m_hotUpdater)
        m_hotUpdater->Dispose();
}

// Shares its dialog with the optional update; hiding the next button leaves the full update as the
// only choice offered.
void HotUpdatePanel::ShowForceAppUpdateDlg()
{
    SetActive(m_appUpdateDlg, true);
    if (engine::Button* next = m_nextBtn.Get())
        next->gameObject()->SetActive(false);
}

void HotUpdatePanel::ShowUnForceAppUpdateDlg()
{
    SetActive(m_appUpdateDlg, true);
    // Switched on explicitly, since the forced form may have hidden it earlier.
    if (engine::Button* next = m_nextBtn.Get())
        next->gameObject()->SetActive(true);
}

void HotUpdatePanel::ShowErrorTips(int error)
{
    SetActive(m_errorTipsDlg, true);
    // Only 2 and 4 have texts of their own; every other code shows the general request error.
    switch (error)
    {
    case 2:
        SetText(m_errorText, Text("connectionError", ERROR_CONNECTION));
        break;
    case 4:
        SetText(m_errorText, Text("downloadError", ERROR_DOWNLOAD));
        break;
    default:
        SetText(m_errorText, Text("requestError", ERROR_REQUEST));
        break;
    }
}

void HotUpdatePanel::UpdateTipsText(const std::string& tipsStr)
{
    // The updater speaks the default texts; the package's own replace them.
    static const std::pair<const char*, const char*> known[] = {
        {"downloading", TIPS_DOWNLOADING}, {"verifying", TIPS_VERIFYING}, {"unpacking", TIPS_UNPACKING}};
    // Matches on the whole default text: TIPS_VERIFYING is looked up as "verifying". Anything
    // else, such as a tip with a number added, is shown unchanged, so the updater must pass these
    // constants exactly.
    for (const auto& [name, text] : known)
        if (tipsStr == text)
        {
            SetText(m_tipsText, Text(name, text));
            return;
        }
    SetText(m_tipsText, tipsStr);
}

void HotUpdatePanel::NothingUpdate()
{
    Finish();
}

void HotUpdatePanel::UpdateProgress(float value)
{
    // The bar never drops below 5% here, while the label shows the real value: 0.02 puts the
    // slider at 0.05 and the text at "2.00%".
    if (engine::Slider* slider = m_progressSlider.Get())
        slider->SetValue(std::max(value, 0.05f));
    SetText(m_progressText, fmt::format("{:.2f}%", static_cast<double>(value) * 100.0));
}

void HotUpdatePanel::OnAllDownloadDone()
{
    Finish();
}

// Closes the dialog before the updater goes on, so a dialog opened by that call stays visible.
void HotUpdatePanel::OnNextBtnClick()
{
    SetActive(m_appUpdateDlg, false);
    m_hotUpdater->DoNextTime();
}

void HotUpdatePanel::OnFullAppUpdateBtnClick()
{
    m_hotUpdater->DoFullAppUpdate();
}

// Restarts the same updater without Init, so its actions stay bound. The error dialog is hidden
// first, because a failure inside Start may show it again.
void HotUpdatePanel::OnRetryBtnClick()
{
    SetActive(m_errorTipsDlg, false);
    m_hotUpdater->Start();
}

// Common end for "nothing to update" and "all downloaded". The panel is hidden before the callback
// runs, and m_cb is emptied before the call, so a second Finish calls nothing and a callback
// stored meanwhile by Show is kept.
void HotUpdatePanel::Finish()
{
    engine::Debug::LogError("更新进度条");
    PanelMgr::instance().HidePanel(PANEL_ID);
    // Once: the rest of the start-up runs a single time. What it raises (a script error in
    // Main.Init) is logged as the engine logs a callback's error; it is no failure of the
    // update, which would otherwise report it as a broken install.
    if (auto cb = std::exchange(m_cb, nullptr))
        engine::detail::SafeCall(cb);
}
} // namespace hk
