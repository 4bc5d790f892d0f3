// Animation clips: the ".anim" file, and the events a playing clip sends as game time passes.

#include "EngineFixture.h"
#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/SceneLoader.h"
#include "engine/ui/ListenerMethods.h"

#include <gmock/gmock.h>

namespace hk::test
{
namespace
{
using namespace hk::engine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Receives the clip's events by name.
class Receiver : public Behaviour
{
public:
    void Hit(const std::string& text) { Journal().push_back("Hit " + text); }
    // Runs while the animation is still sending the events of a frame, so it changes the clip's
    // state in the middle of that work.
    void Stop(const std::string&) { gameObject()->GetComponent<Animation>()->Stop(); }
    // Deactivates the object that owns the playing animation, again from inside one of its own
    // events.
    void Hide(const std::string&) { gameObject()->SetActive(false); }
};

// Parses a clip that the test expects to be valid. The check is an EXPECT because an ASSERT cannot
// be used in a function that returns a value; on failure the reason is printed and null is
// returned.
std::shared_ptr<AnimationClip> Clip(const std::string& json)
{
    std::string error;
    auto clip = AnimationClip::Parse("clip", json, error);
    EXPECT_TRUE(clip) << error;
    return clip;
}

class AnimationTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Lets scene text name this component by the type "AnimationReceiver"; objects built in
        // code do not need it.
        ComponentRegistry::Register<Receiver>("AnimationReceiver", {});
        // The "function" of a clip event is looked up under these names.
        ListenerMethods::Register<Receiver>("Hit", &Receiver::Hit);
        ListenerMethods::Register<Receiver>("Stop", &Receiver::Stop);
        ListenerMethods::Register<Receiver>("Hide", &Receiver::Hide);
    }
    void TearDown() override
    {
        // The loader is static state, so one set by a test must not stay in place for the next.
        SceneLoader::SetAssetLoader(nullptr);
        EngineTest::TearDown();
    }
    // An object with a receiver and an animation playing `clip`.
    static Animation* Play(const std::string& json)
    {
        // Receiver and animation share one object: the events go to that object's components, and
        // Receiver::Stop looks for the animation beside itself.
        GameObject* go = GameObject::Create("Actor");
        go->AddComponent<Receiver>();
        auto* animation = go->AddComponent<Animation>();
        animation->clip = Clip(json);
        EXPECT_TRUE(animation->Play());
        return animation;
    }
};

TEST_F(AnimationTest, EventsFireInTimeOrderAsGameTimePassesAndAClipStopsAtItsEnd)
{
    // The events are listed out of time order, and two of them share the time 0.5, so both the
    // sorting and the handling of ties are put to the test.
    Animation* animation = Play(R"({"length": 1, "events": [{"time": 1, "function": "Hit", "text": "end"},
        {"time": 0.5, "function": "Hit", "text": "middle"}, {"time": 0, "function": "Hit", "text": "start"},
        {"time": 0.5, "function": "Hit", "text": "middle again"}]})");
    // The first frame covers 0 to 0.2 s and includes its start, otherwise an event at time 0 would
    // be lost.
    Frames(1, 0.2f);
    EXPECT_THAT(TakeJournal(), ElementsAre("Hit start"));
    Frames(1, 0.2f);
    EXPECT_THAT(TakeJournal(), ElementsAre());
    Frames(1, 0.2f);
    // The third frame passes from 0.4 to 0.6 s. Events with the same time keep the order they have
    // in the file.
    EXPECT_THAT(TakeJournal(), ElementsAre("Hit middle", "Hit middle again"));
    // These two frames reach 0.8 and then 1.0 s. An event placed exactly at the clip's length
    // still fires before the clip stops.
    Frames(2, 0.2f);
    EXPECT_THAT(TakeJournal(), ElementsAre("Hit end"));
    EXPECT_FALSE(animation->isPlaying());
    Frames(3, 0.2f);
    EXPECT_THAT(TakeJournal(), ElementsAre());
}

TEST_F(AnimationTest, ALoopingClipSendsEveryEventOfEveryLoopAFramePasses)
{
    Animation* animation =
        Play(R"({"length": 0.5, "loop": true, "events": [{"time": 0.1, "function": "Hit", "text": "a"}]})");
    // With a length of 0.5 s the event falls due at 0.1, 0.6 and 1.1 s, all within this one frame,
    // so it is sent three times.
    Frames(1, 1.2f); // two loops and 0.2 s of the third
    EXPECT_THAT(TakeJournal(), ElementsAre("Hit a", "Hit a", "Hit a"));
    // The time counts within the current loop: 1.2 s less two loops of 0.5 s leaves 0.2 s.
    EXPECT_NEAR(animation->time(), 0.2f, 1e-5f);
    EXPECT_TRUE(animation->isPlaying());
}

TEST_F(AnimationTest, AReceiverMayStopTheClipOrHideItsObjectAndAMissingMethodIsLogged)
{
    // "Nobody" is not registered. The clip must get past it to reach Stop at 0.2 s, and nothing
    // after Stop may be sent.
    Animation* animation = Play(R"({"length": 1, "loop": true, "events": [
        {"time": 0.1, "function": "Nobody"}, {"time": 0.2, "function": "Stop"},
        {"time": 0.3, "function": "Hit", "text": "never"}]})");
    Frames(1, 5.0f);
    EXPECT_FALSE(animation->isPlaying());
    EXPECT_THAT(TakeJournal(), ElementsAre());
    // The frame is long enough for five loops, yet there is one error and not five, because Stop
    // ended the playing in the first loop.
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("'Nobody'"));

    // The same rule for an object that is switched off: the event at 0.2 s is due in the same
    // frame as Hide but is no longer sent.
    Animation* hidden = Play(R"({"length": 1, "events": [{"time": 0.1, "function": "Hide"},
        {"time": 0.2, "function": "Hit", "text": "never"}]})");
    Frames(1, 1.0f);
    EXPECT_THAT(TakeJournal(), ElementsAre());
    EXPECT_FALSE(hidden->isPlaying());
    // Enabled again, it plays from the start.
    hidden->gameObject()->SetActive(true);
    // Nothing calls Play here; becoming active again is enough to start the clip.
    EXPECT_TRUE(hidden->isPlaying());
}

TEST_F(AnimationTest, AClipFileThatBreaksARuleIsRefusedWithItsReason)
{
    // Each row pairs a clip text with a part of the reason expected for it. An event's time has to
    // lie within the clip, so both 2 in a clip of length 1 and -0.5 are refused, and events are
    // counted from 0 in the message.
    const std::pair<const char*, const char*> cases[] = {
        {"[1]", "expected a JSON object"},
        {"{", "expected a JSON object"},
        {R"({"loop": true})", "'length'"},
        {R"({"length": 0})", "'length'"},
        {R"({"length": -1})", "'length'"},
        {R"({"length": 1, "speed": 2})", "unknown key 'speed'"},
        {R"({"length": 1, "loop": 1})", "'loop'"},
        {R"({"length": 1, "events": {}})", "'events'"},
        {R"({"length": 1, "events": [{"time": 2, "function": "Hit"}]})", "event 0: 'time'"},
        {R"({"length": 1, "events": [{"time": -0.5, "function": "Hit"}]})", "event 0: 'time'"},
        {R"({"length": 1, "events": [{"time": 0, "function": ""}]})", "event 0: 'function'"},
        {R"({"length": 1, "events": [{"time": 0, "function": "Hit", "text": 3}]})", "event 0: 'text'"},
        {R"({"length": 1, "events": [{"time": 0, "function": "Hit", "when": 3}]})", "event 0: unknown key 'when'"},
    };
    for (const auto& [json, reason] : cases)
    {
        // Fresh for each row, so that a reason left by an earlier row cannot satisfy the check.
        std::string error;
        EXPECT_EQ(AnimationClip::Parse("bad", json, error), nullptr) << json;
        EXPECT_THAT(error, HasSubstr(reason)) << json;
    }
    // Through the asset loader: one line naming the file.
    log.Clear();
    // The extension ".anim" selects the clip parser. A length that is a string is refused, and the
    // caller gets null instead of an exception.
    EXPECT_EQ(LoadAssetFromBytes("Assets/GameRes/Fx/broken.anim", R"({"length": "long"})"), nullptr);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_THAT(log.entries()[0].condition, HasSubstr("Assets/GameRes/Fx/broken.anim"));
    auto clip = std::dynamic_pointer_cast<AnimationClip>(LoadAssetFromBytes("Fx/ok.anim", R"({"length": 2})"));
    ASSERT_TRUE(clip);
    // The name is the file name without folder and extension. A clip that says nothing about
    // "loop" does not loop.
    EXPECT_EQ(clip->name(), "ok");
    EXPECT_FALSE(clip->isLooping());
}

TEST_F(AnimationTest, ASceneNamesTheClipByPathAndAClipThatCannotBeHadPlaysNothing)
{
    // Stands in for the game's assets: one path gives a good clip, and any other path gets text
    // that does not parse, which yields null.
    SceneLoader::SetAssetLoader(
        [](const std::string& path) -> std::shared_ptr<Asset>
        {
            if (path == "Fx/wave.anim")
                return LoadAssetFromBytes(path,
                                          R"({"length": 1, "events": [{"time": 0, "function": "Hit", "text": "go"}]})");
            return LoadAssetFromBytes(path, "not json");
        });
    // Wave has a good clip and should start by itself, Still names a clip that fails to load, and
    // Idle has a good clip but turns automatic playing off.
    SceneLoader::LoadSceneText(R"({"objects": [
        {"name": "Wave", "components": [{"type": "AnimationReceiver"}, {"type": "Animation", "fields": {"clip": "Fx/wave.anim"}}]},
        {"name": "Still", "components": [{"type": "AnimationReceiver"}, {"type": "Animation", "fields": {"clip": "Fx/bad.anim"}}]},
        {"name": "Idle", "components": [{"type": "Animation", "fields": {"clip": "Fx/wave.anim", "playAutomatically": false}}]}]})",
                               "scene.json");
    // The first log entry is the one about the bad clip. The load carries on after it, as the
    // objects checked below show.
    EXPECT_THAT(log.entries()[0].condition, HasSubstr("Fx/bad.anim"));
    Frames(2);
    // The event at time 0 is heard once although two frames pass, and only from Wave.
    EXPECT_THAT(TakeJournal(), ElementsAre("Hit go"));
    EXPECT_FALSE(GameObject::Find("Still")->GetComponent<Animation>()->isPlaying());
    // The failed load leaves the field null, and an animation without a clip simply does not play.
    EXPECT_EQ(GameObject::Find("Still")->GetComponent<Animation>()->clip, nullptr);
    EXPECT_FALSE(GameObject::Find("Idle")->GetComponent<Animation>()->isPlaying());
}
} // namespace
} // namespace hk::test
