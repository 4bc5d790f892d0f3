#include "app/AppFacade.h"
#include "app/AppRegistration.h"
#include "app/GameLogger.h"
#include "app/StartUp.h"
#include "engine/Application.h"
#include "engine/ManualTimeService.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "support/TestSupport.h"
#include "timing/TimerThread.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
const char* SCENE = R"({"objects": [
    {"name": "Effects", "children": [{"name": "Spark", "active": false}]},
    {"name": "GameManager", "components": [{"type": "StartUp", "fields": {"paritcles": ["Effects/Spark"]}}]}
]})";

class StartUpTest : public testing::Test
{
protected:
    void SetUp() override
    {
        engine::Runtime::Reset();
        engine::TimeService::Install(m_clock);
        engine::Application::SetPaths(m_dir.str(), m_dir.str() + "/StreamingAssets", m_dir.str() + "/data");
        test::WriteFile(m_dir.path() / "Resources" / "version.json",
                        R"({"app_version": "1.0.0.0", "res_version": "1.0.0.0"})");
        RegisterAppComponents();
    }
    void TearDown() override
    {
        GameLogger::Shutdown();
        TimerThread::instance().Reset();
        engine::Runtime::Reset();
        engine::TimeService::Install(nullptr);
    }

    test::TempDir m_dir;
    std::shared_ptr<engine::ManualTimeService> m_clock = std::make_shared<engine::ManualTimeService>();
};

TEST_F(StartUpTest, CreatingTheBehaviourRunsTheFirstPhaseAndStartsTheGame)
{
    EXPECT_EQ(StartUp::getInstance(), nullptr);
    test::LogCapture log;
    engine::SceneLoader::LoadSceneText(SCENE, "scene.json");

    StartUp* startUp = StartUp::getInstance();
    ASSERT_NE(startUp, nullptr);
    EXPECT_EQ(startUp->gameObject()->name(), "GameManager");
    ASSERT_EQ(startUp->paritcles.size(), 1u);
    EXPECT_EQ(startUp->paritcles[0]->name(), "Spark");

    EXPECT_EQ(engine::Application::targetFrameRate(), 60);
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::Screen::NeverSleep);
    EXPECT_TRUE(engine::Application::runInBackground());
    TagTimer oneSecond;
    EXPECT_TRUE(TimerThread::instance().FindEntry(0, oneSecond));
    EXPECT_TRUE(AppFacade::Instance().m_isStartUp);
    EXPECT_TRUE(log.Contains("StartUp: game started"));

    // The logger starts before the archive preload, so the preload's report is in the file.
    std::string file = test::ReadFile(GameLogger::s_logFileSavePath);
    EXPECT_NE(file.find("normal_cfg.bundle"), std::string::npos) << file;
    EXPECT_NE(file.find("StartUp: game started"), std::string::npos);
}
} // namespace
} // namespace hk
