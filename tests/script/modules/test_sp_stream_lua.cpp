// The codec stream as a Lua class: what scripts read of it, and sproto.core decoding and
// unpacking from its position to its tail.

#include "SprotoLuaTest.h"
#include "net/sproto/SpStream.h"
#include "script/modules/LuaSpStream.h"

namespace hk::test
{
namespace
{
// Prepares a header record followed by a message record, plus the packed form of both together.
// They are Lua globals because later chunks, and Share, look them up by name.
class SpStreamLua : public SprotoLuaTest
{
protected:
    SpStreamLua()
    {
        Run(R"(
            sp = core.newproto(core.parse('.package { type 0 : integer  session 1 : integer } .Msg { what 0 : string }'))
            package, msg = core.querytype(sp, 'package'), core.querytype(sp, 'Msg')
            header = core.encode(package, {type = 1, session = 5})
            body = core.encode(msg, {what = 'hi'})
            packed = core.pack(header .. body)
        )");
    }

    // A stream over `global`'s bytes, skipping `skip` bytes, as the global "stream".
    std::shared_ptr<SpStream> Share(const char* global, int skip)
    {
        // ToBytes copies the string into C++ before the pop, so the bytes no longer depend on Lua
        // keeping it.
        lua_getglobal(L(), global);
        const std::string bytes = ToBytes(-1);
        lua_pop(L(), 1);
        auto stream =
            std::make_shared<SpStream>(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        stream->SetPosition(skip);
        PushSpStream(L(), stream);
        lua_setglobal(L(), "stream");
        // The caller gets the same object that the script sees, so a position set on one side can
        // be checked on the other.
        return stream;
    }
};

// Lua counts characters from 1, so with position 2 the remaining bytes are header:sub(3). A
// refused assignment must leave the position alone, hence the second check for 0 at the end.
TEST_F(SpStreamLua, ScriptsReadPositionLengthAndTheRemainingBytes)
{
    std::shared_ptr<SpStream> stream = Share("header", 2);
    Run(R"(
        assert(stream.Position == 2 and stream.Length == #header)
        assert(stream:Remaining() == header:sub(3))
        stream.Position = 0
        assert(stream:Remaining() == header and getmetatable(stream) == 'SpStream')
        assert(tostring(stream):find('SpStream'))
    )");
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_NE(ErrorOf("stream.Position = #header + 1").find("outside the data"), std::string::npos);
    EXPECT_NE(ErrorOf("stream.Length = 1").find("no assignable field 'Length'"), std::string::npos);
    EXPECT_EQ(stream->Position(), 0);
}

// With a stream, the size argument is accepted but does not limit the reading: unpack gets 1 and
// decode gets 3, yet both read what they need.
TEST_F(SpStreamLua, DecodeAndUnpackReadFromThePositionWhateverSizeIsGiven)
{
    Share("packed", 0);
    // Unpacking yields whole groups of eight bytes and may pad with zeros, so only the known
    // length is compared. plain is left global for the Share call that follows.
    Run(R"(
        local unpacked = core.unpack(stream, 1)
        assert(unpacked:sub(1, #header + #body) == header .. body)
        plain = unpacked
    )");
    std::shared_ptr<SpStream> stream = Share("plain", 0);
    // The header takes 6 bytes: 2 for the field count and 2 for each of its two fields. The script
    // moves the position there itself; both message decodes then start at 6, since decoding does
    // not advance it. The second one passes its target table where the size would stand.
    Run(R"(
        local h, used = core.decode(package, stream, 3)
        assert(h.type == 1 and h.session == 5 and used == #header)
        -- the network bridge hands scripts the stream just past the header
        stream.Position = used
        local m = core.decode(msg, stream, 1, {})
        assert(m.what == 'hi')
        local target = {}
        assert(core.decode(msg, stream, target) == target and target.what == 'hi')
    )");
    EXPECT_EQ(stream->Position(), 6) << "decoding leaves the position to the script";
}

// A bare pointer carries no length, so here the size is required and must be a whole number that
// is not negative. The bytes string has to stay alive and unchanged while the scripts use ptr.
TEST_F(SpStreamLua, APointerAndASizeReadTheHostsBuffer)
{
    lua_getglobal(L(), "packed");
    std::string bytes = ToBytes(-1);
    lua_pop(L(), 1);
    lua_pushlightuserdata(L(), bytes.data());
    lua_setglobal(L(), "ptr");
    lua_pushinteger(L(), static_cast<lua_Integer>(bytes.size()));
    lua_setglobal(L(), "size");
    Run(R"(
        local unpacked = core.unpack(ptr, size)
        local h, used = core.decode(package, unpacked)
        assert(h.session == 5 and core.decode(msg, unpacked:sub(used + 1)).what == 'hi')
        assert(core.pack(ptr, size) == core.pack(packed))
    )");
    EXPECT_NE(ErrorOf("core.unpack(ptr, -1)").find("out of range"), std::string::npos);
    EXPECT_NE(ErrorOf("core.unpack(ptr, 1.5)").find("out of range"), std::string::npos);
    EXPECT_NE(ErrorOf("core.unpack(ptr)").find("bad argument #2 to 'unpack'"), std::string::npos);
}

TEST_F(SpStreamLua, LuaHoldsAShareUntilCollected)
{
    // The shared pointer returned by Share dies at the end of this statement, so only Lua's share
    // keeps the stream. Once the global is cleared, a full collection has to release it.
    std::weak_ptr<SpStream> watch = Share("header", 0);
    EXPECT_FALSE(watch.expired());
    Run("stream = nil");
    lua.FullGC();
    EXPECT_TRUE(watch.expired());
    // A null stream arrives in scripts as nil, not as an object without data.
    PushSpStream(L(), nullptr);
    EXPECT_TRUE(lua_isnil(L(), -1));
    lua_pop(L(), 1);
}
} // namespace
} // namespace hk::test
