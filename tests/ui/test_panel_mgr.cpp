// Panels as scripts use them: tables with hooks shown and hidden by id under the layer roots,
// and the manager's small interface services.

#include "app/GlobalObjs.h"
#include "engine/audio/AudioRegistration.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"
#include "engine/services/PlayerPrefs.h"
#include "engine/services/TweenService.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiRegistration.h"
#include "script/LuaScriptException.h"
#include "script/api/ScriptApi.h"
#include "script/binding/LuaState.h"
#include "support/TestSupport.h"
#include "ui/PanelMgr.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::GameObject;

const char* SCENE = R"({"objects": [
    {"name": "UICamera", "components": [{"type": "Camera"}]},
    {"name": "Canvas", "transform": {"type": "RectTransform"}, "components": [{"type": "Canvas"}], "children": [
        {"name": "BgPanel"}, {"name": "GamePanel"}, {"name": "WindowPanel"}, {"name": "TopPanel"}]},
    {"name": "Icons", "children": [
        {"name": "A", "components": [{"type": "Image"}], "children": [{"name": "B", "components": [{"type": "Image"}]}]},
        {"name": "Hidden", "active": false, "components": [{"type": "Image"}]}]},
    {"name": "Label", "components": [{"type": "RichText"}]},
    {"name": "Chime", "components": [{"type": "AudioSource"}]},
    {"name": "Volume", "components": [{"type": "Slider"}]}
]})";

// Hooks append "Hook:" to the global Seen, OnShow with the name of the object whose transform it
// got; `raise` names hooks that raise after that.
const char* PANEL_TABLE = R"lua(
Seen = {}
function MakePanel(name, raise)
    raise = raise or {}
    local t = { panelName = name }
    local function hook(hookName)
        return function(self, parent)
            assert(self == t, "the table comes first")
            local detail = parent and parent.gameObject.name or ""
            Seen[#Seen + 1] = hookName .. ":" .. detail
            if raise[hookName] then error(hookName .. " broke") end
        end
    end
    for _, h in ipairs({"OnShow", "OnHide", "Update", "RegistEvent", "UnRegistEvent"}) do t[h] = hook(h) end
    return t
end
function Show(id, t, parent) return PanelMgr.instance:ShowPanel(id, t, parent) end
function TakeSeen() local s = table.concat(Seen, ",") Seen = {} return s end
)lua";

class PanelMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine::Runtime::Reset();
        engine::RegisterUiComponents();
        engine::RegisterAudioComponents();
        engine::SceneLoader::LoadSceneText(SCENE, "scene.json");
        PanelMgr::instance().Init();
        RegisterScriptApi(state);
        state.DoString(PANEL_TABLE);
    }
    void TearDown() override
    {
        engine::Runtime::Reset();
        PanelMgr::instance().m_panelMap.clear();
        PanelMgr::instance().grayMat.reset();
        engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    }
    std::string Run(const std::string& code) { return state.DoString(code).at(0).String(); }
    static void Frame() { engine::Runtime::Tick(0.25f); }

    lua::LuaState state;
    test::LogCapture m_log;
};

TEST_F(PanelMgrTest, AShownPanelIsCreatedOnceAndItsHooksRunInOrder)
{
    EXPECT_EQ(Run("Bag = MakePanel('Bag') Show(7, Bag, GlobalObjs.s_windowPanel) return TakeSeen()"),
              "OnShow:Bag,RegistEvent:");
    BasePanel* panel = PanelMgr::instance().GetPanelById(7);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->gameObject()->name(), "Bag");
    EXPECT_EQ(panel->transform()->parent(), GlobalObjs::s_windowPanel.Get());
    EXPECT_EQ(panel->m_state, 1);
    auto* rect = dynamic_cast<engine::RectTransform*>(panel->transform());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->anchorMin(), (engine::Vector2{0, 0}));
    EXPECT_EQ(rect->anchorMax(), (engine::Vector2{1, 1}));
    EXPECT_EQ(rect->offsetMin(), (engine::Vector2{0, 0}));
    EXPECT_EQ(rect->offsetMax(), (engine::Vector2{0, 0}));

    // A second show of a shown panel: the same object, no hook, the new table and parent ignored.
    EXPECT_EQ(Run("Show(7, MakePanel('Other'), GlobalObjs.s_topPanel) return TakeSeen()"), "");
    EXPECT_EQ(PanelMgr::instance().GetPanelById(7), panel);
    EXPECT_EQ(GlobalObjs::s_windowPanel->childCount(), 1);
    EXPECT_EQ(GlobalObjs::s_topPanel->childCount(), 0);

    Frame();
    Frame();
    EXPECT_EQ(Run("return TakeSeen()"), "Update:,Update:");
    EXPECT_EQ(Run("PanelMgr.instance:HidePanel(7) return TakeSeen()"), "OnHide:,UnRegistEvent:");
    EXPECT_FALSE(panel->gameObject()->activeSelf());
    EXPECT_EQ(panel->m_state, 0);
    Frame();
    EXPECT_EQ(Run("PanelMgr.instance:HidePanel(7) PanelMgr.instance:HidePanel(99) return TakeSeen()"), "")
        << "hidden panels and unknown ids do nothing";
    EXPECT_EQ(Run("Show(7, Bag) return TakeSeen()"), "OnShow:Bag,RegistEvent:");
    EXPECT_TRUE(panel->gameObject()->activeSelf());
}

TEST_F(PanelMgrTest, TablesWithoutHooksOrNameGivePanelsThatWork)
{
    Run("PanelMgr.instance:ShowPanel(3, {panelName = 'Plain'}, GlobalObjs.s_gamePanel) return ''");
    Run("PanelMgr.instance:ShowPanel(4, {}, GlobalObjs.s_gamePanel) return ''");
    Frame();
    PanelMgr::instance().HideAllPanels();
    EXPECT_EQ(PanelMgr::instance().GetPanelById(3)->m_state, 0);
    EXPECT_EQ(PanelMgr::instance().GetPanelById(4)->m_state, 0);
    EXPECT_EQ(m_log.Count(engine::LogType::Exception), 0u);
    EXPECT_EQ(m_log.Count(engine::LogType::Error), 0u);
}

TEST_F(PanelMgrTest, HooksThatRaiseReachTheCallerAndLeaveThePanelUsable)
{
    // From a script: a Lua error with the hook's message.
    EXPECT_EQ(Run(R"(Bad = MakePanel('Bad', {OnShow = true, OnHide = true})
        local ok, err = pcall(Show, 5, Bad, GlobalObjs.s_topPanel)
        return tostring(ok) .. " " .. tostring(err:find('OnShow broke') ~= nil) .. " " .. TakeSeen())"),
              "false true OnShow:Bad");
    BasePanel* panel = PanelMgr::instance().GetPanelById(5);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_state, 1);

    // From native code: a script exception, counted; the panel is hidden all the same.
    const std::size_t before = LuaScriptException::RaisedCount();
    EXPECT_THROW(PanelMgr::instance().HidePanel(5), LuaScriptException);
    EXPECT_EQ(LuaScriptException::RaisedCount(), before + 1);
    EXPECT_EQ(panel->m_state, 0);
    EXPECT_FALSE(panel->gameObject()->activeSelf());
    EXPECT_EQ(Run("return TakeSeen()"), "OnHide:") << "the failing hook ended the step";

    // An Update hook that raises is logged by the engine each frame; the game goes on.
    Run("Bad.OnShow = nil Bad.Update = function() error('update broke') end "
        "PanelMgr.instance:GetPanelById(5):LuaBind(Bad) return ''");
    panel->Show();
    Frame();
    EXPECT_TRUE(m_log.Contains("update broke"));
    EXPECT_EQ(panel->m_state, 1);
}

TEST_F(PanelMgrTest, APanelWhoseObjectWasDestroyedElsewhereIsReplaced)
{
    Run("Show(8, MakePanel('First'), GlobalObjs.s_bgPanel) TakeSeen() return ''");
    BasePanel* first = PanelMgr::instance().GetPanelById(8);
    engine::Object::Destroy(first->gameObject());
    Frame();
    EXPECT_EQ(PanelMgr::instance().GetPanelById(8), nullptr);

    EXPECT_EQ(Run("Show(8, MakePanel('Second'), GlobalObjs.s_bgPanel) return TakeSeen()"),
              "OnShow:Second,RegistEvent:");
    BasePanel* second = PanelMgr::instance().GetPanelById(8);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->gameObject()->name(), "Second");
    EXPECT_EQ(PanelMgr::instance().m_panelMap.at(8).Get(), second);
}

TEST_F(PanelMgrTest, AMissingLayerRootIsOneErrorLineNamingIt)
{
    engine::Runtime::Reset();
    engine::SceneLoader::LoadSceneText(R"({"objects": [
        {"name": "UICamera", "components": [{"type": "Camera"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "BgPanel"}, {"name": "WindowPanel"}, {"name": "TopPanel"}]}]})",
                                       "scene.json");
    m_log.Clear();
    PanelMgr::instance().Init();
    ASSERT_EQ(m_log.Count(engine::LogType::Error), 1u);
    EXPECT_TRUE(m_log.Contains("\"GamePanel\""));
    EXPECT_EQ(GlobalObjs::s_gamePanel.Get(), nullptr);
    EXPECT_EQ(GlobalObjs::s_topPanel->gameObject()->name(), "TopPanel");
    EXPECT_NE(GlobalObjs::s_uicamera.Get(), nullptr);
}

TEST_F(PanelMgrTest, GreyingSetsTheOneGreyMaterialOnActiveImagesAndRestoresTheDefault)
{
    GameObject* icons = GameObject::Find("Icons");
    auto* a = GameObject::Find("Icons/A")->GetComponent<engine::Image>();
    auto* b = GameObject::Find("Icons/A/B")->GetComponent<engine::Image>();
    auto* hidden = icons->GetComponentsInChildren<engine::Image>(true).back();
    Run("PanelMgr.instance:SetGray(Engine.GameObject.Find('Icons'), true) return ''");
    const auto grey = PanelMgr::instance().grayMat;
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->shaderName(), "UI/Gray");
    EXPECT_EQ(a->material, grey);
    EXPECT_EQ(b->material, grey);
    EXPECT_EQ(hidden->material, nullptr) << "inactive images keep theirs";

    PanelMgr::instance().SetGray(icons, false);
    EXPECT_EQ(a->material, nullptr);
    EXPECT_EQ(b->material, nullptr);
    PanelMgr::instance().SetGray(icons, true);
    EXPECT_EQ(PanelMgr::instance().grayMat, grey) << "created once";
    EXPECT_EQ(a->material, grey);
}

TEST_F(PanelMgrTest, TweensRunOnGameTimeFromZeroToOneThenComplete)
{
    Run(R"(Values = {} Done = 0
        PanelMgr.instance:Tween(1, function(v) Values[#Values + 1] = v end, function() Done = Done + 1 end)
        PanelMgr.instance:Tween(0.5, nil, function() Done = Done + 10 end) return '')");
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_EQ(Run("return table.concat(Values, ',') .. ' done ' .. Done"), "0.25,0.5,0.75,1 done 11");
    EXPECT_EQ(engine::TweenService::Count(), 0u);
}

TEST_F(PanelMgrTest, PreferencesAreReachedOnAndroidOnly)
{
    const char* code = R"(local m = PanelMgr.instance
        m:SetString('panel.key', 'v')
        return tostring(m:HasKey('panel.key')) .. ' [' .. m:GetString('panel.key') .. ']')";
    EXPECT_EQ(Run(code), "false []");
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("panel.key"));
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    EXPECT_EQ(Run(code), "true [v]");
    engine::PlayerPrefs::DeleteKey("panel.key");
}

TEST_F(PanelMgrTest, WidgetServices)
{
    auto services = std::make_shared<engine::PlatformServices>();
    engine::Application::SetServices(services);
    auto* chime = GameObject::Find("Chime")->GetComponent<engine::AudioSource>();
    chime->SetClip(std::make_shared<engine::AudioClip>("chime", std::vector<float>(4410, 0.0f)));
    Run(R"(local m = PanelMgr.instance
        m:setTMPText(Engine.GameObject.Find('Label'), '<b>gold</b>')
        local slider = Engine.GameObject.Find('Volume'):GetComponent('Slider')
        Moved = ''
        m:AddSliderMove(slider, function(v) Moved = Moved .. 'first' .. v end)
        m:AddSliderMove(slider, function(v) Moved = Moved .. 'second' .. v end)
        slider.value = 0.5
        m:PlayVibrate()
        m:PlaySound(Engine.GameObject.Find('Label'))
        m:PlaySound(Engine.GameObject.Find('Chime'))
        m:AddAniEvent(Engine.GameObject.Find('Label'), function() end)
        return '')");
    EXPECT_EQ(GameObject::Find("Label")->GetComponent<engine::RichText>()->text, "<b>gold</b>");
    EXPECT_EQ(Run("return Moved"), "second0.5");
    EXPECT_EQ(services->VibrateCount(), 1);
    EXPECT_TRUE(m_log.Contains("PanelMgr.PlaySound: Label has no sound source"));
    EXPECT_TRUE(chime->IsPlaying());
    engine::Application::SetServices(nullptr);
}

TEST_F(PanelMgrTest, ScriptsSeeEveryListedMember)
{
    const char* members[] = {"Init",          "GetPanelById", "ShowPanel", "HidePanel", "HideAllPanels",
                             "AddSliderMove", "AddAniEvent",  "Tween",     "SetGray",   "PlayVibrate",
                             "PlaySound",     "setTMPText",   "HasKey",    "SetString", "GetString"};
    for (const char* m : members)
        EXPECT_EQ(Run(std::string("return type(PanelMgr.instance.") + m + ")"), "function") << m;
    for (const char* m : {"LuaBind", "Show", "Hide"})
        EXPECT_EQ(Run(std::string("return type(BasePanel.") + m + ")"), "function") << m;
}
} // namespace
} // namespace hk
