/*
 * Exercises coroutines that behaviours own and the frame loop resumes. Routines write lines
 * stamped with the frame number to a shared journal, and the tests compare the whole journal, so
 * both order and timing are pinned. Taking the journal empties it, which lets a test check one
 * phase at a time. A guard object inside some routines shows when their frame is freed, and the
 * count of frame bytes in use shows that none is left behind. The last part steps routines by hand
 * and mixes many stopped waits with a live one.
 */
#include "EngineFixture.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

#include <algorithm>
#include <stdexcept>

namespace hk::test
{
namespace
{
using engine::Behaviour;
using engine::Coroutine;
using engine::GameObject;
using engine::NextFrame;
using engine::Object;
using engine::Routine;
using engine::Runtime;
using engine::Time;
using engine::WaitForSeconds;
using engine::WaitForSecondsRealtime;
using Lines = std::vector<std::string>;

class Host : public Behaviour
{
};

// The stamp is taken at the call. It is 0 before the first tick, so a line ending in "@0" was
// written while the routine was being started.
void Note(const std::string& what)
{
    Journal().push_back(what + "@" + std::to_string(Time::frameCount()));
}

// Journals its destruction, to show that a routine's frame was freed.
struct FrameGuard
{
    std::string tag;
    ~FrameGuard() { Note(tag + " freed"); }
};

// The tag is taken by value because the routine outlives the expression that starts it. A
// reference to a temporary string would dangle after the first wait.
Routine WaitThenNote(std::string tag, float seconds)
{
    Note(tag + " start");
    co_await WaitForSeconds{seconds};
    Note(tag + " done");
}

Routine WaitRealtimeThenNote(std::string tag, float seconds)
{
    co_await WaitForSecondsRealtime{seconds};
    Note(tag + " done");
}

Routine EveryFrame(std::string tag, int count)
{
    // Lives in the coroutine's frame, so its destructor runs both when the loop ends and when the
    // suspended routine is destroyed. It exists only once the body has begun.
    FrameGuard guard{tag};
    for (int i = 0; i < count; ++i)
    {
        co_await NextFrame{};
        Note(tag);
    }
}

Host* MakeHost(const char* name = "H")
{
    return GameObject::Create(name)->AddComponent<Host>();
}

TEST_F(EngineTest, RoutineRunsInsideStartCoroutineUpToItsFirstWait)
{
    Coroutine c = MakeHost()->StartCoroutine(WaitThenNote("a", 1.0f));
    EXPECT_EQ(TakeJournal(), (Lines{"a start@0"}));
    EXPECT_TRUE(c);
    EXPECT_FALSE(c == nullptr);
}

struct WaitCase
{
    float wait;
    float dt;
    float timeScale;
    bool realtime;
    // Frame, counted from 1, in which the line after the wait must be written.
    int resumeFrame;
};

TEST_F(EngineTest, WaitsResumeInTheFrameTheirTimeIsReached)
{
    // A wait ends in the first frame whose summed time reaches it: 0.05 s at 0.02 s a frame needs
    // 2.5 steps, so frame 3. Exact multiples must not slip a frame through float rounding, and
    // zero, negative or tiny waits still take one frame. At half speed a frame counts 0.01 s, so
    // 0.1 s takes 10, while a realtime wait ignores a scale of 0 and takes 5.
    const WaitCase cases[] = {
        {0.03f, 0.01f, 1.0f, false, 3}, {0.1f, 0.02f, 1.0f, false, 5},  {0.05f, 0.02f, 1.0f, false, 3},
        {0.0f, 0.02f, 1.0f, false, 1},  {-1.0f, 0.02f, 1.0f, false, 1}, {1e-9f, 0.02f, 1.0f, false, 1},
        {0.1f, 0.02f, 0.5f, false, 10}, {0.1f, 0.02f, 0.0f, true, 5},   {0.0f, 0.02f, 1.0f, true, 1},
    };
    for (const auto& c : cases)
    {
        // The frame count must start from 0 again for every case, since the expected stamp is
        // counted from there.
        Runtime::Reset();
        Journal().clear();
        Time::SetTimeScale(c.timeScale);
        Host* host = MakeHost();
        if (c.realtime)
            host->StartCoroutine(WaitRealtimeThenNote("w", c.wait));
        else
            host->StartCoroutine(WaitThenNote("w", c.wait));
        // Runs past the latest expected frame, 10, so that a slightly late resume shows up as a
        // wrong stamp and not just as a missing line.
        for (int frame = 1; frame <= 12; ++frame)
            Runtime::Tick(c.dt);
        const Lines j = TakeJournal();
        // Must abort the test here, because back() on an empty vector is undefined. The realtime
        // routine writes nothing until its wait ends.
        ASSERT_FALSE(j.empty());
        EXPECT_EQ(j.back(), "w done@" + std::to_string(c.resumeFrame))
            << "wait " << c.wait << (c.realtime ? " real" : " game") << ", dt " << c.dt << ", scale " << c.timeScale;
    }
}

TEST_F(EngineTest, GameTimeWaitNeverEndsWhileTimeStandsStill)
{
    Time::SetTimeScale(0.0f);
    MakeHost()->StartCoroutine(WaitThenNote("w", 0.01f));
    Frames(20);
    EXPECT_EQ(TakeJournal(), (Lines{"w start@0"}));
}

// Starts a zero wait from inside Update, in the first frame only.
class UpdateStarter : public Behaviour
{
public:
    void Update() override
    {
        // The count already reads 1 during the first Update, and the test keeps later updates from
        // starting more routines.
        if (Time::frameCount() == 1)
            StartCoroutine(WaitThenNote("u", 0.0f));
    }
};

TEST_F(EngineTest, WaitStartedDuringAFrameEndsNoEarlierThanTheNextFrame)
{
    GameObject::Create("U")->AddComponent<UpdateStarter>();
    Frames(3);
    EXPECT_EQ(TakeJournal(), (Lines{"u start@1", "u done@2"}));
}

TEST_F(EngineTest, NextFrameResumesOncePerFrame)
{
    MakeHost()->StartCoroutine(EveryFrame("n", 3));
    Frames(5);
    // The third resume leaves the loop without another wait, so the guard goes in the same frame
    // as the last step.
    EXPECT_EQ(TakeJournal(), (Lines{"n@1", "n@2", "n@3", "n freed@3"}));
}

TEST_F(EngineTest, StopCoroutineEndsOneRoutineAndStopAllEndsTheRest)
{
    Host* host = MakeHost();
    Host* other = MakeHost("O");
    Coroutine a = host->StartCoroutine(EveryFrame("a", 10));
    Coroutine b = host->StartCoroutine(EveryFrame("b", 10));
    Coroutine c = host->StartCoroutine(EveryFrame("c", 10));
    Frames(1);
    TakeJournal();

    host->StopCoroutine(b);
    EXPECT_EQ(TakeJournal(), (Lines{"b freed@1"})) << "a stopped routine's frame goes at once";
    EXPECT_TRUE(b == nullptr);
    // Stopping works only through the behaviour that started the routine. The two calls after the
    // check show that a handle already stopped, or one never set, is ignored.
    other->StopCoroutine(a);
    EXPECT_TRUE(a) << "a handle of another behaviour is ignored";
    host->StopCoroutine(b);
    host->StopCoroutine(Coroutine());

    Frames(1);
    EXPECT_EQ(TakeJournal(), (Lines{"a@2", "c@2"}));
    host->StopAllCoroutines();
    EXPECT_FALSE(a);
    EXPECT_FALSE(c);
    Frames(2);
    const Lines j = TakeJournal();
    EXPECT_EQ(j.size(), 2u);
    // Counted one by one because the order in which StopAllCoroutines frees the frames is left
    // open.
    EXPECT_EQ(std::count(j.begin(), j.end(), "a freed@2"), 1);
    EXPECT_EQ(std::count(j.begin(), j.end(), "c freed@2"), 1);
}

// These are globals because a routine can't receive its own handle as an argument: the handle
// exists only after StartCoroutine returns. Both routines wait a frame before reading them, by
// which time the test has filled them in.
Coroutine g_self;
Coroutine g_victim;

Routine StopsItself(Host* host)
{
    FrameGuard guard{"self"};
    co_await NextFrame{};
    Note("self before stop");
    // A running routine can't have its frame freed under it. Stopping marks it, the body carries
    // on to its next wait, and only there is the frame released, so "self resumed" is never
    // written.
    host->StopCoroutine(g_self);
    Note("self after stop");
    co_await NextFrame{};
    Note("self resumed");
}

Routine StopsVictim(Host* host)
{
    co_await NextFrame{};
    host->StopCoroutine(g_victim);
    Note("victim stopped");
}

TEST_F(EngineTest, RoutineCanStopItselfOrAnotherFromInside)
{
    Host* host = MakeHost();
    g_self = host->StartCoroutine(StopsItself(host));
    host->StartCoroutine(StopsVictim(host));
    // Started after the routine that stops it, so its turn in frame 1 hasn't come yet. The journal
    // therefore shows it freed with no step of its own.
    g_victim = host->StartCoroutine(EveryFrame("victim", 5));
    Frames(3);
    EXPECT_EQ(TakeJournal(),
              (Lines{"self before stop@1", "self after stop@1", "self freed@1", "victim freed@1", "victim stopped@1"}));
    EXPECT_FALSE(g_self);
    // The handles outlive the test, so they are emptied to keep them from reaching into later
    // ones.
    g_self = {};
    g_victim = {};
}

Routine DestroysItsOwner(GameObject* go)
{
    co_await NextFrame{};
    // Kills the behaviour that owns this very routine. As with stopping itself, the body goes on
    // to the next wait and ends there.
    Object::DestroyImmediate(go);
    Note("owner gone");
    co_await NextFrame{};
    Note("resumed after owner died");
}

TEST_F(EngineTest, RoutinesDieWithTheirBehaviour)
{
    Host* host = MakeHost();
    host->StartCoroutine(EveryFrame("deferred", 10));
    Frames(1);
    // The object still exists when frame 2 begins, yet its routine takes no step in it. The frame
    // is freed when the object goes, still in frame 2.
    Object::Destroy(host->gameObject());
    Frames(3);
    EXPECT_EQ(TakeJournal(), (Lines{"deferred@1", "deferred freed@2"}))
        << "no step in the frame of the destruction, frame freed with the object";

    Host* second = MakeHost();
    second->StartCoroutine(DestroysItsOwner(second->gameObject()));
    Frames(3);
    // Four frames have passed when the second host starts its routine, so the first resume comes
    // in frame 5.
    EXPECT_EQ(TakeJournal(), (Lines{"owner gone@5"}));
    EXPECT_EQ(Routine::frameBytesInUse(), 0u);
}

TEST_F(EngineTest, DeactivationStopsRoutinesButDisablingDoesNot)
{
    Host* host = MakeHost();
    host->StartCoroutine(EveryFrame("r", 10));
    host->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(TakeJournal(), (Lines{"r@1"}));

    host->gameObject()->SetActive(false);
    EXPECT_EQ(TakeJournal(), (Lines{"r freed@1"}));
    host->gameObject()->SetActive(true);
    Frames(2);
    EXPECT_TRUE(TakeJournal().empty()) << "a stopped routine does not come back with its object";
}

TEST_F(EngineTest, StartingOnAnInactiveObjectLogsAndRunsNothing)
{
    Host* host = MakeHost("Sleeper");
    host->gameObject()->SetActive(false);
    Coroutine c = host->StartCoroutine(WaitThenNote("x", 0.1f));
    EXPECT_FALSE(c);
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_TRUE(log.Contains("Coroutine couldn't be started because the game object 'Sleeper' is inactive!"));
    // A routine's body doesn't run before its first step, so a refused start leaves no journal
    // line, and the frame already allocated for it must be given back.
    EXPECT_EQ(Routine::frameBytesInUse(), 0u);
}

Routine Child(std::string tag)
{
    Note(tag + " child begins");
    co_await NextFrame{};
    Note(tag + " child middle");
    co_await WaitForSeconds{0.04f};
    Note(tag + " child ends");
}

// Awaiting a routine runs it at once, up to its own first wait, without spending a frame. The
// parent stays suspended until the child ends and then goes on in that same frame.
Routine Parent()
{
    Note("parent begins");
    co_await Child("one");
    Note("parent after one");
    co_await Child("two");
    Note("parent ends");
}

TEST_F(EngineTest, NestedRoutineRunsAtOnceAndItsParentGoesOnWhenItEnds)
{
    MakeHost()->StartCoroutine(Parent());
    Frames(8);
    // The first child resumes in frame 1 and then waits 0.04 s, two frames, so it ends in frame 3.
    // The second begins in that frame and repeats the pattern, with its middle in 4 and its end in
    // 6.
    EXPECT_EQ(TakeJournal(), (Lines{"parent begins@0", "one child begins@0", "one child middle@1", "one child ends@3",
                                    "parent after one@3", "two child begins@3", "two child middle@4",
                                    "two child ends@6", "parent ends@6"}));
}

Routine ThrowsAfterAWait(std::string message)
{
    co_await NextFrame{};
    throw std::runtime_error(message);
}

Routine CatchesChild()
{
    try
    {
        co_await ThrowsAfterAWait("child failed");
    }
    catch (const std::exception& e)
    {
        Note(std::string("caught ") + e.what());
    }
    // Stands after the handler because C++ doesn't allow co_await inside a catch block. It shows
    // that the parent can still wait normally after a failed child.
    co_await NextFrame{};
    Note("parent goes on");
}

TEST_F(EngineTest, ExceptionEndsOnlyItsRoutine)
{
    Host* host = MakeHost();
    Coroutine failing = host->StartCoroutine(ThrowsAfterAWait("routine failed"));
    host->StartCoroutine(EveryFrame("other", 3));
    host->StartCoroutine(CatchesChild());
    Frames(4);

    EXPECT_FALSE(failing);
    // Only the exception that leaves its outermost routine is logged. The child's was caught by
    // its parent, so it doesn't count.
    ASSERT_EQ(log.Count(engine::LogType::Exception), 1u);
    EXPECT_TRUE(log.Contains("routine failed"));
    EXPECT_EQ(TakeJournal(),
              (Lines{"other@1", "caught child failed@1", "other@2", "parent goes on@2", "other@3", "other freed@3"}));
    EXPECT_EQ(Routine::frameBytesInUse(), 0u);
}

// Never ends by itself and writes through the pointer at every step, so the counter must outlive
// the routine.
Routine CountsSteps(int* steps)
{
    for (;;)
    {
        ++*steps;
        co_await WaitForSeconds{100.0f};
    }
}

Routine ThrowsAtSecondStep()
{
    co_await NextFrame{};
    throw std::runtime_error("stepped by hand");
}

TEST_F(EngineTest, RoutineSteppedByHandIgnoresWaitsAndRethrows)
{
    int steps = 0;
    Routine r = CountsSteps(&steps);
    EXPECT_EQ(steps, 0) << "a routine is lazy";
    EXPECT_TRUE(r.MoveNext());
    // Returns without the 100 s having passed: a manual step goes straight on past the wait, and
    // the frame loop plays no part.
    EXPECT_TRUE(r.MoveNext());
    EXPECT_EQ(steps, 2);

    Routine t = ThrowsAtSecondStep();
    EXPECT_TRUE(t.MoveNext());
    // Without the frame loop nothing catches the exception, so it reaches the caller. The routine
    // then counts as finished, and further steps return false instead of throwing again.
    EXPECT_THROW(t.MoveNext(), std::runtime_error);
    EXPECT_FALSE(t.MoveNext());
    EXPECT_TRUE(t.done());
}

TEST_F(EngineTest, ResetEndsEveryRoutineAndFreesItsFrame)
{
    Host* host = MakeHost();
    // The waits are far too long to end by themselves, so the drop to zero bytes can only come
    // from the reset.
    for (int i = 0; i < 50; ++i)
        host->StartCoroutine(WaitThenNote("w" + std::to_string(i), 1000.0f));
    EXPECT_GT(Routine::frameBytesInUse(), 0u);
    Runtime::Reset();
    EXPECT_EQ(Routine::frameBytesInUse(), 0u);
}

TEST_F(EngineTest, ManyStoppedWaitsDoNotDelayTheLiveOnes)
{
    Host* host = MakeHost();
    std::vector<Coroutine> stopped;
    // The stopped waits run from 0.5 s to 0.999 s, all later than the live one at 0.1 s. Stopping
    // them must neither hold back the live wait, due after 5 frames of 0.02 s, nor let any of them
    // write "done".
    for (int i = 0; i < 500; ++i)
        stopped.push_back(host->StartCoroutine(WaitThenNote("s", 0.5f + 0.001f * static_cast<float>(i))));
    host->StartCoroutine(WaitThenNote("live", 0.1f));
    for (const Coroutine& c : stopped)
        host->StopCoroutine(c);
    TakeJournal();
    Frames(10, 0.02f);
    EXPECT_EQ(TakeJournal(), (Lines{"live done@5"}));
}
} // namespace
} // namespace hk::test
