#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleSystem.h"
#include "fx/ParticleManager.h"
#include "res/ConfigArchive.h"
#include "res/ResourceManager.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::GameObject;

const char* const RESOURCES = R"(<root>
  <item id="4" editorPath="FxRes/Spark.prefab" desc="spark"/>
  <item id="5" editorPath="FxRes/Missing.prefab" desc="not in the archive"/>
</root>)";

const char* const SPARK = R"({"object": {"name": "Spark", "components": [{"type": "ParticleSystem",
    "fields": {"bursts": "0:8", "emissionRate": 0, "startLifetime": 0.5}}]}})";

class ParticleManagerTest : public test::ConfigArchiveTest
{
protected:
    void SetUp() override
    {
        ConfigArchiveTest::SetUp();
        ParticleManager::ResetForTests();
        PutArchive("fxres.bundle", {{"FxRes/Spark.prefab", SPARK}});
        PutConfig({{"resources.xml", RESOURCES}});
        ResourceManager::instance().Init();
        log.Clear();
    }
    void TearDown() override
    {
        engine::Runtime::Reset();
        ParticleManager::ResetForTests();
        ConfigArchiveTest::TearDown();
    }

    static ParticleManager& Mgr() { return ParticleManager::instance(); }
    static void Seconds(float s, float dt = 0.1f)
    {
        for (float t = 0.0f; t < s - 1e-4f; t += dt)
            engine::Runtime::Tick(dt);
    }
    // Copies of the template in the scene: each Instantiate names its copy "Spark(Clone)".
    static std::size_t Copies()
    {
        engine::Transform* root = Mgr().particleRoot();
        return root ? root->childCount() : 0;
    }
};

TEST_F(ParticleManagerTest, CachedEffectsComeBackAfterTheirTimeAndAreReusedOldestFirst)
{
    GameObject* first = Mgr().PlayParticle(4, 3.0f, true);
    Seconds(1.0f);
    GameObject* second = Mgr().PlayParticle(4, 3.0f, true);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->transform()->parent(), Mgr().particleRoot());
    EXPECT_EQ(Mgr().particleRoot()->name(), "ParticleRoot");
    EXPECT_TRUE(first->GetComponent<engine::ParticleSystem>()->IsAlive());

    Seconds(2.5f); // the first has finished, the second not yet
    EXPECT_FALSE(first->activeSelf());
    EXPECT_TRUE(second->activeSelf());
    EXPECT_EQ(Mgr().cache().Count(4), 1u);
    Seconds(1.0f);
    EXPECT_FALSE(second->activeSelf());
    EXPECT_EQ(Mgr().cache().Count(4), 2u);

    // Reused oldest first, without instantiating, active and counting again.
    EXPECT_EQ(Mgr().PlayParticle(4, 3.0f, true), first);
    EXPECT_EQ(Mgr().PlayParticle(4, 3.0f, true), second);
    EXPECT_EQ(Copies(), 2u);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_EQ(first->GetComponent<ParticleTimer>()->runTime(), 0.0f);
    EXPECT_EQ(first->GetComponents<ParticleTimer>().size(), 1u);
    engine::Runtime::Tick(0.001f);
    EXPECT_EQ(first->GetComponent<engine::ParticleSystem>()->particleCount(), 8u); // played anew
    EXPECT_EQ(Mgr().cache().Count(4), 0u);
}

TEST_F(ParticleManagerTest, HidingACountingEffectCachesItAtOnceAndItsTimeDoesNotFireAgain)
{
    GameObject* fx = Mgr().PlayParticle(4, 3.0f, true);
    Seconds(1.0f);
    fx->SetActive(false);
    EXPECT_EQ(Mgr().cache().Count(4), 1u);
    Seconds(5.0f);
    EXPECT_EQ(Mgr().cache().Count(4), 1u);
    EXPECT_EQ(Mgr().PlayParticle(4, 3.0f, true), fx);
    Seconds(3.2f);
    EXPECT_EQ(Mgr().cache().Count(4), 1u);
}

TEST_F(ParticleManagerTest, UncachedEffectsAreDestroyedAfterTheirTimeOrLiveOn)
{
    engine::Ref<GameObject> timed = Mgr().PlayParticle(4, 2.0f, false);
    engine::Ref<GameObject> forever = Mgr().PlayParticle(4, 0.0f, true);
    ASSERT_TRUE(timed && forever);
    Seconds(1.9f);
    EXPECT_TRUE(timed);
    Seconds(0.2f);
    EXPECT_FALSE(timed);
    Seconds(10.0f);
    EXPECT_TRUE(forever);
    EXPECT_FALSE(forever->GetComponent<ParticleTimer>());
    EXPECT_EQ(Mgr().cache().Count(4), 0u);
}

TEST_F(ParticleManagerTest, ClearCacheDestroysEveryEffectAndTheNextPlayMakesANewRoot)
{
    engine::Ref<GameObject> playing = Mgr().PlayParticle(4, 3.0f, true);
    engine::Ref<GameObject> cached = Mgr().PlayParticle(4, 0.5f, true);
    Seconds(1.0f);
    ASSERT_EQ(Mgr().cache().Count(4), 1u);
    engine::Ref<engine::Transform> oldRoot = Mgr().particleRoot();
    Mgr().ClearCache();
    EXPECT_EQ(Mgr().cache().Count(4), 0u);
    engine::Runtime::Tick(0.1f);
    EXPECT_FALSE(playing);
    EXPECT_FALSE(cached);
    EXPECT_FALSE(oldRoot);

    GameObject* fresh = Mgr().PlayParticle(4, 3.0f, true);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(Mgr().particleRoot());
    EXPECT_EQ(fresh->transform()->parent(), Mgr().particleRoot());
    EXPECT_EQ(GameObject::Find("ParticleRoot"), Mgr().particleRoot()->gameObject());
}

TEST_F(ParticleManagerTest, ARootDestroyedByOthersIsMadeAgain)
{
    Mgr().PlayParticle(4, 0.0f, false);
    engine::Object::Destroy(Mgr().particleRoot()->gameObject());
    engine::Runtime::Tick(0.1f);
    EXPECT_FALSE(Mgr().particleRoot());
    ASSERT_TRUE(Mgr().PlayParticle(4, 0.0f, false));
    EXPECT_TRUE(Mgr().particleRoot());
}

TEST_F(ParticleManagerTest, AnEffectThatCannotBeMadeIsNullAndTheCacheIsLeftAlone)
{
    Mgr().PlayParticle(4, 0.5f, true);
    Seconds(1.0f);
    ASSERT_EQ(Mgr().cache().Count(4), 1u);
    log.Clear();
    for (int id : {5, 77})
    {
        EXPECT_FALSE(Mgr().PlayParticle(id, 1.0f, true)) << id;
        EXPECT_GE(log.Count(engine::LogType::Error), 1u) << id;
    }
    EXPECT_TRUE(log.Contains("getResourceItem error, not contain id: 77"));
    EXPECT_EQ(Mgr().cache().Count(4), 1u);
}

TEST_F(ParticleManagerTest, ACachedEffectDestroyedMeanwhileIsSkippedForAFreshCopy)
{
    engine::Ref<GameObject> fx = Mgr().PlayParticle(4, 0.5f, true);
    Seconds(1.0f);
    engine::Object::Destroy(fx.Get());
    engine::Runtime::Tick(0.1f);
    GameObject* next = Mgr().PlayParticle(4, 0.5f, true);
    ASSERT_TRUE(next);
    EXPECT_FALSE(fx);
    EXPECT_TRUE(next->activeSelf());
}
} // namespace
} // namespace hk
