// Running scripts: chunks, files and modules through the reader hook, errors with script
// names and lines, and the logging functions scripts print through.

#include "LuaTestSupport.h"

#include <stdexcept>

namespace hk::test
{
namespace
{
using engine::LogType;

using LuaScriptsTest = LuaTest;

TEST_F(LuaScriptsTest, DoStringReturnsTheChunksResults)
{
    std::vector<lua::LuaValue> results = lua.DoString("return 1, 'two', nil");
    // The trailing nil counts as a result, so a chunk that returns nil differs from one that
    // returns nothing.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].Number(), 1.0);
    EXPECT_EQ(results[1].String(), "two");
    EXPECT_TRUE(results[2].IsNil());
    EXPECT_TRUE(lua.DoString("local x = 1").empty());
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaScriptsTest, SyntaxErrorsNameTheChunk)
{
    const std::string error = ErrorOf("local = 1");
    // Finding the text at position 0 means that the message starts with it: the chunk name and
    // line come first.
    EXPECT_EQ(error.rfind("test:1:", 0), 0u) << error;
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaScriptsTest, DoFileReadsThroughTheReader)
{
    // The "..." returns whatever arguments the file was given. DoFile passes none, so only 'main'
    // comes back.
    scripts["Main"] = "Main = { loaded = true }\nreturn 'main', ...";
    std::vector<lua::LuaValue> results = lua.DoFile("Main");
    EXPECT_EQ(reads, std::vector<std::string>{"Main"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].String(), "main");
    EXPECT_TRUE(Eval<bool>("return Main.loaded"));
}

TEST_F(LuaScriptsTest, ErrorsInAFileCarryItsNameAndLine)
{
    scripts["ui/panel.lua"] = "local function open()\n  error('no canvas')\nend\nopen()\n";
    try
    {
        lua.DoFile("ui/panel.lua");
        FAIL() << "no exception";
    }
    catch (const lua::LuaException& e)
    {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("ui/panel.lua:2: no canvas", 0), 0u) << what;
        EXPECT_NE(what.find("ui/panel.lua:4: in main chunk"), std::string::npos) << what;
    }
    scripts["Broken"] = "x = = 1";
    try
    {
        lua.DoFile("Broken");
        FAIL() << "no exception";
    }
    catch (const lua::LuaException& e)
    {
        // The script was asked for as "Broken" but is reported as "Broken.lua", while
        // "ui/panel.lua" above, which already has the ending, keeps its name as it is.
        EXPECT_EQ(std::string(e.what()).rfind("Broken.lua:1:", 0), 0u) << e.what();
    }
}

TEST_F(LuaScriptsTest, AMissingFileNamesThePlacesTried)
{
    try
    {
        lua.DoFile("Absent");
        FAIL() << "no exception";
    }
    catch (const lua::LuaException& e)
    {
        // The whole text is compared, so this message has no traceback. The first line names the
        // script and the indented line gives the place where it was looked for.
        EXPECT_STREQ(e.what(), "cannot open Absent: No such file or directory\n\tno file 'Lua/Absent.lua'");
    }
}

TEST_F(LuaScriptsTest, RequireMapsDotsToSlashesThroughTheReader)
{
    // The module records a count when it runs: loads is nil at first, which gives 1. The second
    // require comes after loads = 5 and would give 6 if the module ran again; the stored result
    // still says 1.
    scripts["ui/login"] = "return { name = 'login', loads = (loads or 0) + 1 }";
    EXPECT_EQ(Eval<std::string>("return require('ui.login').name"), "login");
    EXPECT_EQ(Eval<int>("loads = 5 return require('ui.login').loads"), 1) << "require runs a module once";
    EXPECT_EQ(reads, std::vector<std::string>{"ui/login"});
}

TEST_F(LuaScriptsTest, RequireReportsAMissingModule)
{
    const std::string error = ErrorOf("require 'ui.missing'");
    EXPECT_NE(error.find("module 'ui.missing' not found"), std::string::npos) << error;
    // The reader is asked for the name with slashes, while the message's first part keeps the
    // dotted name the script wrote.
    EXPECT_NE(error.find("no script 'ui/missing'\n\tno file 'Lua/ui/missing.lua'"), std::string::npos) << error;
}

TEST_F(LuaScriptsTest, RequireNeverLoadsNativeLibrariesFromTheDisk)
{
    // Plain Lua 5.1 has four loaders, two of which look for native libraries. With two loaders, an
    // empty cpath and no loadlib, a script has no such way left, while the io and os functions
    // stay available.
    EXPECT_TRUE(Eval<bool>("return package.cpath == '' and package.loadlib == nil and #package.loaders == 2 "
                           "and io.open ~= nil and os.time ~= nil"));
    const std::string error = ErrorOf("require 'socket.unix'");
    EXPECT_EQ(error.find(".so"), std::string::npos) << error;
    // Modules registered in package.preload still load, so the host can offer its own without the
    // reader.
    Run("package.preload['tool'] = function() return 'preloaded' end");
    EXPECT_EQ(Eval<std::string>("return require('tool')"), "preloaded");
}

TEST_F(LuaScriptsTest, RequireReportsABrokenModule)
{
    // The script is found but does not compile. The message must say that loading failed, not that
    // the module is missing.
    scripts["net/proto"] = "return {";
    const std::string error = ErrorOf("require 'net.proto'");
    EXPECT_NE(error.find("error loading module 'net.proto' from script 'net/proto.lua'"), std::string::npos) << error;
}

TEST_F(LuaScriptsTest, AReaderFailureIsALuaErrorWithItsMessage)
{
    // The same C++ exception takes two routes. Inside require it becomes a Lua error with the
    // script position in front, and the original is kept for LastNativeException. DoFile reads the
    // script from C++, so there the caller can catch it as a std::runtime_error.
    lua.SetScriptReader([](const std::string&) -> lua::ScriptFile { throw std::runtime_error("cannot decipher"); });
    EXPECT_NE(ErrorOf("require 'anything'").find("test:1: cannot decipher"), std::string::npos);
    ASSERT_TRUE(lua.LastNativeException());
    EXPECT_THROW(lua.DoFile("Main"), std::runtime_error);
}

TEST_F(LuaScriptsTest, PrintAndDebuggerWriteTheGameLog)
{
    Run("print('a', 1, nil, true) Debugger.LogWarning('careful', 2) Debugger.LogError('broken')");
    ASSERT_EQ(log.entries().size(), 3u);
    // The arguments are joined with tabs after conversion to text, nil and booleans included; the
    // Debugger functions do the same and differ only in the log type.
    EXPECT_EQ(log.entries()[0].condition, "a\t1\tnil\ttrue");
    EXPECT_EQ(log.entries()[0].type, LogType::Log);
    EXPECT_EQ(log.entries()[1].condition, "careful\t2");
    EXPECT_EQ(log.entries()[1].type, LogType::Warning);
    EXPECT_EQ(log.entries()[2].condition, "broken");
    EXPECT_EQ(log.entries()[2].type, LogType::Error);
}
} // namespace
} // namespace hk::test

namespace hk::test
{
namespace
{
// Empty: it only gives the static function below a class name to be registered under.
struct Callbacks
{
};

// Native code that calls back into Lua while a coroutine runs calls on the coroutine's stack:
// its traceback shows the coroutine's callers. Yielding out of such a callback is an error.
TEST_F(LuaScriptsTest, CallbacksFromACoroutineRunOnItsStack)
{
    lua::Class<Callbacks>(lua, "Callbacks").Static("Call", [](const lua::LuaFunction& f) { f.Call<void>(); });
    // boom fails inside a callback made from the coroutine, and resume returns the message with
    // its traceback. The name caller_in_coroutine can appear there only if the callback ran on the
    // coroutine's own stack and not on the main one.
    const std::string traceback = Eval<std::string>(R"(
        local function boom() error('boom') end
        local co = coroutine.create(function()
            local function caller_in_coroutine() Callbacks.Call(boom) end
            caller_in_coroutine()
        end)
        local ok, err = coroutine.resume(co)
        assert(not ok)
        return err)");
    EXPECT_NE(traceback.find("boom"), std::string::npos) << traceback;
    EXPECT_NE(traceback.find("caller_in_coroutine"), std::string::npos) << traceback;

    // The native call lies between the yield and the resume, and its C++ frame cannot be
    // suspended, so Lua reports an error to the resumer.
    EXPECT_NE(Eval<std::string>(R"(
        local co = coroutine.create(function() Callbacks.Call(function() coroutine.yield() end) end)
        return select(2, coroutine.resume(co)))")
                  .find("yield across"),
              std::string::npos);
    // Ordinary use of coroutines must be unaffected: values pass out of wrap (1 + 2 is 3), an
    // error raised at level 0 arrives unchanged with no position added, and resuming something
    // that is no coroutine is an error that pcall catches.
    EXPECT_EQ(Eval<int>(R"(
        local gen = coroutine.wrap(function() coroutine.yield(1) coroutine.yield(2) end)
        local ok, err = pcall(coroutine.wrap(function() error('inside wrap', 0) end))
        assert(not ok and err == 'inside wrap')
        assert(not pcall(coroutine.resume, 'not a coroutine'))
        return gen() + gen())"),
              3);
    // Once the coroutine is done, callbacks run on the main thread again.
    const std::string after = ErrorOf("Callbacks.Call(function() error('later') end)");
    EXPECT_EQ(after.find("caller_in_coroutine"), std::string::npos) << after;
}
} // namespace
} // namespace hk::test
