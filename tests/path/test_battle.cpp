/*
 * Runs two battle behaviours inside the engine. The first fixture loads a JSON scene whose
 * start-up object holds a list of effects, and an engine tick lets the carriers pull their effects
 * under themselves. The second packs prefabs and a resource table into a test archive, then builds
 * an enemy visual from a resource id. Both work on process-wide state, so set-up has to finish
 * before a scene or an enemy is used.
 */
#include "app/AppFacade.h"
#include "app/AppQuitDefend.h"
#include "app/AppRegistration.h"
#include "app/GameLogger.h"
#include "app/StartUp.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Transform.h"
#include "engine/services/ManualTimeService.h"
#include "path/BattleRegistration.h"
#include "path/EnemyBaseCS.h"
#include "res/ConfigArchive.h"
#include "res/ResourceManager.h"
#include "script/host/ScriptHostFixture.h"
#include "timing/TimerThread.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace hk
{
namespace
{
using engine::GameObject;
using engine::Vector3;

// The start-up behaviour holds two effects; two carriers take one each, a third asks for one
// that is not there.
const char* SCENE = R"({"objects": [
    {"name": "Effects", "children": [{"name": "Spark", "transform": {"position": [4, 5, 6]}},
                                     {"name": "Glow", "transform": {"position": [1, 1, 1], "rotation": [0, 0, 30]}}]},
    {"name": "GameManager", "components": [{"type": "StartUp", "fields": {"paritcles": ["Effects/Spark", "Effects/Glow"]}}]},
    {"name": "CarrierA", "transform": {"position": [10, 0, 0]}, "components": [{"type": "BattleCS", "fields": {"type": 1}}]},
    {"name": "CarrierB", "transform": {"position": [0, 20, 0]}, "components": [{"type": "BattleCS"}]},
    {"name": "CarrierC", "components": [{"type": "BattleCS", "fields": {"type": 2}}]}
]})";

class BattleCSTest : public test::ScriptHostTest
{
protected:
    BattleCSTest()
    {
        // m_clock already exists here, because member initializers run before the constructor
        // body.
        engine::TimeService::Install(m_clock);
        test::WriteFile(dir.path() / "Resources" / "version.json",
                        R"({"app_version": "1.0.0.0", "res_version": "1.0.0.0"})");
        Script("LuaFileList.lua", "Main\n");
        Script("Main.lua",
               "Main = { Init = function() end, Start = function() end } Network = { OnInit = function() end }");
        // The facade and the application are shared by the whole process, so a start-up flag or
        // quit handler left by another test would carry over into this one.
        AppFacade::Instance().m_isStartUp = false;
        engine::Application::SetWantsToQuit(nullptr);
        engine::Application::ResetQuit();
        RegisterAppComponents();
        RegisterBattleComponents();
    }
    ~BattleCSTest() override
    {
        // Undoes the global changes of the constructor; the clock goes last, after the runtime has
        // been reset.
        engine::Application::SetWantsToQuit(nullptr);
        engine::Application::ResetQuit();
        GameLogger::Shutdown();
        TimerThread::instance().Reset();
        engine::Runtime::Reset();
        engine::TimeService::Install(nullptr);
    }

    std::shared_ptr<engine::ManualTimeService> m_clock = std::make_shared<engine::ManualTimeService>();
};

TEST_F(BattleCSTest, EachCarrierTakesItsEffectOnItsFirstUpdate)
{
    // CarrierA has type 1 and takes the second list entry, Glow. CarrierB sets no type and takes
    // entry 0, Spark.
    engine::SceneLoader::LoadSceneText(SCENE, "scene.json");
    GameObject* glow = GameObject::Find("Effects/Glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->transform()->parent()->name(), "Effects") << "nothing moves before the first update";

    engine::Runtime::Tick(1.0f / 60);
    GameObject* spark = GameObject::Find("CarrierB/Spark");
    glow = GameObject::Find("CarrierA/Glow");
    ASSERT_NE(spark, nullptr);
    ASSERT_NE(glow, nullptr);
    // Glow is authored at (1, 1, 1) with a 30 degree turn, so zero and identity show that the move
    // clears the local pose. Its world position is then the carrier's.
    EXPECT_EQ(glow->transform()->localPosition(), (Vector3{0, 0, 0}));
    EXPECT_EQ(glow->transform()->localRotation(), engine::Quaternion::identity());
    EXPECT_EQ(glow->transform()->position(), (Vector3{10, 0, 0}));
    EXPECT_EQ(spark->transform()->position(), (Vector3{0, 20, 0}));
    // The carrier asking for a missing entry is reported and takes nothing.
    EXPECT_TRUE(log.Contains("BattleCS: no effect object 2 in the start-up list of 2"));
    // Index 2 is one past the end of the two-entry list.
    EXPECT_EQ(GameObject::Find("CarrierC")->transform()->childCount(), 0u);

    // Only the first update moves the effect.
    spark->transform()->SetParent(GameObject::Find("Effects")->transform(), true);
    // A carrier that took its effect on later updates too would pull Spark back out of Effects in
    // this tick.
    engine::Runtime::Tick(1.0f / 60);
    EXPECT_EQ(spark->transform()->parent()->name(), "Effects");
}

const char* const RESOURCES = R"(<resources>
  <item id="10" editorPath="BaseRes/Enemy.prefab"/>
  <item id="11" editorPath="BaseRes/NoBar.prefab"/>
</resources>)";

const char* const ENEMY = R"({"object": {"name": "Enemy",
  "transform": {"position": [7, 7, 0], "scale": [3, 3, 3]},
  "children": [{"name": "Blood", "transform": {"type": "RectTransform"},
                "components": [{"type": "Slider", "fields": {"maxValue": 100, "value": 100}}]}]}})";

class EnemyBaseCSTest : public test::ConfigArchiveTest
{
protected:
    void SetUp() override
    {
        ConfigArchiveTest::SetUp();
        RegisterBattleComponents();
        PutArchive("baseres.bundle",
                   {{"BaseRes/Enemy.prefab", ENEMY}, {"BaseRes/NoBar.prefab", R"({"object": {"name": "NoBar"}})"}});
        PutConfig({{"resources.xml", RESOURCES}});
        ResourceManager::instance().Init();
        m_root = GameObject::Create("Battle");
        // With the parent away from the origin, a local position of zero differs from a world
        // position of zero.
        m_root->transform()->SetPosition({100, 0, 0});
        m_enemy = m_root->AddComponent<EnemyBaseCS>();
    }

    GameObject* m_root = nullptr;
    EnemyBaseCS* m_enemy = nullptr;
};

TEST_F(EnemyBaseCSTest, InitBuildsTheVisualUnderTheParentAndFindsItsBar)
{
    EXPECT_EQ(m_enemy->baseBlood, 100);
    EXPECT_EQ(m_enemy->nowBlood, 100);
    // Id 10 maps to Enemy.prefab, authored at (7, 7, 0) with scale 3, so the zero position and
    // unit scale below come from Init and not from the prefab.
    m_enemy->Init(m_root->transform(), 10);
    ASSERT_TRUE(m_enemy->Obj);
    EXPECT_EQ(m_enemy->Obj->transform()->parent(), m_root->transform());
    EXPECT_EQ(m_enemy->Obj->transform()->localPosition(), (Vector3{0, 0, 0}));
    EXPECT_EQ(m_enemy->Obj->transform()->localScale(), (Vector3{1, 1, 1}));
    ASSERT_TRUE(m_enemy->Blood);
    EXPECT_EQ(m_enemy->Blood->gameObject()->transform()->parent(), m_enemy->Obj->transform());
    EXPECT_EQ(m_enemy->Blood->value(), 100.0f);

    // No tick runs between the calls: moveDis grows by moveSpeed per call, to 3 and then 6.
    m_enemy->moveSpeed = 3;
    m_enemy->move();
    m_enemy->move();
    EXPECT_EQ(m_enemy->moveDis, 6);
}

TEST_F(EnemyBaseCSTest, AMissingTemplateOrBarIsAnError)
{
    // Id 99 is not in the resource table, so Init fails before it has an object to store.
    EXPECT_THROW(m_enemy->Init(m_root->transform(), 99), std::runtime_error);
    EXPECT_TRUE(log.Contains("getResourceItem error, not contain id: 99"));
    EXPECT_FALSE(m_enemy->Obj);
    // Id 11 resolves, but its prefab has no Blood child. Init throws after storing the clone, so
    // Obj is set while Blood stays empty.
    EXPECT_THROW(m_enemy->Init(m_root->transform(), 11), std::runtime_error);
    ASSERT_TRUE(m_enemy->Obj);
    EXPECT_EQ(m_enemy->Obj->name(), "NoBar(Clone)");
    EXPECT_FALSE(m_enemy->Blood);
}
} // namespace
} // namespace hk
