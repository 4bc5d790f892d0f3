// The demo's RPC wrapper (Lua/net/sprotohost.lua) on sproto.core: a client host attached to
// the client-to-server schema and a server host, exchanging the worked request and response
// byte for byte, pushes without a session, and the dispatch errors.

#include "SprotoLuaTest.h"
#include "net/sproto/SpStream.h"
#include "script/modules/LuaSpStream.h"

#include <fstream>
#include <sstream>

namespace hk::test
{
namespace
{
// The push direction. heartbeat declares neither a request nor a response, so its arguments decode
// to nil and it has no response defaults.
const char* S2C = "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\nheartbeat 1 {}\n\n";
// The call direction, with the same package header. Its sayhello also has tag 1, which doesn't
// clash because each direction has its own schema.
const char* C2S =
    "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\nsayhello 1 {\n\trequest {\n\t  what 0 "
    ": string\n\t}\n\tresponse {\n\t  error_code 0 : integer\n\t  msg 1 : string\n\t}\n}\n";

// Sets up both ends of a connection in one Lua state. Each host reads packages by its own schema
// and sends by the other's: the client is made from s2c and attached to c2s, the server the other
// way round.
class SprotoHost : public SprotoLuaTest
{
protected:
    SprotoHost()
    {
        std::ifstream in(HK_SPROTOHOST_LUA);
        std::stringstream text;
        text << in.rdbuf();
        // The source has to be registered before the script below calls require for it.
        scripts["net/sprotohost"] = text.str();
        lua_pushstring(L(), S2C);
        lua_setglobal(L(), "S2C");
        lua_pushstring(L(), C2S);
        lua_setglobal(L(), "C2S");
        // These names are globals on purpose, since each later Run is a separate chunk and could
        // not see locals.
        Run(R"(
            sprotohost = require 'net.sprotohost'
            hex = function(s) return (s:gsub('.', function(c) return string.format('%02X', c:byte()) end)) end
            s2c, c2s = sprotohost.parse(S2C), sprotohost.parse(C2S)
            client = s2c:host('package')
            send = client:attach(c2s)
            server = c2s:host('package')
            push = server:attach(s2c)
        )");
    }
};

// The number given to send ties the two directions together: the server's responder puts it in the
// response, and the client looks up its waiting call by it and then forgets it.
TEST_F(SprotoHost, RequestAndResponseGoBothWaysByteForByte)
{
    Run(R"(
        local request = send('sayhello', {what = 'hi'}, 1)
        assert(hex(request) == '550204040' .. '1C4026869', hex(request))
        local kind, name, args, responder = server:dispatch(request)
        assert(kind == 'REQUEST' and name == 'sayhello' and args.what == 'hi' and responder)
        local response = responder({error_code = 0, msg = 'ok'})
        assert(hex(response) == '5502010402110202036F6B', hex(response))
        local kind2, session, answer = client:dispatch(response)
        assert(kind2 == 'RESPONSE' and session == 1 and answer.error_code == 0 and answer.msg == 'ok')
        -- the session was answered: a second answer is unknown
        local ok, err = pcall(client.dispatch, client, response)
        assert(not ok and err:find('unknown session 1'), err)
    )");
}

TEST_F(SprotoHost, PushesHaveNoSessionAndNoResponder)
{
    // An empty client.sessions shows that a send without a session records nothing to wait for.
    Run(R"(
        local kind, name, args, responder = client:dispatch(push('heartbeat'))
        assert(kind == 'REQUEST' and name == 'heartbeat' and args == nil and responder == nil)
        -- a request without a session leaves nothing to answer
        local _, _, _, none = server:dispatch(send('sayhello', {what = 'x'}))
        assert(none == nil and next(client.sessions) == nil)
        assert(c2s:queryproto(1).name == 'sayhello' and c2s:exist_proto('sayhello') and not c2s:exist_proto('nope'))
        assert(c2s:default('sayhello', 'REQUEST').what == '' and s2c:default('heartbeat', 'RESPONSE') == nil)
    )");
    // An empty header has no type, so it can't be a request, and no session by which a response
    // could be matched.
    EXPECT_NE(ErrorOf("client:dispatch(sprotohost.pack(s2c:encode('package', {})))").find("without a session"),
              std::string::npos);
    EXPECT_NE(ErrorOf("send('nosuch', {})").find("no protocol nosuch"), std::string::npos);
    // The header type is looked up when the host is made, so a wrong name fails here and not at
    // the first dispatch.
    EXPECT_NE(ErrorOf("s2c:host('nosuch')").find("no header type nosuch"), std::string::npos);
}

TEST_F(SprotoHost, DispatchTakesTheStreamTheNetworkBridgeHandsOver)
{
    // A global, so that the C++ code below can fetch the bytes.
    Run("packed = send('sayhello', {what = 'hi'}, 7)");
    lua_getglobal(L(), "packed");
    // Copied into a C++ string before the pop, as Lua may free its own string once nothing refers
    // to it.
    const std::string packed = ToBytes(-1);
    lua_pop(L(), 1);
    PushSpStream(L(), std::make_shared<SpStream>(
                          std::span(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size())));
    lua_setglobal(L(), "stream");
    // The msg left out of the answer stays nil after decoding; it isn't filled in with the empty
    // string that default gives.
    Run(R"(
        local kind, name, args, responder = server:dispatch(stream)
        assert(kind == 'REQUEST' and name == 'sayhello' and args.what == 'hi')
        local _, session, answer = client:dispatch(responder({error_code = 3}))
        assert(session == 7 and answer.error_code == 3 and answer.msg == nil)
    )");
}
} // namespace
} // namespace hk::test
