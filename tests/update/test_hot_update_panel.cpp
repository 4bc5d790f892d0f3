#include "UpdateTestSupport.h"
#include "app/GlobalObjs.h"
#include "app/Settings.h"
#include "engine/assets/ZipWriter.h"
#include "engine/core/Application.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"
#include "engine/services/PlayerPrefs.h"
#include "engine/ui/UiRegistration.h"
#include "res/AssetBundleMgr.h"
#include "res/ResRegistration.h"
#include "ui/PanelMgr.h"
#include "update/Downloader.h"
#include "update/HotUpdatePanel.h"
#include "update/VersionMgr.h"

#include <filesystem>
#include <nlohmann/json.hpp>

namespace hk::test
{
namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* SCENE = R"({"objects": [
    {"name": "UICamera", "components": [{"type": "Camera"}]},
    {"name": "Canvas", "transform": {"type": "RectTransform"}, "components": [{"type": "Canvas"}], "children": [
        {"name": "BgPanel", "transform": {"type": "RectTransform"}},
        {"name": "GamePanel", "transform": {"type": "RectTransform"}},
        {"name": "WindowPanel", "transform": {"type": "RectTransform"}},
        {"name": "TopPanel", "transform": {"type": "RectTransform"}}]}
]})";

// The update panel as the start-up shows it: the demo's template in the packaged archive, the
// layer roots of a first scene, and a real update server on loopback.
class HotUpdatePanelTest : public UpdateTest
{
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        engine::Runtime::Reset();
        engine::RegisterUiComponents();
        RegisterResComponents();
        LoadPackage();
        ServeList("[]");
    }
    // The packaged archive with the template, and the first scene.
    void LoadPackage()
    {
        AssetBundleMgr::instance().Reset();
        const std::string res = engine::Application::streamingAssetsPath() + "/res/";
        fs::create_directories(res);
        engine::ZipWriter zip(res + "baseres.bundle");
        zip.AddBytes(std::string(AssetBundleMgr::ASSET_ROOT) + "BaseRes/HotUpdatePanel.prefab",
                     ReadFile(HK_DEMO_PANEL_TEMPLATE));
        zip.Commit();
        engine::SceneLoader::LoadSceneText(SCENE, "scene.json");
        PanelMgr::instance().Init();
    }
    // The next start of the game: a fresh scene and panel cache; `keepData` false also gives a
    // fresh data directory.
    void Restart(bool keepData = false)
    {
        engine::Runtime::Reset();
        PanelMgr::instance().m_panelMap.clear();
        if (!keepData)
            fs::remove_all(DataDir());
        WriteBuiltInVersion("1.0.0.0", "1.0.0.0");
        m_started = 0;
        LoadPackage();
    }
    void TearDown() override
    {
        engine::Runtime::Reset();
        PanelMgr::instance().m_panelMap.clear();
        HotUpdatePanel::m_cb = nullptr;
        AssetBundleMgr::instance().Reset();
        UpdateTest::TearDown();
    }

    void ServeList(const std::string& text) { m_server.Put("/update_list2.json", text); }
    PackInfo Offer(const std::string& resVersion, const std::string& bytes, const std::string& appVersion = "1.0.0.0")
    {
        const std::string path = "/packs/" + resVersion;
        m_server.Put(path, bytes);
        PackInfo pack = MakePack(resVersion, bytes, m_server.Url(path));
        m_lists.push_back(ListEntry(appVersion, "", {pack}));
        ServeList(ListOf(m_lists));
        return pack;
    }

    HotUpdatePanel* ShowPanel()
    {
        HotUpdatePanel::Show([this] { ++m_started; });
        return dynamic_cast<HotUpdatePanel*>(PanelMgr::instance().GetPanelById(HotUpdatePanel::PANEL_ID));
    }
    // Runs frames until `done` holds; bounded on the wall clock so that a failing test ends.
    bool FramesUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            engine::Runtime::Tick(1.0f / 60);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    std::vector<std::string> RequestedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& r : m_server.Requests())
            paths.push_back(r.path);
        return paths;
    }
    static bool Active(const engine::Ref<engine::GameObject>& go) { return go && go->activeSelf(); }

    std::vector<std::string> m_lists;
    int m_started = 0;
};

TEST_F(HotUpdatePanelTest, WithNothingToUpdateTheWholeExchangeHappensInsideShow)
{
    HotUpdatePanel* panel = ShowPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(m_started, 1) << "the completion callback ran before Show returned";
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/update_list2.json"});
    EXPECT_EQ(panel->m_state, 0);
    EXPECT_FALSE(panel->gameObject()->activeSelf());
    EXPECT_EQ(panel->transform()->parent(), GlobalObjs::s_topPanel.Get());
    EXPECT_EQ(panel->gameObject()->name(), "HotUpdatePanel");
    EXPECT_EQ(panel->m_versionText->text, "app: 1.0.0.0 res: 1.0.0.0");
    EXPECT_TRUE(m_log.Contains("更新进度条"));

    engine::Runtime::Tick(1.0f / 60);
    EXPECT_EQ(m_started, 1) << "the callback runs once";
}

TEST_F(HotUpdatePanelTest, AForcedApplicationUpdateShowsOnlyTheUpdateButtonAndNeverFinishes)
{
    m_lists = {ListEntry("1.0.0.2", "https://example.org/app", {})};
    ServeList(ListOf(m_lists));
    auto services = std::make_shared<engine::PlatformServices>();
    engine::Application::SetServices(services);
    HotUpdatePanel* panel = ShowPanel();
    ASSERT_NE(panel, nullptr);
    // Before any progress report: the start texts.
    EXPECT_EQ(panel->m_progressText->text, "0%");
    EXPECT_EQ(panel->m_progressSlider->value(), 0.0f);
    EXPECT_EQ(panel->m_tipsText->text, HotUpdatePanel::TIPS_REQUESTING);
    EXPECT_TRUE(Active(panel->m_appUpdateDlg));
    EXPECT_FALSE(panel->m_nextBtn->gameObject()->activeSelf());

    panel->m_fullAppUpdateBtn->Press();
    for (int i = 0; i < 10; ++i)
        engine::Runtime::Tick(1.0f / 60);
    EXPECT_EQ(services->OpenedUrls(), std::vector<std::string>{"https://example.org/app"});
    EXPECT_TRUE(Active(panel->m_appUpdateDlg)) << "the dialog stays";
    EXPECT_EQ(m_started, 0);
    EXPECT_EQ(panel->m_state, 1);
    engine::Application::SetServices(nullptr);
}

TEST_F(HotUpdatePanelTest, ProgressShowsTwoDecimalsAndTheSliderNeverBelowFivePercent)
{
    m_lists = {ListEntry("1.0.0.2", "", {})};
    ServeList(ListOf(m_lists));
    HotUpdatePanel* panel = ShowPanel();
    ASSERT_NE(panel, nullptr);
    const struct
    {
        float value;
        float slider;
        const char* label;
    } cases[] = {{0.0f, 0.05f, "0.00%"}, {0.0123f, 0.05f, "1.23%"},  {0.05f, 0.05f, "5.00%"},
                 {0.5f, 0.5f, "50.00%"}, {0.999f, 0.999f, "99.90%"}, {1.0f, 1.0f, "100.00%"}};
    for (const auto& c : cases)
    {
        panel->UpdateProgress(c.value);
        EXPECT_FLOAT_EQ(panel->m_progressSlider->value(), c.slider) << c.value;
        EXPECT_EQ(panel->m_progressText->text, c.label) << c.value;
    }
}

TEST_F(HotUpdatePanelTest, ErrorTextsFollowTheResultCode)
{
    m_lists = {ListEntry("1.0.0.2", "", {})};
    ServeList(ListOf(m_lists));
    HotUpdatePanel* panel = ShowPanel();
    ASSERT_NE(panel, nullptr);
    const std::pair<int, const char*> cases[] = {{2, "连接更新服务器失败，请重试！"},
                                                 {4, "下载异常，请检查网络并重试！"},
                                                 {3, "请求更新服务器失败，请重试！"},
                                                 {0, "请求更新服务器失败，请重试！"}};
    for (const auto& [code, text] : cases)
    {
        panel->ShowErrorTips(code);
        EXPECT_TRUE(Active(panel->m_errorTipsDlg));
        EXPECT_EQ(panel->m_errorText->text, text) << code;
    }
}

TEST_F(HotUpdatePanelTest, AnOptionalUpdateGoesOnWithNextAndInstallsThePackBeforeFinishing)
{
    m_lists = {ListEntry("1.0.0.1", "https://example.org/app", {})};
    Offer("1.0.0.1", ZipBytes({{"a.txt", "A"}, {"b/b.txt", "B"}}));
    HotUpdatePanel* panel = ShowPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(Active(panel->m_appUpdateDlg));
    EXPECT_TRUE(panel->m_nextBtn->gameObject()->activeSelf());
    EXPECT_EQ(m_started, 0);

    ASSERT_TRUE(panel->m_nextBtn->Press());
    EXPECT_FALSE(Active(panel->m_appUpdateDlg));
    EXPECT_EQ(panel->m_tipsText->text, HotUpdatePanel::TIPS_DOWNLOADING);
    ASSERT_TRUE(FramesUntil([&] { return m_started == 1; }));
    EXPECT_EQ(ReadFile(UpdateDir() + "/b/b.txt"), "B");
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.1");
    EXPECT_EQ(panel->m_progressText->text, "100.00%") << "the last entry's progress";
    EXPECT_EQ(panel->m_tipsText->text, HotUpdatePanel::TIPS_DOWNLOADING) << "the last status line";
    EXPECT_FALSE(panel->gameObject()->activeSelf());
}

TEST_F(HotUpdatePanelTest, AnErrorOfTheRestOfTheStartIsLoggedAndIsNoFailureOfTheUpdate)
{
    Offer("1.0.0.1", ZipBytes({{"a.txt", "A"}}));
    HotUpdatePanel::Show([] { throw std::runtime_error("Main.Init broke"); });
    auto* panel = dynamic_cast<HotUpdatePanel*>(PanelMgr::instance().GetPanelById(HotUpdatePanel::PANEL_ID));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return !panel->gameObject()->activeSelf(); }));
    EXPECT_TRUE(m_log.Contains("Main.Init broke"));
    EXPECT_EQ(m_log.Count(engine::LogType::Exception), 1u);
    EXPECT_FALSE(Active(panel->m_errorTipsDlg)) << "no error dialog over the game";
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.1");
}

TEST_F(HotUpdatePanelTest, RetryAfterADownloadErrorRequestsTheListAgainBeforeDownloading)
{
    const std::string bytes = ZipBytes({{"a.txt", PatternBytes(20000)}});
    Offer("1.0.0.1", bytes);
    m_server.SetFault("/packs/1.0.0.1", Fault::DropMidBody);
    HotUpdatePanel* panel = ShowPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return Active(panel->m_errorTipsDlg); }));
    EXPECT_EQ(panel->m_errorText->text, HotUpdatePanel::ERROR_DOWNLOAD);
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{"/update_list2.json", "/packs/1.0.0.1"}));

    ASSERT_TRUE(panel->m_retryBtn->Press());
    EXPECT_FALSE(Active(panel->m_errorTipsDlg));
    ASSERT_GE(RequestedPaths().size(), 3u);
    EXPECT_EQ(RequestedPaths()[2], "/update_list2.json") << "the list first";
    ASSERT_TRUE(FramesUntil([&] { return m_started == 1; }));
    EXPECT_EQ(RequestedPaths().back(), "/packs/1.0.0.1");
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.1");
}

TEST_F(HotUpdatePanelTest, EachReportedFailureShowsItsTextAndRetryWorksOnceTheServerBehaves)
{
    const std::string bytes = ZipBytes({{"a.txt", "A"}});
    const struct
    {
        const char* path;
        Fault fault;
        int times;
        const char* text;
    } cases[] = {
        {"/update_list2.json", Fault::Status500, 1, HotUpdatePanel::ERROR_REQUEST},
        {"/packs/1.0.0.1", Fault::Status500, 1, HotUpdatePanel::ERROR_CONNECTION},
        {"/packs/1.0.0.1", Fault::WrongFile, HotUpdater::MAX_MD5_ATTEMPTS, HotUpdatePanel::ERROR_DOWNLOAD},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " " + c.text);
        Restart();
        m_lists.clear();
        Offer("1.0.0.1", bytes);
        m_server.SetFault(c.path, c.fault, c.times);
        HotUpdatePanel* panel = ShowPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(FramesUntil([&] { return Active(panel->m_errorTipsDlg); }));
        EXPECT_EQ(panel->m_errorText->text, c.text);
        EXPECT_EQ(m_started, 0);

        ASSERT_TRUE(panel->m_retryBtn->Press());
        ASSERT_TRUE(FramesUntil([&] { return m_started == 1; }));
        EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.1");
    }
}

TEST_F(HotUpdatePanelTest, AnUnreachableServerShowsTheConnectionError)
{
    LoadSettings("http://127.0.0.1:1/");
    HotUpdatePanel* panel = ShowPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(Active(panel->m_errorTipsDlg));
    EXPECT_EQ(panel->m_errorText->text, HotUpdatePanel::ERROR_CONNECTION);
    EXPECT_EQ(m_started, 0);
    // The path by which a headless run names the retry button.
    EXPECT_EQ(engine::GameObject::Find("Canvas/TopPanel/HotUpdatePanel/Content(Clone)/ErrorTipsDlg/RetryBtn"),
              panel->m_retryBtn->gameObject());
}

TEST_F(HotUpdatePanelTest, QuittingDuringADownloadStopsItAndLeavesThePartialFileForTheNextStart)
{
    const std::string bytes = ZipBytes({{"a.txt", PatternBytes(40000)}});
    const PackInfo pack = Offer("1.0.0.1", bytes);
    m_server.SetFault("/packs/1.0.0.1", Fault::Stall);
    HotUpdatePanel* panel = ShowPanel();
    ASSERT_NE(panel, nullptr);
    const std::string file = Downloader::PackFilePath(pack);
    ASSERT_TRUE(FramesUntil([&] { return fs::exists(file) && fs::file_size(file) > 0; }));

    engine::Runtime::Quit();
    m_server.ReleaseStalls();
    ASSERT_TRUE(fs::exists(file));
    const auto partial = fs::file_size(file);
    EXPECT_LT(partial, bytes.size());
    EXPECT_EQ(m_started, 0);

    Restart(true);
    ShowPanel();
    ASSERT_TRUE(FramesUntil([&] { return m_started == 1; }));
    EXPECT_EQ(m_server.Requests().back().range, "bytes=" + std::to_string(partial) + "-");
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.1");
}

TEST_F(HotUpdatePanelTest, APackageGivesItsOwnTextsForTheStoredLanguage)
{
    nlohmann::json settings = {
        {"WebUrl", m_server.Url("/")},
        {"UpdateTexts",
         {{"English", {{"requesting", "Checking for updates..."}, {"connectionError", "No connection. Retry!"}}}}}};
    Settings::Instance().LoadText(settings.dump(), "settings.json");
    m_server.SetFault("/update_list2.json", Fault::Status500, 2);
    engine::PlayerPrefs::SetString("LANGUAGE_TYPE", "2");
    HotUpdatePanel* panel = ShowPanel();
    engine::PlayerPrefs::DeleteKey("LANGUAGE_TYPE");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_tipsText->text, "Checking for updates...");
    EXPECT_EQ(panel->m_errorText->text, HotUpdatePanel::ERROR_REQUEST) << "a text the package leaves out";
    panel->ShowErrorTips(2);
    EXPECT_EQ(panel->m_errorText->text, "No connection. Retry!");
    panel->UpdateTipsText(HotUpdatePanel::TIPS_VERIFYING);
    EXPECT_EQ(panel->m_tipsText->text, HotUpdatePanel::TIPS_VERIFYING);
}
} // namespace
} // namespace hk::test
