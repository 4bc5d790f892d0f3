#include "engine/EngineFixture.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleSystem.h"

namespace hk::engine
{
namespace
{
class ParticleSystemTest : public test::EngineTest
{
protected:
    // A system that does not start by itself, with these settings.
    template <class Configure> ParticleSystem* Make(Configure configure)
    {
        GameObject* go = GameObject::Create("Fx");
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->playOnAwake = false;
        configure(*ps);
        go->SetActive(true);
        return ps;
    }
};

TEST_F(ParticleSystemTest, RateBurstsAndLifetimeDecideHowManyLive)
{
    ParticleSystem* ps = Make(
        [](ParticleSystem& p)
        {
            p.emissionRate = 10.0f;
            p.startLifetime = 1.0f;
            p.bursts = "0:30 0.5:5";
            p.looping = false;
            p.duration = 2.0f;
        });
    ps->Play();
    EXPECT_EQ(ps->particleCount(), 30u); // the burst at 0
    Frames(4, 0.1f);
    EXPECT_EQ(ps->particleCount(), 34u);
    Frames(1, 0.1f); // 0.5 s: the second burst
    EXPECT_EQ(ps->particleCount(), 40u);
    Frames(6, 0.1f); // 1.1 s: the first burst and the first 0.1 s's particle are gone
    EXPECT_EQ(ps->particleCount(), 15u);
    Frames(10, 0.1f); // 2.1 s: the run is over, nothing new
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(ps->IsAlive());
    Frames(10, 0.1f);
    EXPECT_EQ(ps->particleCount(), 0u);
    EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleSystemTest, ALoopingSystemStartsEachRunWithItsBursts)
{
    ParticleSystem* ps = Make(
        [](ParticleSystem& p)
        {
            p.emissionRate = 0.0f;
            p.startLifetime = 10.0f;
            p.bursts = "0:3";
            p.duration = 1.0f;
        });
    ps->Play();
    Frames(25, 0.1f); // runs begin at 0, 1 and 2 s
    EXPECT_EQ(ps->particleCount(), 9u);
    EXPECT_TRUE(ps->isPlaying());
    ps->Stop();
    Frames(20, 0.1f);
    EXPECT_EQ(ps->particleCount(), 9u);
    ps->Clear();
    EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleSystemTest, ParticlesFlyUpAndFallWithGravityFromTheObjectsPosition)
{
    ParticleSystem* ps = Make(
        [](ParticleSystem& p)
        {
            p.emissionRate = 0.0f;
            p.bursts = "0:1";
            p.spread = 0.0f;
            p.startSpeed = 5.0f;
            p.gravity = {0.0f, -10.0f};
            p.startLifetime = 5.0f;
        });
    ps->transform()->SetLocalPosition({3.0f, 1.0f, 0.0f});
    ps->Play();
    Frames(100, 0.005f); // 0.5 s: y = 1 + 5 t - 5 t² = 2.25
    ParticleSystem::DrawData draw;
    ps->GetDrawData(draw);
    ASSERT_EQ(draw.x.size(), 1u);
    EXPECT_NEAR(draw.x[0], 3.0f, 1e-4f);
    EXPECT_NEAR(draw.y[0], 2.25f, 0.02f);
}

TEST_F(ParticleSystemTest, SizeAndColourFollowTheirCurvesOverLife)
{
    ParticleSystem* ps = Make(
        [](ParticleSystem& p)
        {
            p.emissionRate = 0.0f;
            p.bursts = "0:1";
            p.startLifetime = 2.0f;
            p.startSize = 4.0f;
            p.startColor = "#FF8000";
            p.sizeOverLifetime = "0:1 1:0";
            p.colorOverLifetime = "0:#FFFFFFFF 0.5:#FFFFFF80 1:#FFFFFF00";
        });
    ps->Play();
    ParticleSystem::DrawData draw;
    ps->GetDrawData(draw);
    ASSERT_EQ(draw.size.size(), 1u);
    EXPECT_FLOAT_EQ(draw.size[0], 4.0f);
    EXPECT_EQ(draw.color[0], (Color32{255, 128, 0, 255}));
    Frames(20, 0.05f); // half its life
    ps->GetDrawData(draw);
    EXPECT_NEAR(draw.size[0], 2.0f, 1e-4f);
    EXPECT_EQ(draw.color[0].a, 128);
    EXPECT_EQ(draw.color[0].g, 128);
}

TEST_F(ParticleSystemTest, OutOfRangeSettingsAreClampedWithOneWarning)
{
    ParticleSystem* ps = Make(
        [](ParticleSystem& p)
        {
            p.emissionRate = -5.0f;
            p.startLifetime = -1.0f;
            p.maxParticles = 5000000;
            p.bursts = "0:x";
            p.startColor = "red";
        });
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
    for (const char* field : {"emissionRate", "startLifetime", "maxParticles", "bursts", "startColor"})
        EXPECT_TRUE(log.Contains(field)) << field;
    EXPECT_EQ(ps->emissionRate, 0.0f);
    EXPECT_EQ(ps->startLifetime, 0.0f);
    EXPECT_EQ(ps->maxParticles, ParticleSystem::MAX_PARTICLES);

    // The bound on live particles holds for bursts too.
    ParticleSystem* small = Make(
        [](ParticleSystem& p)
        {
            p.maxParticles = 100;
            p.bursts = "0:500";
            p.startLifetime = 1.0f;
        });
    small->Play();
    EXPECT_EQ(small->particleCount(), 100u);
}

TEST_F(ParticleSystemTest, ATemplatesSystemPlaysWhenItsCopyBecomesActiveAndClearsWhenHidden)
{
    auto prefab = SceneLoader::LoadTemplateText(
        R"({"object": {"name": "Spark", "components": [{"type": "ParticleSystem",
            "fields": {"bursts": "0:12", "emissionRate": 0, "startLifetime": 0.5, "gravity": [0, -9.8]}}]}})",
        "spark.prefab");
    GameObject* go = Object::Instantiate(*prefab->root());
    auto* ps = go->GetComponent<ParticleSystem>();
    ASSERT_TRUE(ps);
    EXPECT_FLOAT_EQ(ps->gravity.y, -9.8f);
    EXPECT_TRUE(ps->isPlaying());
    // The copy is put in place before its first frame: that is where its first burst starts.
    go->transform()->SetPosition({7.0f, -3.0f, 0.0f});
    Frames(1, 0.001f);
    ASSERT_EQ(ps->particleCount(), 12u);
    ParticleSystem::DrawData draw;
    ps->GetDrawData(draw);
    EXPECT_NEAR(draw.x[0], 7.0f, 0.01f);
    EXPECT_NEAR(draw.y[0], -3.0f, 0.01f);
    go->SetActive(false);
    EXPECT_FALSE(ps->IsAlive());
    go->SetActive(true);
    Frames(1, 0.001f);
    EXPECT_EQ(ps->particleCount(), 12u);
}
} // namespace
} // namespace hk::engine
