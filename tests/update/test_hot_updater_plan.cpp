#include "UpdateTestSupport.h"
#include "app/Settings.h"
#include "engine/core/Application.h"
#include "update/VersionMgr.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hk::test
{
namespace
{
using namespace std::chrono_literals;

// Distinct, well-formed MD5 texts for packs that the plan lists but no test downloads.
std::string FakeMd5(int n)
{
    // Only the last digit changes, so n must lie between 0 and 9: 7 gives 31 zeros and a 7, while
    // 10 would give a character that is not a hexadecimal digit.
    std::string md5(32, '0');
    md5.back() = static_cast<char>('0' + n);
    return md5;
}

class HotUpdaterPlanTest : public UpdateTest
{
protected:
    PackInfo Pack(const std::string& resVersion, int n)
    {
        // No bytes are stored under this url, so an actual download would be answered with 404.
        return {resVersion, FakeMd5(n), 10, m_server.Url("/packs/" + resVersion)};
    }
    // The fixture's WebUrl is the server's root, and the updater asks for this document below it.
    // It has to be served before Start.
    void ServeList(const std::string& text) { m_server.Put("/update_list2.json", text); }
    std::vector<std::string> PlannedVersions(const HotUpdater& updater) const
    {
        std::vector<std::string> out;
        for (const auto& p : updater.m_packList)
            out.push_back(p.resVersion);
        return out;
    }
};

TEST_F(HotUpdaterPlanTest, DecidesBetweenApplicationUpdatePacksAndNothing)
{
    struct Case
    {
        const char* name;
        const char* installedRes;
        std::vector<std::string> entries;
        std::string decision;             // the first callback
        std::string logLine;              // written to the engine's error log
        std::vector<std::string> planned; // resource versions, in plan order after the first pick
        std::string fullAppUpdateUrl;
    };
    const std::vector<Case> cases = {
        {"optional application update, packs after next",
         "1.0.0.0",
         {ListEntry("1.0.0.1", "https://example.org/app1", {}),
          ListEntry("1.0.0.0", "https://example.org/app0", {Pack("1.0.0.2", 2), Pack("1.0.0.1", 1)})},
         "weak",
         "可以不强制更新整包，有【下次】按钮",
         {"1.0.0.2", "1.0.0.1"},
         "https://example.org/app1"},
        {"forced application update",
         "1.0.0.0",
         {ListEntry("1.0.0.2", "https://example.org/app2", {Pack("1.0.0.9", 9)})},
         "force",
         "必须整包更新，强制，没有【下次】按钮",
         {},
         "https://example.org/app2"},
        {"only an older application",
         "1.0.0.0",
         {ListEntry("0.9.0.0", "https://example.org/old", {Pack("1.0.0.5", 5)})},
         "nothing",
         "没有任何更新",
         {},
         ""},
        {"only packs newer than the installed resources",
         "1.0.0.5",
         {ListEntry("1.0.0.0", "", {Pack("1.0.0.3", 3), Pack("1.0.0.5", 5), Pack("1.0.0.7", 7)})},
         "tips:正在下载更新包，请稍等...",
         "有同app版本的res增量包更新",
         {"1.0.0.7"},
         ""},
        {"empty list", "1.0.0.0", {}, "nothing", "没有任何更新", {}, ""},
        {"the first of several highest versions gives the address",
         "1.0.0.0",
         {ListEntry("1.0.0.2", "https://example.org/a", {}), ListEntry("1.0.0.3", "https://example.org/b", {}),
          ListEntry("1.0.0.3", "https://example.org/c", {})},
         "force",
         "必须整包更新",
         {},
         "https://example.org/b"},
        {"several entries of the installed version all contribute",
         "1.0.0.0",
         {ListEntry("1.0.0.0", "", {Pack("1.0.0.3", 3)}), ListEntry("1.0.0.0", "", {Pack("1.0.0.1", 1)})},
         "tips:正在下载更新包，请稍等...",
         "有同app版本的res增量包更新",
         {"1.0.0.1", "1.0.0.3"},
         ""},
        {"installed version without packs",
         "1.0.0.0",
         {R"({"appVersion": "1.0.0.0"})"},
         "nothing",
         "没有任何更新",
         {},
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Installs the case's resource version in a fresh package and initialises the version
        // manager again, which must happen before the updater plans.
        WriteBuiltInVersion("1.0.0.0", c.installedRes);
        ServeList(ListOf(c.entries));
        m_events.clear();
        m_log.Clear();
        auto updater = MakeUpdater();
        updater->Start();
        engine::Debug::FlushPending();
        // An ASSERT, because front() on an empty vector is undefined.
        ASSERT_FALSE(m_events.empty());
        // The first event is the decision; a plan that starts downloading may record more after
        // it.
        EXPECT_EQ(m_events.front(), c.decision);
        EXPECT_EQ(PlannedVersions(*updater), c.planned);
        EXPECT_EQ(updater->m_fullAppUpdateUrl, c.fullAppUpdateUrl);
        EXPECT_TRUE(m_log.Contains(c.logLine));
        EXPECT_TRUE(m_log.Contains("m_packList.Count: " + std::to_string(c.planned.size())));
        // An optional application update never downloads by itself.
        EXPECT_EQ(updater->downloader() != nullptr, c.decision.starts_with("tips:"));
    }
}

TEST_F(HotUpdaterPlanTest, NextAfterAnOptionalUpdateDownloadsTheOldestPackFirst)
{
    // The list names the newer pack first, so the order checked below can't come from the list
    // itself.
    ServeList(ListOf({ListEntry("1.0.0.1", "https://example.org/app1", {}),
                      ListEntry("1.0.0.0", "", {Pack("1.0.0.2", 2), Pack("1.0.0.1", 1)})}));
    auto updater = MakeUpdater();
    updater->Start();
    // Start stops at the offer: one event and no downloader until the user chooses to go on.
    ASSERT_EQ(m_events, std::vector<std::string>{"weak"});
    EXPECT_EQ(updater->downloader(), nullptr);
    updater->DoNextTime();
    engine::Debug::FlushPending();
    EXPECT_EQ(m_events.back(), "tips:正在下载更新包，请稍等...");
    EXPECT_EQ(PlannedVersions(*updater), (std::vector<std::string>{"1.0.0.1", "1.0.0.2"}));
    // The index counts from 0, and the target size is that of the current pack, 10, not the 20
    // bytes of both.
    EXPECT_EQ(updater->m_downloadingInfo.packIndex, 0);
    EXPECT_EQ(updater->m_downloadingInfo.totalPackCount, 2);
    EXPECT_EQ(updater->m_downloadingInfo.targetDownloadSize, 10);
    EXPECT_TRUE(m_log.Contains("开始下载: resVersion: 1.0.0.1, md5: " + FakeMd5(1) +
                               ", size: 10, url: " + m_server.Url("/packs/1.0.0.1")));
}

TEST_F(HotUpdaterPlanTest, NextWithoutPacksFinishes)
{
    // The list has no entry for the installed version, so the update is forced and no pack is
    // planned. Going on regardless finds nothing to download and finishes.
    ServeList(ListOf({ListEntry("1.0.0.1", "https://example.org/app1", {})}));
    auto updater = MakeUpdater();
    updater->Start();
    updater->DoNextTime();
    EXPECT_EQ(m_events, (std::vector<std::string>{"force", "nothing"}));
}

TEST_F(HotUpdaterPlanTest, TheApplicationPageIsOpenedOnlyWhenItKeepsTheAddressRule)
{
    // Replaces the process-wide platform services with an object that keeps the opened addresses,
    // so no browser is started.
    auto services = std::make_shared<engine::PlatformServices>();
    engine::Application::SetServices(services);
    // The three addresses differ in scheme: https is accepted, while plain http to a host outside
    // loopback and a script address must not reach the platform.
    for (const std::string& url : {std::string("https://example.org/app"), std::string("http://192.0.2.1/app"),
                                   std::string("javascript:alert(1)")})
    {
        ServeList(ListOf({ListEntry("2.0.0.0", url, {})}));
        auto updater = MakeUpdater();
        updater->Start();
        updater->DoFullAppUpdate();
    }
    // The whole list is compared, so an additional opened page fails the test as well as a missing
    // one.
    EXPECT_EQ(services->OpenedUrls(), std::vector<std::string>{"https://example.org/app"});
    engine::Debug::FlushPending();
    EXPECT_TRUE(m_log.Contains("'http://192.0.2.1/app' is neither https nor http to a loopback address"));
    // TearDown does not reset the services, so it is done here. The checks above are EXPECTs,
    // which let the test run on to this line after a failure.
    engine::Application::SetServices(nullptr);
}

TEST_F(HotUpdaterPlanTest, FailedListRequestsReportTheClientsResultCode)
{
    struct Case
    {
        const char* name;
        std::string webUrl;
        Fault fault;
        int code;
    };
    // Code 3 stands for an answer with a failing status, here 500 or the 404 of a path that was
    // not stored. Code 2 stands for no answer at all, whether the connection was refused or the
    // time ran out.
    const std::vector<Case> cases = {
        {"error status", m_server.Url("/"), Fault::Status500, 3},
        {"nothing listening", "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/", Fault::None, 2},
        {"no answer within the request's time-out", m_server.Url("/"), Fault::StallHeaders, 2},
        {"missing document", m_server.Url("/nothing/"), Fault::None, 3},
    };
    // Far shorter than the server's 30 s stall, so the time-out ends the request first. It must be
    // set before MakeUpdater hands the time-outs over.
    m_timeouts.listTotal = 300ms;
    ServeList("[]");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Init takes the address from the settings, so each case loads its own before building the
        // updater.
        LoadSettings(c.webUrl);
        m_server.SetFault("/update_list2.json", c.fault);
        m_events.clear();
        auto updater = MakeUpdater();
        updater->Start();
        EXPECT_EQ(m_events, std::vector<std::string>{"error:" + std::to_string(c.code)});
        EXPECT_TRUE(updater->m_packList.empty());
        // A count of 0 disarms a fault that the case did not use up, so the next one starts clean.
        m_server.SetFault("/update_list2.json", Fault::None, 0);
    }
    // Retry requests the list anew.
    LoadSettings(m_server.Url("/"));
    m_events.clear();
    auto updater = MakeUpdater();
    updater->Start();
    EXPECT_EQ(m_events, std::vector<std::string>{"nothing"});
}

TEST_F(HotUpdaterPlanTest, AnInvalidListOrAnUninstallablePlannedPackEndsThePlanWithCode4)
{
    const std::string md5 = FakeMd5(1);
    struct Case
    {
        const char* name;
        std::string list;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"malformed JSON", "[{", "the update list is not valid: not JSON"},
        {"wrong type", R"([{"appVersion": 100}])", "\"appVersion\" has the wrong type"},
        {"bad md5 text", ListOf({ListEntry("1.0.0.0", "", {{"1.0.0.1", "xyz", 10, m_server.Url("/p")}})}),
         "the pack 1.0.0.1 cannot be installed: its md5 is not 32 hexadecimal digits"},
        {"negative size", ListOf({ListEntry("1.0.0.0", "", {{"1.0.0.1", md5, -5, m_server.Url("/p")}})}),
         "its size is negative"},
        {"plain http to another host",
         ListOf({ListEntry("1.0.0.0", "",
                           {{"1.0.0.2", md5, 10, m_server.Url("/p")}, {"1.0.0.1", md5, 10, "http://192.0.2.1/p"}})}),
         "its url is neither https nor http to a loopback address"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ServeList(c.list);
        m_events.clear();
        m_log.Clear();
        // The server's request log grows over the cases, so each one is measured against the count
        // before it.
        const std::size_t requestsBefore = m_server.Requests().size();
        auto updater = MakeUpdater();
        updater->Start();
        engine::Debug::FlushPending();
        // The error must be the sole event: no downloading text may have been shown before the
        // packs were checked.
        EXPECT_EQ(m_events, std::vector<std::string>{"error:4"});
        EXPECT_TRUE(m_log.Contains(c.logged));
        EXPECT_TRUE(updater->m_packList.empty());
        EXPECT_EQ(updater->downloader(), nullptr);
        // Only the list was requested: no pack, and nothing sent to the other host.
        EXPECT_EQ(m_server.Requests().size(), requestsBefore + 1);
    }
}

TEST_F(HotUpdaterPlanTest, AnUninstallablePackThatIsNotPlannedIsIgnored)
{
    ServeList(ListOf({ListEntry("1.0.0.0", "", {{"0.9.0.0", "bad", -1, "ftp://x"}})}));
    auto updater = MakeUpdater();
    updater->Start();
    EXPECT_EQ(m_events, std::vector<std::string>{"nothing"});
}

TEST_F(HotUpdaterPlanTest, AnUpdateServerAddressOutsideTheRuleIsRefusedBeforeAnyRequest)
{
    ServeList("[]");
    // The settings refuse it when they are read; the updater refuses it again at use.
    EXPECT_THROW(LoadSettings("http://192.0.2.1/"), SettingsError);
    ::setenv("HEARTHKIT_WEBURL", "http://192.0.2.1/", 1);
    // The text holds a good address, yet loading throws: the environment variable takes precedence
    // and goes through the same check. It is removed right afterwards so that later loads are not
    // affected.
    EXPECT_THROW(LoadSettings(m_server.Url("/")), SettingsError);
    ::unsetenv("HEARTHKIT_WEBURL");
    Settings::Instance().Clear();
    // Built by hand because MakeUpdater calls Init, and the exception would leave it before the
    // test had an updater to go on with.
    auto updater = std::make_unique<HotUpdater>();
    EXPECT_THROW(updater->Init(), SettingsError);
    updater->actionShowErrorTips = [this](int code) { m_events.push_back("error:" + std::to_string(code)); };
    // Start after a failed Init must report an error through the callback instead of throwing, and
    // must not send a request.
    updater->Start();
    EXPECT_EQ(m_events, std::vector<std::string>{"error:2"});
    EXPECT_TRUE(m_server.Requests().empty());
}
} // namespace
} // namespace hk::test
