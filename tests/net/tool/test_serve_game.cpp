// `hearthkit serve-game` as a user runs it, with the real client connecting to it.

#include "NetTestSupport.h"
#include "net/ProtocolProcessor.h"
#include "net/crypt/ProtoEncrypt.h"
#include "net/crypt/RsaKeyPair.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpTypeManager.h"
#include "support/ChildProcess.h"

namespace hk
{
namespace
{
// The same text is written to proto.c2s.sproto for the server and imported by SendEcho for the
// client, so both sides agree on tag 2 for echo and on the package header's fields.
const char* DEMO_SCHEMA = ".package {\n type 0 : integer\n session 1 : integer\n}\n"
                          "echo 2 {\n request {\n text 0 : string\n }\n response {\n text 0 : string\n }\n}\n";

// Holds what the client has received so far. Its callbacks capture the fixture and write to the
// members below, and the tests run frames until those members reach the expected values.
class ServeGameTest : public test::NetTest
{
protected:
    // The server's port from its ready line, 0 when it is not "listening on 127.0.0.1:PORT".
    static int PortOf(const std::string& line)
    {
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.rfind(prefix, 0) != 0)
            return 0;
        return std::stoi(line.substr(prefix.size()));
    }

    // Connects to the server, counting its heartbeat pushes in `pushes`, and sends "sayhello"
    // with "demo"; the answer's message lands in `greeting`.
    void ConnectAndGreet(int port)
    {
        // Registered before connecting, so that a heartbeat pushed right after the connection
        // opens is counted.
        ProtocolProcessor::AddCallback(
            SpRpcOp::Request, "heartbeat",
            NetCallback(this, {1, 0}, [this](const std::string&, const SpObject*) { ++pushes; }));
        net->Connect("127.0.0.1", port, false);
        // A failed ASSERT leaves only this helper, so each caller checks HasFatalFailure before
        // going on.
        ASSERT_TRUE(FramesUntil([&] { return listener.Saw(NetState::ConnectSuccess); }));
        const SpObject hello(ArgType::Table, {"what", "demo"});
        // This must stay the first request of the connection, since the tests look for session 1
        // in the server's log and in the scripted greeting. The helper does not wait for the
        // answer.
        net->Send("sayhello", &hello,
                  NetCallback(this, {2, 0},
                              [this](const std::string&, const SpObject* arg)
                              { greeting = SpObject::AsString(arg, "msg", "", false); }));
    }

    // Sends the demo schema's "echo" request as the scripts encode it; its session.
    std::int32_t SendEcho(const std::string& text)
    {
        std::unique_ptr<SpTypeManager> schema = SpTypeManager::Import(DEMO_SCHEMA);
        // Taken from the client's own counter, so the number differs from the one sayhello used
        // and the caller can find it in the log.
        const std::int32_t session = net->GetNextSession();
        SpStream package;
        // The header goes first and names the protocol by tag. The body is appended to the same
        // stream, so one Pack call covers both.
        schema->Codec().Encode(schema->GetType("package"), SpObject(ArgType::Table, {"type", 2, "session", session}),
                               package);
        schema->Codec().Encode(schema->GetProtocolByTag(2)->Request, SpObject(ArgType::Table, {"text", text}), package);
        package.SetPosition(0);
        SpStream packed;
        const int size = SpPacker::Pack(package, packed);
        // Sends only the number of bytes Pack reported, not the whole buffer. The last argument is
        // echo's tag and must match the header's type and the schema.
        net->Send("echo", std::span<const std::uint8_t>(packed.Buffer().data(), static_cast<std::size_t>(size)), size,
                  session, 2);
        return session;
    }

    test::TempDir dir;
    // Only ever counts up. The tests compare it with >=, because a timer may deliver more pushes
    // than a test waits for.
    int pushes = 0;
    std::string greeting;
};
} // namespace

TEST_F(ServeGameTest, AnswersTheGreetingAndTheGamesRequestsAndPushesHeartbeats)
{
    test::WriteFile(dir.path() / "proto.c2s.sproto", DEMO_SCHEMA);
    // This text cannot parse as a schema, so the server starting normally shows that it was left
    // alone. The log check for its name below says the same.
    test::WriteFile(dir.path() / "proto.s2c.sproto", "this file is the pushes' schema and is not read {");
    test::ChildProcess serve(
        {HK_CLI_PATH, "serve-game", "--port", "0", "--schemas", dir.str(), "--push-interval", "0.2"});
    // With --port 0 the system picks a free port, so the ready line is the only place to learn it.
    // Reading it also waits until the server listens.
    const int port = PortOf(serve.FirstLine());
    ASSERT_GT(port, 0);

    ConnectAndGreet(port);
    ASSERT_FALSE(HasFatalFailure());

    // A raw request of the game's own protocol, as its scripts encode it.
    const std::int32_t session = SendEcho("ping");
    // The greeting and the pushes arrive independently, so both are awaited together without
    // assuming an order. Two pushes show that the heartbeat repeats.
    ASSERT_TRUE(FramesUntil([&] { return greeting == "hello, demo" && pushes >= 2; }));
    // The echo's answer comes back too; native code does not know its protocol (the scripts do).
    EXPECT_TRUE(FramesUntil([&] { return log.Contains("not contain session: " + std::to_string(session)); }));

    net->Close();
    const test::ProcessResult result = serve.Stop();
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("serve-game: requests of proto.c2s.sproto"), std::string::npos);
    EXPECT_EQ(result.err.find("proto.s2c.sproto"), std::string::npos);
    // DEMO_SCHEMA has no sayhello, so the server knows this request without the schema directory.
    EXPECT_NE(result.err.find("serve-game: recv sayhello (tag 1) session 1"), std::string::npos);
    EXPECT_NE(result.err.find("serve-game: recv echo (tag 2) session " + std::to_string(session)), std::string::npos);
    EXPECT_NE(result.err.find("ping"), std::string::npos);
}

TEST_F(ServeGameTest, AScriptAnswersRequestsByNameAndPushesInReplyAndOnATimer)
{
    test::WriteFile(dir.path() / "proto.c2s.sproto", DEMO_SCHEMA);
    const std::string script = (dir.path() / "replies.lua").string();
    // The greeting expected below is built here: request.what is "demo" and the session is 1,
    // giving "scripted demo #1". The echo handler has two ways out: "ping" raises an error, and
    // other text is deciphered and logged.
    test::WriteFile(script, R"(
        local replies = {}
        function replies.sayhello(request, session)
            push("heartbeat", {})
            return { error_code = 7, msg = "scripted " .. request.what .. " #" .. session }
        end
        function replies.echo(request)
            if request.text == "ping" then error("no echo today") end
            log("deciphered " .. decrypt(request.text))
            return { text = "ok" }
        end
        every(0.1, function() push("heartbeat", {}) end)
        return replies
    )");
    // The private half as keygen writes it; the client enciphers under the public half.
    const std::optional<RsaKeyPair> keys = GenerateRsaKeyPair(1024);
    ASSERT_TRUE(keys);
    test::WriteFile(dir.path() / "server.pem", keys->privateKeyPem);
    test::ChildProcess serve({HK_CLI_PATH, "serve-game", "--port", "0", "--schemas", dir.str(), "--push-interval", "0",
                              "--replies", script, "--private-key", (dir.path() / "server.pem").string()});
    const int port = PortOf(serve.FirstLine());
    ASSERT_GT(port, 0);

    ConnectAndGreet(port);
    ASSERT_FALSE(HasFatalFailure());
    // The sayhello handler pushes once and --push-interval is 0, so a count of 3 also needs the
    // script's own timer.
    ASSERT_TRUE(FramesUntil([&] { return greeting == "scripted demo #1" && pushes >= 3; })) << greeting;

    // A handler that fails still answers, and says why on the server's log.
    const std::int32_t session = SendEcho("ping");
    EXPECT_TRUE(FramesUntil([&] { return log.Contains("not contain session: " + std::to_string(session)); }));
    const std::string secret = "session-key";
    // The public half is used straight from memory and only the private half goes through a file.
    // A 1024-bit key makes the cipher 128 bytes long.
    const engine::Bytes cipher = ProtoEncrypt::RsaEncrypt(
        keys->publicKeyDer, {reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()});
    // The cipher is arbitrary bytes. Building the string from iterators keeps zero bytes that a C
    // string would end at.
    const std::int32_t second = SendEcho(std::string(cipher.begin(), cipher.end()));
    // Waiting for this answer ensures that the handler has run before the server is stopped and
    // its log is read.
    EXPECT_TRUE(FramesUntil([&] { return log.Contains("not contain session: " + std::to_string(second)); }));

    net->Close();
    const test::ProcessResult result = serve.Stop();
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("the reply to echo failed"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("no echo today"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("deciphered session-key"), std::string::npos) << result.err;
}

TEST_F(ServeGameTest, FailuresPrintOneLineAndExitNonZero)
{
    test::WriteFile(dir.path() / "bad.sproto", "not a schema {");
    const test::ProcessResult bad =
        test::RunProcess({HK_CLI_PATH, "serve-game", "--port", "0", "--schemas", dir.str()});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("hearthkit serve-game: serve-game: a request schema does not parse"), std::string::npos);
    // The ready line goes to standard output, so empty output means the server never announced a
    // port.
    EXPECT_TRUE(bad.out.empty());

    StartServer(); // holds a port
    const test::ProcessResult busy =
        test::RunProcess({HK_CLI_PATH, "serve-game", "--port", std::to_string(server->Port())});
    EXPECT_NE(busy.status, 0);
    EXPECT_NE(busy.err.find("cannot listen on 127.0.0.1:" + std::to_string(server->Port())), std::string::npos);

    // An unfinished table constructor is a Lua syntax error, so the script fails on loading,
    // before any request could reach it.
    test::WriteFile(dir.path() / "broken.lua", "return {");
    const test::ProcessResult script =
        test::RunProcess({HK_CLI_PATH, "serve-game", "--port", "0", "--replies", (dir.path() / "broken.lua").string()});
    EXPECT_EQ(script.status, 1);
    EXPECT_NE(script.err.find("broken.lua"), std::string::npos) << script.err;
    EXPECT_TRUE(script.out.empty());

    // The file named as the key exists but holds no key. The expected message is still about the
    // missing option, not the file's content.
    const test::ProcessResult keyAlone = test::RunProcess(
        {HK_CLI_PATH, "serve-game", "--port", "0", "--private-key", (dir.path() / "broken.lua").string()});
    EXPECT_EQ(keyAlone.status, 1);
    EXPECT_NE(keyAlone.err.find("--private-key needs --replies"), std::string::npos) << keyAlone.err;
}
} // namespace hk
