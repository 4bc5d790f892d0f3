#pragma once
// The first screen of the game: a native panel (id 1, top layer) that runs the hot update. It
// shows the versions, a status line and a progress bar, offers the application-update dialog
// and the error dialog with retry, drives the updater every frame, and calls the start-up's
// completion callback once the installed resources are current. While a forced application
// update is pending it never calls it.
//
// The status and error texts are the defaults below; a package may give its own per language
// in the setting "UpdateTexts" ({"English": {"requesting": "...", ...}}), read for the stored
// language when the panel is shown.

#include "engine/core/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "ui/BasePanel.h"
#include "update/HotUpdater.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace hk
{
class HotUpdatePanel : public BasePanel
{
public:
    static constexpr const char* CLASS_NAME = "HotUpdatePanel";
    static constexpr int PANEL_ID = 1;
    static constexpr const char* PREFAB_PATH = "BaseRes/HotUpdatePanel.prefab";

    // Default texts, by their names in "UpdateTexts".
    static constexpr const char* TIPS_REQUESTING = "正在请求更新，请稍等...";
    static constexpr const char* TIPS_DOWNLOADING = "正在下载更新包，请稍等...";
    static constexpr const char* TIPS_VERIFYING = "正在校验文件，请稍等...";
    static constexpr const char* TIPS_UNPACKING = "正在解压文件，请稍等...";
    static constexpr const char* ERROR_CONNECTION = "连接更新服务器失败，请重试！";
    static constexpr const char* ERROR_DOWNLOAD = "下载异常，请检查网络并重试！";
    static constexpr const char* ERROR_REQUEST = "请求更新服务器失败，请重试！";

    // Keeps `cb` and shows the panel under the top layer root.
    static void Show(std::function<void()> cb);
    using BasePanel::Show;

    void OnShow(engine::Transform* parent) override;
    void Update() override;
    void OnApplicationQuit() override;

    void ShowForceAppUpdateDlg();
    void ShowUnForceAppUpdateDlg();
    void ShowErrorTips(int error);
    void UpdateTipsText(const std::string& tipsStr);
    void NothingUpdate();
    // The slider shows `value` but never less than 0.05; the label `value` in percent with
    // two decimals.
    void UpdateProgress(float value);
    void OnAllDownloadDone();

    void OnNextBtnClick();
    void OnFullAppUpdateBtnClick();
    void OnRetryBtnClick();

    HotUpdater* hotUpdater() const { return m_hotUpdater.get(); }

    static inline std::function<void()> m_cb;

    engine::Ref<engine::Text> m_versionText;
    engine::Ref<engine::Slider> m_progressSlider;
    engine::Ref<engine::Text> m_progressText;
    engine::Ref<engine::Text> m_tipsText;
    engine::Ref<engine::GameObject> m_appUpdateDlg;
    engine::Ref<engine::Button> m_nextBtn;
    engine::Ref<engine::Button> m_fullAppUpdateBtn;
    engine::Ref<engine::GameObject> m_errorTipsDlg;
    engine::Ref<engine::Text> m_errorText;
    engine::Ref<engine::Button> m_retryBtn;

private:
    void BuildWidgets(engine::Transform* parent);
    void StartUpdate();
    void Finish();
    // The text named `name` in the package's texts for the stored language, else `fallback`.
    std::string Text(const char* name, const char* fallback) const;

    std::unique_ptr<HotUpdater> m_hotUpdater;
    // Text name to text, for the stored language.
    std::map<std::string, std::string, std::less<>> m_texts;
};
} // namespace hk
