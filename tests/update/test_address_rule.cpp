// The address rule of the update downloads, decided by the same URL parser the transfers use,
// and redirects that must keep it hop by hop.

#include "UpdateTestSupport.h"
#include "engine/services/HttpClient.h"
#include "engine/services/HttpUrl.h"

namespace hk::test
{
namespace
{
TEST(AddressRule, HostsAreDecidedByTheUrlParser)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://cdn.example.org/x/", true},
        {"http://127.0.0.1:8080/", true},
        {"http://localhost/", true},
        {"http://LOCALHOST:80/a", true},
        {"HTTP://127.0.0.1/", true},
        {"http://127.1.2.3/a", true},
        {"http://[::1]:80/", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://2130706433/", true},  // 127.0.0.1 in decimal
        {"http://0x7f000001/", true},  // and in hex
        {"http://3232235777/", false}, // 192.168.1.1 in decimal
        {"http://0xc0a80101/", false}, // and in hex
        {"http://localhost:99@127.0.0.1:8080/", false},
        {"http://[::1]@updates.example.org/", false},
        {"http://127.0.0.1@evil.example/", false},
        {"https://user:secret@cdn.example.org/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://localhost.evil.example/", false},
        {"http://localhost./", false},
        {"http://127.0.0.1./", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"http://[::1%25lo]/", false},
        {"http://127.0.0.1:99999/", false},
        {"http://example.org/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"//127.0.0.1/", false},
        {"http://127.0.0.1 /", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::IsSecureOrLoopbackUrl(c.url), c.allowed) << c.url;
}

TEST(AddressRule, ARedirectKeepsTheRuleOfWhereItCameFrom)
{
    struct Case
    {
        const char* from;
        const char* location;
        bool allowed;
        const char* target;
    };
    const Case cases[] = {
        {"http://127.0.0.1:1/a/b", "c", true, "http://127.0.0.1:1/a/c"},
        {"http://127.0.0.1:1/a", "//localhost:2/x", true, "http://localhost:2/x"},
        {"http://127.0.0.1:1/a", "https://127.0.0.1:3/x", true, "https://127.0.0.1:3/x"},
        {"http://127.0.0.1:1/a", "https://cdn.example.org/x", false, "https://cdn.example.org/x"},
        {"http://127.0.0.1:1/a", "http://localhost:1@example.org/", false, ""},
        {"https://cdn.example.org/a", "https://mirror.example.net/a", true, "https://mirror.example.net/a"},
        {"https://cdn.example.org/a", "http://cdn.example.org/a", false, "http://cdn.example.org/a"},
        {"https://cdn.example.org/a", "http://127.0.0.1/a", false, "http://127.0.0.1/a"},
        {"https://cdn.example.org/a", "file:///etc/passwd", false, ""},
    };
    for (const auto& c : cases)
    {
        std::string target;
        EXPECT_EQ(engine::RedirectAllowed(c.from, c.location, target), c.allowed) << c.from << " -> " << c.location;
        EXPECT_EQ(target, c.target) << c.from << " -> " << c.location;
    }
}

class RedirectTest : public UpdateTest
{
protected:
    engine::HttpResponse Get(const std::string& path)
    {
        engine::HttpRequest request;
        request.url = m_server.Url(path);
        request.timeout = std::chrono::seconds(10);
        return engine::HttpClient::Get(request);
    }
};

TEST_F(RedirectTest, LoopbackRedirectsAreFollowedAndOthersRefusedAsProtocolErrors)
{
    m_server.Put("/target", "the body");
    m_server.Redirect("/relative", "target");
    m_server.Redirect("/twice", m_server.Url("/relative"));
    m_server.Redirect("/away", "http://192.0.2.1/target");
    m_server.Redirect("/upgrade-away", "https://cdn.example.org/target");
    m_server.Redirect("/user-info", "http://localhost:1@192.0.2.1/target");
    m_server.Redirect("/loop", "/loop");

    const engine::HttpResponse followed = Get("/twice");
    ASSERT_TRUE(followed.ok()) << followed.error;
    EXPECT_EQ(followed.body, "the body");
    EXPECT_EQ(followed.status, 200);

    for (const char* path : {"/away", "/upgrade-away", "/user-info", "/loop"})
    {
        const engine::HttpResponse refused = Get(path);
        EXPECT_EQ(refused.result, engine::HttpResult::ProtocolError) << path << ": " << refused.error;
        EXPECT_TRUE(refused.body.empty()) << path;
    }
    std::size_t loops = 0;
    for (const auto& r : m_server.Requests())
        loops += r.path == "/loop";
    EXPECT_EQ(loops, static_cast<std::size_t>(engine::HttpClient::MAX_REDIRECTS) + 1);
}

TEST_F(RedirectTest, AListOrPackRedirectedOffLoopbackStopsTheUpdate)
{
    // The list itself: a protocol error, code 3.
    m_server.Redirect("/update_list2.json", "https://cdn.example.org/update_list2.json");
    auto updater = MakeUpdater();
    updater->Start();
    EXPECT_EQ(m_events, std::vector<std::string>{"error:3"});

    // A pack: the downloader gets no response, code 2; nothing is written.
    const std::string bytes = ZipBytes({{"a.txt", "A"}});
    const PackInfo pack = MakePack("1.0.0.1", bytes, m_server.Url("/packs/1"));
    m_server.Put("/update_list2.json", ListOf({ListEntry("1.0.0.0", "", {pack})}));
    m_server.SetFault("/update_list2.json", Fault::None, 0);
    m_server.Redirect("/packs/1", "http://192.0.2.1/packs/1");
    m_events.clear();
    m_finished = false;
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return m_finished; }));
    EXPECT_EQ(m_events.back(), "error:2");
    EXPECT_FALSE(std::filesystem::exists(UpdateDir() + "/a.txt"));
    engine::Debug::FlushPending();
    EXPECT_TRUE(m_log.Contains("leaves the address rule"));
}
} // namespace
} // namespace hk::test
