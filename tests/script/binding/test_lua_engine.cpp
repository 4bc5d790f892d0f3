// The Lua engine the build links, and the linked C modules working inside it.

#include "LuaTestSupport.h"
#include "script/binding/LuaCModules.h"

namespace hk::test
{
namespace
{
// Checks which Lua engine is linked and that the C modules work inside it. The constructor opens
// the modules once the base fixture has its state, so the tests can require them by name. Most
// checks are small Lua chunks; the last test opens a failing module from C++.
class LuaEngineTest : public LuaTest
{
protected:
    LuaEngineTest() { lua::OpenLinkedCModules(lua); }
};

TEST_F(LuaEngineTest, RunsTheEngineTheBuildChose)
{
    // LuaJIT reports "Lua 5.1" here as well, so the jit global is what tells the engines apart.
    EXPECT_EQ(Eval<std::string>("return _VERSION"), "Lua 5.1");
#if HK_LUAJIT
    EXPECT_TRUE(Eval<bool>("return jit ~= nil and type(jit.version) == 'string'"));
#else
    EXPECT_TRUE(Eval<bool>("return jit == nil"));
#endif
}

TEST_F(LuaEngineTest, LpegMatchesPatterns)
{
    // Each lpeg.C capture comes back as a result of its own, so match returns two texts.
    EXPECT_EQ(Eval<std::string>(R"(
        local lpeg = require "lpeg"
        local digits = lpeg.C(lpeg.R("09") ^ 1)
        local pair = digits * "=" * digits
        local a, b = lpeg.match(pair, "12=345")
        return a .. "," .. b)"),
              "12,345");
    EXPECT_TRUE(Eval<bool>("return require('lpeg').match(require('lpeg').P('x'), 'y') == nil"));
}

TEST_F(LuaEngineTest, CjsonEncodesAndDecodes)
{
    EXPECT_EQ(Eval<std::string>(R"(
        local cjson = require "cjson"
        local t = cjson.decode('{"a":[1,2,3],"b":"x"}')
        return cjson.encode({ t.a[3], t.b }))"),
              "[3,\"x\"]");
    EXPECT_NE(ErrorOf("require('cjson').decode('{bad')").find("Expected"), std::string::npos);
}

TEST_F(LuaEngineTest, CjsonSafeReturnsNilOnBadInput)
{
    EXPECT_TRUE(Eval<bool>(R"(
        local safe = require "cjson.safe"
        local value, err = safe.decode('{bad')
        return value == nil and type(err) == "string" and safe.decode('[7]')[1] == 7)"));
    // The two modules must be separate tables, because one raises on bad text and the other
    // returns nil and a message.
    EXPECT_FALSE(Eval<bool>("return rawequal(require 'cjson', require 'cjson.safe')"));
}

TEST_F(LuaEngineTest, Bit32WorksOnUnsigned32BitValues)
{
    EXPECT_EQ(Eval<double>("local b = require 'bit32' return b.band(0xF0F0, 0x0FF0)"), 0x00F0);
    // Read as a double, since 4294967294 does not fit an int.
    EXPECT_EQ(Eval<double>("local b = require 'bit32' return b.bxor(0xFFFFFFFF, 1)"), 4294967294.0);
    EXPECT_EQ(Eval<double>("local b = require 'bit32' return b.lshift(1, 31)"), 2147483648.0);
    // -1 wraps to 0xFFFFFFFF, and a shift by 28 leaves its top four bits, 15.
    EXPECT_EQ(Eval<double>("local b = require 'bit32' return b.rshift(-1, 28)"), 15);
}

TEST_F(LuaEngineTest, SocketCoreIsFoundOnlyUnderItsOwnName)
{
    EXPECT_TRUE(Eval<bool>("return package.loaded['socket.core'] ~= nil and package.loaded.socket == nil"));
    EXPECT_TRUE(Eval<bool>("return type(require('socket.core').gettime()) == 'number'"));
}

TEST_F(LuaEngineTest, SocketCoreBindsOnLoopback)
{
    // Port 0 lets the system pick a free port, which getsockname then tells. The listen queue
    // completes the connection, so no accept is needed in this single thread.
    EXPECT_TRUE(Eval<bool>(R"(
        local socket = require "socket.core"
        local server = assert(socket.tcp())
        assert(server:bind("127.0.0.1", 0))
        assert(server:listen(1))
        local ip, port = server:getsockname()
        local client = assert(socket.tcp())
        client:settimeout(1)
        local connected = client:connect(ip, port)
        client:close()
        server:close()
        return ip == "127.0.0.1" and tonumber(port) > 0 and connected == 1)"));
}

TEST_F(LuaEngineTest, OpenCModuleReportsAFailingOpener)
{
    auto failing = [](lua_State* L) -> int { return luaL_error(L, "no such device"); };
    try
    {
        lua.OpenCModule("broken", failing);
        FAIL() << "no exception";
    }
    catch (const lua::LuaException& e)
    {
        EXPECT_NE(std::string(e.what()).find("cannot open the C module broken"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("no such device"), std::string::npos);
    }
    // The failed opener must leave the Lua stack balanced.
    EXPECT_EQ(lua_gettop(L()), 0);
}
} // namespace
} // namespace hk::test
