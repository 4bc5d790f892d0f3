/*
 * Registers native and Lua handlers with the process-wide EventDispatcher, dispatches events and
 * checks which handlers ran, in what order and with which arguments. Native handlers append to the
 * fixture's calls list, while Lua handlers leave their traces in globals of a LuaState that the
 * tests read back. The log capture shows how a failing handler is reported. Because the dispatcher
 * outlives each test, handlers have to be removed before the fixture they point into is gone.
 */
#include "script/binding/LuaState.h"
#include "support/TestSupport.h"
#include "ui/EventDispatcher.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace hk
{
namespace
{
using engine::LogType;

constexpr const char* EVT = "TEST_EVENT";

class EventDispatcherTest : public ::testing::Test
{
protected:
    // Recorded handlers capture this fixture, so one left behind would write into a destroyed
    // object at the next dispatch of the event.
    void TearDown() override { dispatcher.ClearEvents(EVT); }

    // A native handler that records `name` and the number of arguments it got.
    MyEventHandler Recorder(const std::string& name)
    {
        // The name is captured by value because the handler outlives the call to Recorder. The
        // suffix is the argument count: "a" called with two arguments records "a2".
        return MyEventHandler([this, name](const EventArgs& args)
                              { calls.push_back(name + std::to_string(args.size())); });
    }

    EventDispatcher& dispatcher = EventDispatcher::instance();
    std::vector<std::string> calls;
    test::LogCapture log;
};

TEST_F(EventDispatcherTest, HandlersRunInRegistrationOrderAndATwiceRegisteredOneTwice)
{
    // Kept in a variable so that both registrations share one function object. Two calls of
    // Recorder("a") would give handlers that do not compare equal.
    const MyEventHandler a = Recorder("a");
    dispatcher.Regist(EVT, a);
    dispatcher.Regist(EVT, Recorder("b"));
    dispatcher.Regist(EVT, a);
    dispatcher.Regist(EVT, MyEventHandler()); // none: ignored

    dispatcher.DispatchEvent(EVT, {1, "two"});
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b2", "a2"}));
    EXPECT_EQ(dispatcher.HandlerCount(EVT), 3u);

    calls.clear();
    dispatcher.DispatchEvent("NOBODY_LISTENS");
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventDispatcherTest, UnRegistRemovesTheLastEqualRegistrationAndTheEmptyEntry)
{
    const MyEventHandler a = Recorder("a");
    const MyEventHandler b = Recorder("b");
    dispatcher.Regist(EVT, a);
    dispatcher.Regist(EVT, b);
    dispatcher.Regist(EVT, a);

    // The list is a, b, a. Removing the last a leaves a, b; removing the first would leave b, a,
    // which the recorded order below would expose.
    dispatcher.UnRegist(EVT, a);
    dispatcher.DispatchEvent(EVT);
    EXPECT_EQ(calls, (std::vector<std::string>{"a0", "b0"}));

    // An equal-looking handler of another function object is another handler.
    dispatcher.UnRegist(EVT, Recorder("b"));
    dispatcher.UnRegist(EVT, MyEventHandler());
    // None of these three calls finds an equal handler, whether the handler is foreign, empty or
    // registered under no such event, so the count stays at 2.
    dispatcher.UnRegist("NO_ENTRY", a);
    EXPECT_EQ(dispatcher.HandlerCount(EVT), 2u);

    dispatcher.UnRegist(EVT, a);
    dispatcher.UnRegist(EVT, b);
    EXPECT_EQ(dispatcher.HandlerCount(EVT), 0u);
    calls.clear();
    dispatcher.DispatchEvent(EVT);
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventDispatcherTest, AFailingHandlerEndsThatDispatchWithOneErrorLine)
{
    dispatcher.Regist(EVT, Recorder("first"));
    // The exception does not leave DispatchEvent. It ends the loop, so "after" is not called, and
    // it becomes one log entry.
    dispatcher.Regist(EVT, MyEventHandler([](const EventArgs&) { throw std::runtime_error("broken handler"); }));
    dispatcher.Regist(EVT, Recorder("after"));

    dispatcher.DispatchEvent(EVT);
    EXPECT_EQ(calls, (std::vector<std::string>{"first0"}));
    ASSERT_EQ(log.Count(LogType::Error), 1u);
    const std::string& line = log.entries().back().condition;
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the line is left open.
    EXPECT_EQ(line.rfind("DispatchEvent Error, Event:TEST_EVENT, Error:broken handler, ", 0), 0u) << line;

    // The dispatcher stays usable; the next dispatch reaches every handler again.
    calls.clear();
    dispatcher.ClearEvents(EVT);
    dispatcher.Regist(EVT, Recorder("x"));
    dispatcher.Regist(EVT, Recorder("y"));
    dispatcher.DispatchEvent(EVT);
    EXPECT_EQ(calls, (std::vector<std::string>{"x0", "y0"}));
}

TEST_F(EventDispatcherTest, ADispatchCallsTheListAsItStoodWhenItBegan)
{
    MyEventHandler late = Recorder("late");
    MyEventHandler second = Recorder("second");
    // The handler changes the list while it is being dispatched. In the first round second still
    // runs although it was just removed, and late does not run yet. The second round starts from
    // first, late; the late added during it has to wait again, so late0 appears once.
    dispatcher.Regist(EVT, MyEventHandler(
                               [&](const EventArgs&)
                               {
                                   calls.push_back("first");
                                   dispatcher.UnRegist(EVT, second);
                                   dispatcher.Regist(EVT, late);
                               }));
    dispatcher.Regist(EVT, second);

    dispatcher.DispatchEvent(EVT);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second0"}));
    calls.clear();
    dispatcher.DispatchEvent(EVT);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late0"}));
}

TEST_F(EventDispatcherTest, ClearEventsDropsEveryHandlerOfOneEventOnly)
{
    dispatcher.Regist(EVT, Recorder("a"));
    dispatcher.Regist("OTHER_EVENT", Recorder("other"));
    dispatcher.ClearEvents(EVT);
    dispatcher.DispatchEvent(EVT);
    dispatcher.DispatchEvent("OTHER_EVENT");
    EXPECT_EQ(calls, (std::vector<std::string>{"other0"}));
    // TearDown clears EVT alone, so this event has to be emptied here.
    dispatcher.ClearEvents("OTHER_EVENT");
}

// Lua handlers: a function with or without its self table.
class LuaEventHandlerTest : public EventDispatcherTest
{
protected:
    // The code must be an expression, since it is put behind "return"; the first returned value is
    // taken as a function.
    lua::LuaFunction Function(const std::string& code) { return state.DoString("return " + code).at(0).Function(); }
    lua::LuaTable Table(const std::string& code) { return state.DoString("return " + code).at(0).Table(); }

    // Destroyed after TearDown has run, so the handlers registered for EVT let go of their Lua
    // functions while the state still exists.
    lua::LuaState state;
};

TEST_F(LuaEventHandlerTest, ALuaHandlerGetsItsSelfTableThenTheArguments)
{
    state.DoString("seen = {} function onEvent(self, a, b) seen[#seen + 1] = self.name .. ':' .. tostring(a) .. "
                   "':' .. tostring(b) end function plain(a) seen[#seen + 1] = 'plain:' .. tostring(a) end");
    // The self table is passed in front of the event's arguments, so a is 3 and b is "x". Without
    // a self table the first argument is already 3, and plain drops the surplus one.
    dispatcher.Regist(EVT, MyEventHandler(Function("onEvent"), Table("{ name = 'panel' }")));
    dispatcher.Regist(EVT, MyEventHandler(Function("plain")));

    dispatcher.DispatchEvent(EVT, {3, "x"});
    EXPECT_EQ(state.DoString("return table.concat(seen, ',')").at(0).String(), "panel:3:x,plain:3");
}

TEST_F(LuaEventHandlerTest, HandlersOfTheSameFunctionAndSelfAreEqual)
{
    state.DoString("count = 0 function onEvent(self) count = count + 1 end owner = {} other = {}");
    // Each call fetches the function and the table anew, so equality must come from the Lua
    // objects behind the wrappers. Both owner and other are empty tables, which shows that
    // identity counts and not content.
    const auto wrap = [&](const char* self) { return MyEventHandler(Function("onEvent"), Table(self)); };
    EXPECT_TRUE(wrap("owner") == wrap("owner"));
    EXPECT_FALSE(wrap("owner") == wrap("other"));
    EXPECT_FALSE(MyEventHandler(Function("onEvent")) == wrap("owner"));
    EXPECT_FALSE(MyEventHandler(lua::LuaFunction())); // nil wraps to no handler

    dispatcher.Regist(EVT, wrap("owner"));
    dispatcher.Regist(EVT, wrap("other"));
    dispatcher.UnRegist(EVT, wrap("owner")); // a fresh wrapping, as a script's UnRegist makes
    dispatcher.DispatchEvent(EVT);
    // One call is left, made with other as self; had UnRegist missed the fresh wrapper, the count
    // would be 2.
    EXPECT_EQ(state.DoString("return count").at(0).Number(), 1.0);
    EXPECT_EQ(dispatcher.HandlerCount(EVT), 1u);
}

TEST_F(LuaEventHandlerTest, ALuaErrorIsLoggedWithItsMessageAndTraceback)
{
    state.DoString("function failing() error('no such panel') end reached = false function later() reached = true end");
    dispatcher.Regist(EVT, MyEventHandler(Function("failing")));
    dispatcher.Regist(EVT, MyEventHandler(Function("later")));

    dispatcher.DispatchEvent(EVT);
    EXPECT_FALSE(state.DoString("return reached").at(0).Boolean());
    ASSERT_EQ(log.Count(LogType::Error), 1u);
    const std::string& line = log.entries().back().condition;
    EXPECT_NE(line.find("DispatchEvent Error, Event:TEST_EVENT, Error:"), std::string::npos) << line;
    // Lua puts the position of the error call before a string message, so the text is searched for
    // instead of being matched right after "Error:".
    EXPECT_NE(line.find("no such panel, stack traceback:"), std::string::npos) << line;
}
} // namespace
} // namespace hk
