#include "EngineFixture.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

namespace hk::test
{
namespace
{
using engine::Behaviour;
using engine::GameObject;
using engine::Object;
using engine::Ref;
using engine::Runtime;
using engine::Time;
using Lines = std::vector<std::string>;

TEST_F(EngineTest, CallbacksRunInEngineOrderOverABehavioursLife)
{
    GameObject* go = GameObject::Create("A");
    go->AddComponent<Recorder>();
    // Awake and OnEnable run inside AddComponent, before a frame has passed; Start waits for the
    // first frame.
    EXPECT_EQ(TakeJournal(), (Lines{"A.Awake", "A.OnEnable"}));

    Frames(1);
    EXPECT_EQ(TakeJournal(), (Lines{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI"}));
    Frames(1);
    EXPECT_EQ(TakeJournal(), (Lines{"A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI"}));

    Ref<GameObject> ref(go);
    Object::Destroy(go);
    EXPECT_TRUE(ref) << "destruction waits for the end of the frame";
    EXPECT_TRUE(TakeJournal().empty());
    Frames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(TakeJournal(), (Lines{"A.OnDisable", "A.OnDestroy"}))
        << "a behaviour asked to be destroyed gets no more per-frame callbacks";
}

TEST_F(EngineTest, AwakeWaitsUntilTheObjectIsFirstActiveAndRunsOnce)
{
    GameObject* go = GameObject::Create("A");
    go->SetActive(false);
    // The object must be inactive before the component is added, or Awake would run at once.
    go->AddComponent<Recorder>();
    Frames(1);
    EXPECT_TRUE(TakeJournal().empty());

    go->SetActive(true);
    EXPECT_EQ(TakeJournal(), (Lines{"A.Awake", "A.OnEnable"}));
    Frames(1);
    EXPECT_EQ(TakeJournal(), (Lines{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI"}));

    go->SetActive(false);
    EXPECT_EQ(TakeJournal(), (Lines{"A.OnDisable"}));
    Frames(1);
    EXPECT_TRUE(TakeJournal().empty());

    go->SetActive(true);
    Frames(1);
    EXPECT_EQ(TakeJournal(), (Lines{"A.OnEnable", "A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI"}))
        << "neither Awake nor Start runs a second time";
}

TEST_F(EngineTest, DisabledBehaviourWakesButStartsOnlyOnceEnabled)
{
    GameObject* go = GameObject::Create("A");
    auto* r = go->AddComponent<Recorder>();
    // AddComponent has already enabled the behaviour, so switching it off here adds OnDisable
    // after OnEnable. Start stays owed through the disabled frames and comes in the first enabled
    // one.
    r->SetEnabled(false);
    EXPECT_EQ(TakeJournal(), (Lines{"A.Awake", "A.OnEnable", "A.OnDisable"}));
    EXPECT_FALSE(r->isActiveAndEnabled());
    Frames(2);
    EXPECT_TRUE(TakeJournal().empty());

    r->SetEnabled(true);
    EXPECT_TRUE(r->isActiveAndEnabled());
    Frames(1);
    EXPECT_EQ(TakeJournal(), (Lines{"A.OnEnable", "A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI"}));
}

TEST_F(EngineTest, DeactivatingAParentDisablesTheSubtreeAndAChildsOwnFlagHolds)
{
    GameObject* parent = GameObject::Create("P");
    GameObject* child = GameObject::Create("C", parent->transform());
    GameObject* hidden = GameObject::Create("H", parent->transform());
    // Set before the Recorder is added, so H has not woken when the parent goes off and on. That
    // is why it is missing from both journals below and has its Awake at the end.
    hidden->SetActive(false);
    parent->AddComponent<Recorder>();
    child->AddComponent<Recorder>();
    hidden->AddComponent<Recorder>();
    TakeJournal();

    parent->SetActive(false);
    EXPECT_EQ(TakeJournal(), (Lines{"P.OnDisable", "C.OnDisable"}));
    EXPECT_FALSE(child->activeInHierarchy());
    // The child's own flag stays set while its parent is inactive, so bringing the parent back is
    // enough to enable it again.
    EXPECT_TRUE(child->activeSelf());

    parent->SetActive(true);
    EXPECT_EQ(TakeJournal(), (Lines{"P.OnEnable", "C.OnEnable"}));
    EXPECT_FALSE(hidden->activeInHierarchy());
    hidden->SetActive(true);
    EXPECT_EQ(TakeJournal(), (Lines{"H.Awake", "H.OnEnable"}));
}

TEST_F(EngineTest, EveryBehaviourOfAnObjectWithManyIsDisabledAndEnabledAgain)
{
    GameObject* go = GameObject::Create("M");
    for (int i = 0; i < 6; ++i)
        go->AddComponent<Recorder>();
    TakeJournal();
    go->SetActive(false);
    EXPECT_EQ(TakeJournal(), Lines(6, "M.OnDisable"));
    go->SetActive(true);
    EXPECT_EQ(TakeJournal(), Lines(6, "M.OnEnable"));
}

// Adds a Recorder on a new object "B" from inside Update, once.
class Spawner : public Behaviour
{
public:
    bool done = false;
    void Update() override
    {
        if (done)
            return;
        done = true;
        GameObject::Create("B")->AddComponent<Recorder>();
    }
};

TEST_F(EngineTest, BehaviourAddedDuringUpdateStartsInTheNextFrame)
{
    GameObject::Create("S")->AddComponent<Spawner>();
    // B wakes inside this frame's Update but gets neither LateUpdate nor OnGUI in it. S is no
    // Recorder, so its callbacks leave no lines.
    Frames(1);
    EXPECT_EQ(TakeJournal(), (Lines{"B.Awake", "B.OnEnable"}));
    Frames(1);
    EXPECT_EQ(TakeJournal(), (Lines{"B.Start", "B.FixedUpdate", "B.Update", "B.LateUpdate", "B.OnGUI"}));
}

// Removes its victim from inside Update: destroys it (deferred or at once) or deactivates it.
class Killer : public Behaviour
{
public:
    enum Mode
    {
        DESTROY,
        DESTROY_IMMEDIATE,
        DEACTIVATE,
    };
    Ref<GameObject> victim;
    Mode mode = DESTROY;
    bool victimStillThere = false;
    void Update() override
    {
        // Update runs again in the second frame, when the victim is already destroyed or inactive,
        // so there is nothing left to do.
        if (!victim || !victim->activeSelf())
            return;
        if (mode == DESTROY_IMMEDIATE)
            Object::DestroyImmediate(victim.Get());
        else if (mode == DEACTIVATE)
            victim->SetActive(false);
        else
        {
            Object::Destroy(victim.Get());
            victimStillThere = static_cast<bool>(victim);
        }
    }
};

TEST_F(EngineTest, ObjectRemovedDuringUpdateGetsNoFurtherCallbacks)
{
    const struct
    {
        Killer::Mode mode;
        bool gone;
    } cases[] = {{Killer::DESTROY, true}, {Killer::DESTROY_IMMEDIATE, true}, {Killer::DEACTIVATE, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Runtime::Reset();
        // The killer is created before the victim, so its Update runs first. By then V has had
        // Start and FixedUpdate, but its own Update is still ahead and must not come.
        auto* killer = GameObject::Create("K")->AddComponent<Killer>();
        GameObject* victim = GameObject::Create("V");
        victim->AddComponent<Recorder>();
        killer->victim = victim;
        killer->mode = c.mode;
        TakeJournal();

        Frames(1);
        Lines expected{"V.Start", "V.FixedUpdate", "V.OnDisable"};
        if (c.gone)
            expected.push_back("V.OnDestroy");
        EXPECT_EQ(TakeJournal(), expected);
        EXPECT_EQ(static_cast<bool>(killer->victim), !c.gone);
        EXPECT_EQ(killer->victimStillThere, c.mode == Killer::DESTROY) << "non-null until the end of the frame";
        Frames(1);
        EXPECT_TRUE(TakeJournal().empty());
    }
}

// Adds a Recorder on a new object "F" from inside the first fixed step.
class FixedSpawner : public Behaviour
{
public:
    bool done = false;
    void FixedUpdate() override
    {
        // F misses the fixed step it is born in but still gets Start, Update, LateUpdate and OnGUI
        // in this frame, unlike the B of Spawner, which comes too late for Start.
        if (!done)
            GameObject::Create("F")->AddComponent<Recorder>();
        done = true;
    }
};

TEST_F(EngineTest, BehaviourAddedDuringFixedStepsStartsAndUpdatesInTheSameFrame)
{
    GameObject::Create("S")->AddComponent<FixedSpawner>();
    Frames(1);
    EXPECT_EQ(TakeJournal(), (Lines{"F.Awake", "F.OnEnable", "F.Start", "F.Update", "F.LateUpdate", "F.OnGUI"}));
}

// Throws once, from the callback named by `s_throwIn`.
class Thrower : public Recorder
{
public:
    static inline std::string s_throwIn;
    void Awake() override { Maybe("Awake"); }
    void OnEnable() override { Maybe("OnEnable"); }
    void Start() override { Maybe("Start"); }
    void FixedUpdate() override { Maybe("FixedUpdate"); }
    void Update() override { Maybe("Update"); }
    void LateUpdate() override { Maybe("LateUpdate"); }
    void OnGUI() override { Maybe("OnGUI"); }
    void OnDisable() override { Maybe("OnDisable"); }
    void OnDestroy() override { Maybe("OnDestroy"); }

private:
    void Maybe(const char* what)
    {
        // Noted before the throw, so the journal counts the callback even when it fails.
        Note(what);
        if (s_throwIn != what)
            return;
        // Cleared first, so the same callback works normally the next time and a round logs a
        // single exception.
        s_throwIn.clear();
        throw std::runtime_error(std::string("boom in ") + what);
    }
};

TEST_F(EngineTest, ExceptionInAnyCallbackIsLoggedAndTheFrameGoesOn)
{
    for (const char* callback :
         {"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate", "OnGUI", "OnDisable", "OnDestroy"})
    {
        SCOPED_TRACE(callback);
        Runtime::Reset();
        log.Clear();
        // Must be set before AddComponent, which already runs Awake and OnEnable.
        Thrower::s_throwIn = callback;
        GameObject* t = GameObject::Create("T");
        t->AddComponent<Thrower>();
        GameObject::Create("R")->AddComponent<Recorder>();
        Frames(2);
        Object::Destroy(t);
        Frames(1);

        ASSERT_EQ(log.Count(engine::LogType::Exception), 1u);
        EXPECT_EQ(log.entries().back().condition, std::string("boom in ") + callback);
        const Lines j = TakeJournal();
        // R lives through 2 + 1 frames. T is marked for destruction after two, so it has 2
        // updates, also when Awake or Start was the callback that threw.
        EXPECT_EQ(std::count(j.begin(), j.end(), "R.Update"), 3) << "the other behaviour ran every frame";
        EXPECT_EQ(std::count(j.begin(), j.end(), "T.Update"), 2) << "the thrower itself goes on too";
        EXPECT_EQ(std::count(j.begin(), j.end(), "T.OnDestroy"), 1);
    }
}

TEST_F(EngineTest, QuitTellsEveryWokenBehaviourThenDestroysTheScene)
{
    GameObject* a = GameObject::Create("A");
    a->AddComponent<Recorder>()->SetEnabled(false);
    GameObject* b = GameObject::Create("B");
    b->SetActive(false);
    b->AddComponent<Recorder>();
    TakeJournal();

    // Quit does its work within the call: no frame is run before the journal and the object count
    // are read.
    Runtime::Quit();
    EXPECT_TRUE(Runtime::isQuitting());
    EXPECT_EQ(TakeJournal(), (Lines{"A.OnApplicationQuit", "A.OnDestroy"}))
        << "B never woke; A was disabled, so it has no OnDisable to receive";
    EXPECT_EQ(Runtime::scene().objectCount(), 0u);
}

// Overrides Update without making it public.
class HiddenUpdate : public Behaviour
{
public:
    int updates = 0;

protected:
    // C++ checks access at the class the call is made through, not at the override that runs, so a
    // protected Update is still reached.
    void Update() override { ++updates; }
};

TEST_F(EngineTest, NonPublicOverrideStillReceivesItsCallback)
{
    auto* h = GameObject::Create("H")->AddComponent<HiddenUpdate>();
    Frames(3);
    EXPECT_EQ(h->updates, 3);
}

class Reenterer : public Behaviour
{
public:
    // Were it accepted, the inner frame would call this Update again without end.
    void Update() override { Runtime::Tick(0.02f); }
};

TEST_F(EngineTest, TickFromInsideAFrameIsRefused)
{
    GameObject::Create("R")->AddComponent<Reenterer>();
    Frames(1);
    EXPECT_EQ(Time::frameCount(), 1);
    EXPECT_TRUE(log.Contains("Runtime::Tick called during a frame"));
}

class FixedCounter : public Behaviour
{
public:
    int steps = 0;
    float seenDelta = 0.0f;
    void FixedUpdate() override
    {
        ++steps;
        // During a fixed step, deltaTime gives the fixed step length and not the frame's.
        seenDelta = Time::deltaTime();
    }
};

struct FixedCase
{
    float fixedDelta;
    float timeScale;
    // Frame lengths in seconds before scaling; `steps` is the total over them.
    std::vector<float> frames;
    int steps;
};

TEST_F(EngineTest, FixedStepsComeFromTheAccumulator)
{
    // Steps are the scaled time divided by the fixed step, with the rest carried over: two frames
    // of 0.05 give 2 steps, then 0.01 + 0.05 gives 3. At scale 2 a frame of 0.02 counts as 0.04,
    // so 2 steps. The three thirds of 0.02 must reach one step in spite of rounding. A frame of
    // 1.0 would need 50 steps; 16 run, and the next 0.02 adds 1, making 17.
    const FixedCase cases[] = {
        {0.02f, 1.0f, {0.02f, 0.02f, 0.02f, 0.02f, 0.02f}, 5},
        {0.02f, 1.0f, {0.01f, 0.01f, 0.01f, 0.01f}, 2},
        {0.02f, 1.0f, {0.05f, 0.05f}, 5},
        {0.02f, 1.0f, {0.02f / 3, 0.02f / 3, 0.02f / 3}, 1},
        {0.02f, 2.0f, {0.02f, 0.02f}, 4},
        {0.02f, 0.0f, {0.1f, 0.1f}, 0},
        {0.05f, 1.0f, {0.1f, 0.1f, 0.1f}, 6},
        // One long frame is capped at 16 steps and its backlog dropped; the next frame is normal.
        {0.02f, 1.0f, {1.0f, 0.02f}, 17},
    };
    for (const auto& c : cases)
    {
        Runtime::Reset();
        // Set after Reset, which puts the time scale back to 1.
        Time::SetFixedDeltaTime(c.fixedDelta);
        Time::SetTimeScale(c.timeScale);
        auto* counter = GameObject::Create("F")->AddComponent<FixedCounter>();
        for (float dt : c.frames)
            Runtime::Tick(dt);
        EXPECT_EQ(counter->steps, c.steps) << "fixed " << c.fixedDelta << ", scale " << c.timeScale << ", "
                                           << c.frames.size() << " frames of " << c.frames.front();
        if (counter->steps > 0)
        {
            EXPECT_FLOAT_EQ(counter->seenDelta, c.fixedDelta);
        }
    }
}

TEST_F(EngineTest, FrameTimeFollowsTheStepsAndTheScale)
{
    Time::SetTimeScale(2.0f);
    Runtime::Tick(0.5f);
    Runtime::Tick(0.25f);
    EXPECT_EQ(Time::frameCount(), 2);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.5f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.25f);
    EXPECT_FLOAT_EQ(Time::time(), 1.5f);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.75f);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 0.75f);

    Runtime::Reset();
    EXPECT_EQ(Time::frameCount(), 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(Time::time(), 0.0f);
}

// Journals like a Recorder and runs an act from its OnDisable, or from its OnEnable once it
// has been enabled before, to change the object or its neighbours in the middle of a
// (de)activation.
class Meddler : public Recorder
{
public:
    std::function<void(Meddler&)> onEnable, onDisable;
    void OnEnable() override
    {
        Note("OnEnable");
        const bool again = std::exchange(m_woke, true);
        if (again && onEnable)
            Run(onEnable);
    }
    void OnDisable() override
    {
        Note("OnDisable");
        if (onDisable)
            Run(onDisable);
    }

private:
    // A copy: the act may destroy this behaviour, and the function with it.
    void Run(std::function<void(Meddler&)> act) { act(*this); }

    bool m_woke = false;
};

TEST_F(EngineTest, CallbacksDuringActivationMayChangeWhatTheWalkReachesNext)
{
    // The object "O" holds a Meddler, then two Recorders; its child "C" holds a Recorder.
    using Act = std::function<void(Meddler&)>;
    auto next = [](Meddler& m) { return m.gameObject()->components()[2]->AsBehaviour(); };
    auto child = [](Meddler& m) { return m.transform()->GetChild(0)->gameObject(); };
    const struct
    {
        const char* what;
        bool fromEnable;
        Act act;
        Lines expected;
    } cases[] = {
        {"destroys its own object",
         true,
         [](Meddler& m) { Object::DestroyImmediate(m.gameObject()); },
         {"O.OnEnable", "O.OnDisable", "O.OnDestroy", "O.OnDestroy", "O.OnDestroy", "C.OnDestroy"}},
        {"destroys the next behaviour",
         true,
         [&](Meddler& m) { Object::DestroyImmediate(next(m)); },
         {"O.OnEnable", "O.OnDestroy", "O.OnEnable", "C.OnEnable"}},
        {"disables the next behaviour",
         true,
         [&](Meddler& m) { next(m)->SetEnabled(false); },
         {"O.OnEnable", "O.OnEnable", "C.OnEnable"}},
        {"deactivates its object",
         true,
         [](Meddler& m) { m.gameObject()->SetActive(false); },
         {"O.OnEnable", "O.OnDisable"}},
        {"destroys the child",
         true,
         [&](Meddler& m) { Object::DestroyImmediate(child(m)); },
         {"O.OnEnable", "C.OnDestroy", "O.OnEnable", "O.OnEnable"}},
        {"moves the child away",
         true,
         [&](Meddler& m) { child(m)->transform()->SetParent(nullptr); },
         {"O.OnEnable", "O.OnEnable", "O.OnEnable"}},
        {"destroys its own object",
         false,
         [](Meddler& m) { Object::DestroyImmediate(m.gameObject()); },
         {"O.OnDisable", "O.OnDestroy", "O.OnDestroy", "O.OnDestroy", "C.OnDestroy"}},
        {"destroys the next behaviour",
         false,
         [&](Meddler& m) { Object::DestroyImmediate(next(m)); },
         {"O.OnDisable", "O.OnDisable", "O.OnDestroy", "O.OnDisable", "C.OnDisable"}},
        {"activates its object again",
         false,
         [](Meddler& m) { m.gameObject()->SetActive(true); },
         {"O.OnDisable", "O.OnEnable"}}, // the others stay enabled on the active object
        {"destroys the child",
         false,
         [&](Meddler& m) { Object::DestroyImmediate(child(m)); },
         {"O.OnDisable", "C.OnDestroy", "O.OnDisable", "O.OnDisable"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + (c.fromEnable ? " from OnEnable" : " from OnDisable"));
        Runtime::Reset();
        GameObject* go = GameObject::Create("O");
        auto* meddler = go->AddComponent<Meddler>();
        go->AddComponent<Recorder>();
        go->AddComponent<Recorder>();
        GameObject::Create("C", go->transform())->AddComponent<Recorder>();
        if (c.fromEnable)
        {
            go->SetActive(false);
            meddler->onEnable = c.act;
            TakeJournal();
            go->SetActive(true);
        }
        else
        {
            meddler->onDisable = c.act;
            TakeJournal();
            go->SetActive(false);
        }
        EXPECT_EQ(TakeJournal(), c.expected);
        Frames(1);
    }
}

TEST_F(EngineTest, LastBehaviourDestroyingItsObjectEndsTheWalk)
{
    for (const bool fromEnable : {true, false})
    {
        SCOPED_TRACE(fromEnable ? "from OnEnable" : "from OnDisable");
        Runtime::Reset();
        GameObject* go = GameObject::Create("O");
        go->AddComponent<Recorder>();
        auto* meddler = go->AddComponent<Meddler>();
        GameObject::Create("C", go->transform())->AddComponent<Recorder>();
        auto act = [](Meddler& m) { Object::DestroyImmediate(m.gameObject()); };
        (fromEnable ? meddler->onEnable : meddler->onDisable) = act;
        go->SetActive(false);
        if (fromEnable)
            go->SetActive(true);
        EXPECT_EQ(Runtime::scene().objectCount(), 0u);
        Frames(1);
    }
}
} // namespace
} // namespace hk::test
