/*
 * Checks how log entries reach their receivers, and how Application handles platform names,
 * services and quit requests. Entries logged on the main thread arrive during the call, while
 * those from another thread wait for a flush, except for threaded receivers. Receivers, services
 * and the quit hook are registered on static classes, so a test that adds one takes it out again
 * before its locals go away.
 */
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace hk::engine
{
namespace
{
TEST(EngineLog, OnlyFaultEntriesCarryTheNativeStack)
{
    test::LogCapture log;
    Debug::Log("plain");
    Debug::LogWarning("warned");
    Debug::LogError("failed");
    Debug::LogException("thrown");
    // A stack given by the caller is kept as it stands, even for an error, and no native one
    // replaces it.
    Debug::Write(LogType::Error, "script error", "script.lua:3: in main chunk");
    ASSERT_EQ(log.entries().size(), 5u);
    EXPECT_TRUE(log.entries()[0].stackTrace.empty());
    EXPECT_TRUE(log.entries()[1].stackTrace.empty());
    EXPECT_FALSE(log.entries()[2].stackTrace.empty());
    EXPECT_FALSE(log.entries()[3].stackTrace.empty());
    EXPECT_EQ(log.entries()[4].stackTrace, "script.lua:3: in main chunk");
    EXPECT_EQ(log.entries()[3].type, LogType::Exception);
}

TEST(EngineLog, OtherThreadsReachTheMainEventAtTheNextFlushAndTheThreadedOneAtOnce)
{
    test::LogCapture log;
    std::vector<std::string> threaded;
    std::thread::id threadedOn;
    int handle = Debug::AddLogMessageReceivedThreaded(
        [&](const std::string& c, const std::string&, LogType)
        {
            threaded.push_back(c);
            threadedOn = std::this_thread::get_id();
        });
    std::thread::id worker;
    std::thread t(
        [&]
        {
            worker = std::this_thread::get_id();
            Debug::Log("from worker");
        });
    // Joining first makes it safe to read the locals the worker wrote without a lock, and to
    // remove the receiver that refers to them.
    t.join();
    Debug::RemoveLogMessageReceivedThreaded(handle);
    EXPECT_EQ(threaded, std::vector<std::string>{"from worker"});
    EXPECT_EQ(threadedOn, worker);
    EXPECT_TRUE(log.entries().empty());
    Debug::FlushPending();
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].condition, "from worker");
    // The first flush emptied the queue, so a second one must not deliver the entry again.
    Debug::FlushPending();
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST(EngineLog, AReceiverMayRemoveItselfWhileBeingCalled)
{
    int calls = 0;
    // Declared before the receiver, which captures it by reference: the value is known only once
    // the call below returns, and no entry is logged before that.
    int handle = 0;
    handle = Debug::AddLogMessageReceived(
        [&](const std::string&, const std::string&, LogType)
        {
            ++calls;
            Debug::RemoveLogMessageReceived(handle);
        });
    Debug::Log("one");
    Debug::Log("two");
    EXPECT_EQ(calls, 1);
}

TEST(Application, PlatformNamesAndDesktopServices)
{
    struct Case
    {
        const char* name;
        RuntimePlatform platform;
    };
    const Case cases[] = {{"linux", RuntimePlatform::LinuxPlayer}, {"windows", RuntimePlatform::WindowsPlayer},
                          {"osx", RuntimePlatform::OSXPlayer},     {"android", RuntimePlatform::Android},
                          {"ios", RuntimePlatform::IPhonePlayer},  {"editor", RuntimePlatform::Editor}};
    // Each name must survive the trip to the enum value and back.
    for (const auto& c : cases)
    {
        RuntimePlatform parsed{};
        ASSERT_TRUE(ParsePlatform(c.name, parsed)) << c.name;
        EXPECT_EQ(parsed, c.platform);
        EXPECT_STREQ(PlatformName(parsed), c.name);
    }
    RuntimePlatform unused{};
    EXPECT_FALSE(ParsePlatform("amiga", unused));

    // The test keeps its own pointer, to read what Application passed on to the services.
    auto services = std::make_shared<PlatformServices>();
    Application::SetServices(services);
    Application::OpenURL("https://example.org/privacy.html");
    Application::Vibrate();
    EXPECT_EQ(services->OpenedUrls(), std::vector<std::string>{"https://example.org/privacy.html"});
    EXPECT_EQ(services->VibrateCount(), 1);
    Application::SetServices(nullptr);
}

TEST(Application, TheQuitHookMayRefuseAQuitRequest)
{
    bool allow = false;
    // The hook reads the flag by reference, so changing it later changes the answer without
    // setting a new hook.
    Application::SetWantsToQuit([&] { return allow; });
    EXPECT_FALSE(Application::RequestQuit());
    // A refused request leaves no trace that a later frame could take for a quit.
    EXPECT_FALSE(Application::quitRequested());
    allow = true;
    EXPECT_TRUE(Application::RequestQuit());
    EXPECT_TRUE(Application::quitRequested());
    Application::ResetQuit();
    // The hook refers to a local of this test and must not outlive it.
    Application::SetWantsToQuit(nullptr);
}
} // namespace
} // namespace hk::engine
