// The downloader and the whole update against nginx on loopback: byte ranges, and TLS with a
// CA that the fixture makes with the openssl command for this run.

#include "UpdateTestSupport.h"
#include "engine/services/HttpClient.h"
#include "update/Downloader.h"
#include "update/VersionMgr.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program. Spawn hands it on so that a child
// sees the environment of the test process.
extern char** environ;

namespace hk::test
{
namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tries the directories of PATH in order and returns the full path of the first executable match,
// or an empty string when there is none. Spawn needs such a full path, since it does no search of
// its own.
std::string FindProgram(const std::string& name)
{
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The two sbin directories are searched last because nginx is often installed there while an
    // ordinary user's PATH lacks them. With PATH unset the text starts with a colon, and the empty
    // first piece is skipped below.
    path += ":/usr/sbin:/sbin";
    std::size_t start = 0;
    while (start <= path.size())
    {
        const std::size_t colon = path.find(':', start);
        const std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return {};
}

// Starts a program without a shell; its output goes to `logFile`.
pid_t Spawn(const std::vector<std::string>& args, const std::string& logFile)
{
    // The pointers borrow the strings of `args`, which must outlive only the posix_spawn call. The
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file is opened for appending, so the tools that share one log add to it and do not
    // overwrite each other's messages.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Actions run in the order they were added, so stdout already points to the log when stderr is
    // made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn reports failure through its return value and does not look in PATH. The caller
    // gets -1 on failure and otherwise owns the child, which it must wait for.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Blocks until the program ends and is true only for exit code 0, so death by a signal counts as
// failure. The pid is checked first because waitpid with -1 would wait for any child.
bool Run(const std::vector<std::string>& args, const std::string& logFile)
{
    const pid_t pid = Spawn(args, logFile);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A bare TCP connect that is closed at once. On the https ports it shows that the socket listens,
// without a TLS handshake.
bool Accepts(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// nginx in a temporary prefix with three servers: plain http, https with a certificate for
// 127.0.0.1, and https with a certificate for another host name, all from one test CA.
class Nginx
{
public:
    Nginx() = default;
    // Members are destroyed after this body, so nginx has exited before its directory object goes
    // away.
    ~Nginx() { Stop(); }

    // Empty on success, else what failed.
    std::string Start()
    {
        const std::string nginx = FindProgram("nginx");
        const std::string openssl = FindProgram("openssl");
        if (nginx.empty() || openssl.empty())
            return "missing";
        const std::string d = m_dir.str();
        const std::string log = d + "/tools.log";
        fs::create_directories(d + "/www");
        fs::create_directories(d + "/tmp");
        const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        auto req = [&](std::vector<std::string> args)
        {
            std::vector<std::string> all = {openssl, "req"};
            all.insert(all.end(), ec.begin(), ec.end());
            all.insert(all.end(), args.begin(), args.end());
            return Run(all, log);
        };
        if (!req({"-x509", "-days", "2", "-keyout", d + "/ca.key", "-out", CaBundle(), "-subj", "/CN=Hearthkit Test CA",
                  "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}))
            return "openssl could not make the CA: " + ReadFile(log);
        for (const auto& [name, san] : {std::pair<std::string, std::string>{"good", "IP:127.0.0.1"},
                                        std::pair<std::string, std::string>{"wrong", "DNS:wrong.example"}})
        {
            WriteFile(d + "/" + name + ".ext",
                      "subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
            if (!req({"-keyout", d + "/" + name + ".key", "-out", d + "/" + name + ".csr", "-subj", "/CN=" + name}) ||
                !Run({openssl, "x509", "-req", "-in", d + "/" + name + ".csr", "-CA", CaBundle(), "-CAkey",
                      d + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", d + "/" + name + ".ext", "-out",
                      d + "/" + name + ".pem"},
                     log))
                return "openssl could not issue a certificate: " + ReadFile(log);
        }

        m_http = test::UnusedLoopbackPort();
        m_https = test::UnusedLoopbackPort();
        m_wrongHost = test::UnusedLoopbackPort();
        std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d + "/nginx.pid;\n" +
                           "error_log " + d + "/error.log;\nevents { worker_connections 64; }\nhttp {\n" +
                           "  access_log " + d + "/access.log;\n  default_type application/octet-stream;\n";
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += "  " + std::string(temp) + "_temp_path " + d + "/tmp/" + temp + ";\n";
        // Redirects: from https down to http on loopback, across to https, and from loopback away.
        const std::string redirects = " location = /to-http { return 302 " + HttpUrl("redirected.bin") + "; }" +
                                      " location = /to-https { return 302 " + HttpsUrl("redirected.bin") + "; }" +
                                      " location = /to-public { return 302 https://cdn.example.org/redirected.bin; }";
        conf += "  server { listen 127.0.0.1:" + std::to_string(m_http) + "; root " + d + "/www;" + redirects + " }\n";
        for (const auto& [port, name] : {std::pair<int, std::string>{m_https, "good"}, {m_wrongHost, "wrong"}})
            conf += "  server { listen 127.0.0.1:" + std::to_string(port) + " ssl; ssl_certificate " + d + "/" + name +
                    ".pem; ssl_certificate_key " + d + "/" + name + ".key; root " + d + "/www;" + redirects + " }\n";
        conf += "}\n";
        WriteFile(d + "/nginx.conf", conf);
        m_pid = Spawn({nginx, "-p", d, "-e", d + "/error.log", "-c", d + "/nginx.conf"}, log);
        if (m_pid <= 0)
            return "nginx did not start";
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!(Accepts(m_http) && Accepts(m_https) && Accepts(m_wrongHost)))
        {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid || std::chrono::steady_clock::now() > deadline)
            {
                m_pid = -1;
                return "nginx did not listen: " + ReadFile(d + "/error.log");
            }
            std::this_thread::sleep_for(5ms);
        }
        return {};
    }

    void Stop()
    {
        // Makes a second call harmless, and keeps -1 away from kill, where it would address every
        // process the user may signal.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    void Put(const std::string& name, const std::string& bytes) { WriteFile(m_dir.str() + "/www/" + name, bytes); }
    std::string HttpUrl(const std::string& name) const { return Url("http", m_http, name); }
    std::string HttpsUrl(const std::string& name) const { return Url("https", m_https, name); }
    std::string WrongHostUrl(const std::string& name) const { return Url("https", m_wrongHost, name); }
    std::string CaBundle() const { return m_dir.str() + "/ca.pem"; }
    std::string AccessLog() const
    {
        return fs::exists(m_dir.path() / "access.log") ? ReadFile(m_dir.path() / "access.log") : std::string();
    }

private:
    // An empty name gives the base address with its final slash, which OfferPack relies on when it
    // appends the file name.
    static std::string Url(const std::string& scheme, int port, const std::string& name)
    {
        return scheme + "://127.0.0.1:" + std::to_string(port) + "/" + name;
    }

    TempDir m_dir;
    pid_t m_pid = -1;
    int m_http = 0;
    int m_https = 0;
    int m_wrongHost = 0;
};

// One server is shared by the whole suite, so its files and its access log carry over from test to
// test. A test must store its own list and look only at the new part of the log.
class NginxTest : public UpdateTest
{
protected:
    static void SetUpTestSuite()
    {
        UpdateTest::SetUpTestSuite();
        s_nginx = new Nginx();
        // The result is kept, not checked here, so that SetUp can turn it into a skip or a failure
        // for each test.
        s_startError = s_nginx->Start();
    }
    static void TearDownTestSuite()
    {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override
    {
        if (s_startError == "missing")
            GTEST_SKIP() << "nginx or openssl is not installed (scripts/install-deps.sh installs them)";
        ASSERT_EQ(s_startError, "");
        UpdateTest::SetUp();
    }

    // A pack of one large entry, served under its MD5, and a list offering it.
    PackInfo OfferPack(const std::string& baseUrl, const std::string& listUrlOfPack)
    {
        m_packBytes = ZipBytes({{"big.bin", PatternBytes(600000, 11)}});
        const std::string name = Md5Of(m_packBytes);
        s_nginx->Put(name, m_packBytes);
        // `listUrlOfPack` changes only the address written in the list; the bytes are still stored
        // under their MD5 on this server. When it is empty, the pack lies beside the list.
        PackInfo pack = MakePack("1.0.0.1", m_packBytes, listUrlOfPack.empty() ? baseUrl + name : listUrlOfPack);
        s_nginx->Put("update_list2.json", ListOf({ListEntry("1.0.0.0", "", {pack})}));
        return pack;
    }

    static inline Nginx* s_nginx = nullptr;
    static inline std::string s_startError;
    std::string m_packBytes;
};

TEST_F(NginxTest, APartialPackResumesWithARangeRequest)
{
    const PackInfo pack = OfferPack(s_nginx->HttpUrl(""), "");
    fs::create_directories(DataDir());
    // The first 1000 bytes are a true prefix of the pack, so the result can equal the whole only
    // if the rest is fetched from byte 1000 and appended.
    WriteFile(Downloader::PackFilePath(pack), m_packBytes.substr(0, 1000));
    Downloader d(m_timeouts.download);
    d.Start(pack);
    // The error states end the wait too, so a failed download shows up at once in the check below
    // and not as a timeout.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            return d.state == DownloadState::End || d.state == DownloadState::ConnectionError ||
                   d.state == DownloadState::DataProcessingError;
        }));
    EXPECT_EQ(d.state, DownloadState::End);
    EXPECT_TRUE(ReadFile(Downloader::PackFilePath(pack)) == m_packBytes);
    engine::Debug::FlushPending();
    // PartialContent is HTTP status 206: nginx honoured the range. A plain 200 would have meant
    // the whole file from the start.
    EXPECT_TRUE(m_log.Contains("response.StatusCode: PartialContent"));
}

TEST_F(NginxTest, TheWholeUpdateRunsOverHttpsWithTheConfiguredCa)
{
    OfferPack(s_nginx->HttpsUrl(""), "");
    LoadSettings(s_nginx->HttpsUrl(""), s_nginx->CaBundle());
    auto updater = MakeUpdater();
    updater->Start();
    ASSERT_TRUE(PumpUntil(*updater, [&] { return m_finished; }));
    EXPECT_EQ(m_events.back(), "done");
    EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.1");
    EXPECT_TRUE(ReadFile(UpdateDir() + "/big.bin") == PatternBytes(600000, 11));
}

TEST_F(NginxTest, CertificatesOfAnUnknownCaOrForAnotherHostAreRefused)
{
    struct Case
    {
        const char* name;
        std::string webUrl;
        std::string caBundle;
        std::string packUrl; // empty: the pack beside the list
    };
    // This first offer is there to learn the name under which the pack is served, which the third
    // case needs for its address.
    const PackInfo probe = OfferPack(s_nginx->HttpsUrl(""), "");
    const std::string packName = Md5Of(m_packBytes);
    const std::vector<Case> cases = {
        {"list from a server with a certificate for another host", s_nginx->WrongHostUrl(""), s_nginx->CaBundle(), ""},
        {"list from a server of an unknown CA", s_nginx->HttpsUrl(""), "", ""},
        {"pack from a server with a certificate for another host", s_nginx->HttpsUrl(""), s_nginx->CaBundle(),
         s_nginx->WrongHostUrl(packName)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The list file is shared by all servers, so each case writes it anew. In the first case
        // the pack's address also points to the server with the wrong name, but the list request
        // already fails.
        OfferPack(c.webUrl, c.packUrl);
        LoadSettings(c.webUrl, c.caBundle);
        m_events.clear();
        m_finished = false;
        auto updater = MakeUpdater();
        updater->Start();
        ASSERT_TRUE(PumpUntil(*updater, [&] { return m_finished; }));
        EXPECT_EQ(m_events.back(), "error:2");
        EXPECT_EQ(VersionMgr::instance().resVersion, "1.0.0.0");
        // An empty file is tolerated; what must not exist is a pack file with content from a
        // refused connection.
        EXPECT_FALSE(fs::exists(Downloader::PackFilePath(probe)) && fs::file_size(Downloader::PackFilePath(probe)) > 0);
    }
}

TEST_F(NginxTest, RedirectsAreFollowedOnlyWhereTheyKeepTheAddressRule)
{
    s_nginx->Put("redirected.bin", "redirected body");
    engine::HttpClient::SetExtraCaBundle(s_nginx->CaBundle());
    struct Case
    {
        std::string url;
        engine::HttpResult result;
    };
    const std::vector<Case> cases = {
        {s_nginx->HttpsUrl("to-https"), engine::HttpResult::Success},
        {s_nginx->HttpUrl("to-https"), engine::HttpResult::Success},
        {s_nginx->HttpUrl("to-http"), engine::HttpResult::Success},
        {s_nginx->HttpsUrl("to-http"), engine::HttpResult::Success}, // loopback stays loopback
        {s_nginx->HttpsUrl("to-public"), engine::HttpResult::ProtocolError},
        {s_nginx->HttpUrl("to-public"), engine::HttpResult::ProtocolError},
        {s_nginx->WrongHostUrl("to-https"), engine::HttpResult::ConnectionError}, // the first hop's certificate
    };
    for (const auto& c : cases)
    {
        engine::HttpRequest request;
        request.url = c.url;
        request.timeout = 10s;
        const engine::HttpResponse r = engine::HttpClient::Get(request);
        EXPECT_EQ(r.result, c.result) << c.url << ": " << r.error;
        if (c.result == engine::HttpResult::Success)
        {
            EXPECT_EQ(r.body, "redirected body") << c.url;
        }
    }
}

TEST_F(NginxTest, PlainHttpToAnotherHostIsRefusedBeforeAnyRequest)
{
    const PackInfo pack = OfferPack(s_nginx->HttpUrl(""), "http://192.0.2.1/" + Md5Of(m_packBytes));
    LoadSettings(s_nginx->HttpUrl(""));
    const std::string before = s_nginx->AccessLog();
    auto updater = MakeUpdater();
    updater->Start();
    EXPECT_EQ(m_events, std::vector<std::string>{"error:4"});
    EXPECT_EQ(updater->downloader(), nullptr);

    // The downloader refuses such an address by itself too.
    Downloader d(m_timeouts.download);
    d.Start(pack);
    EXPECT_EQ(d.state, DownloadState::ConnectionError);
    EXPECT_FALSE(fs::exists(Downloader::PackFilePath(pack)));
    // nginx saw the list request and nothing else; it logs a request once its answer is sent,
    // which may be after the client has it.
    EXPECT_TRUE(WaitFor(
        [&] { return s_nginx->AccessLog().find("GET /update_list2.json", before.size()) != std::string::npos; }));
    const std::string seen = s_nginx->AccessLog().substr(before.size());
    EXPECT_EQ(seen.find(Md5Of(m_packBytes)), std::string::npos) << seen;
}
} // namespace
} // namespace hk::test
