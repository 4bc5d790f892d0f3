// The network client's two built-in schemas and the request and response packages it
// exchanges with the game server, built from the codec's pieces.

#include "SprotoTestUtil.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpStreamCache.h"
#include "net/sproto/SpTypeManager.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using test::FromHex;
using test::StreamHex;

// Both schemas declare the same package header, and each has a protocol with tag 1. Tags are
// looked up per manager, so heartbeat and sayhello do not collide.
const char* S2C = "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\nheartbeat 1 {}\n\n";
const char* C2S =
    "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\nsayhello 1 {\n\trequest {\n\t  what 0 : "
    "string\n\t}\n\tresponse {\n\t  error_code 0 : integer\n\t  msg 1 : string\n\t}\n}\n";

class BuiltInSchemas : public testing::Test
{
protected:
    void SetUp() override
    {
        mS2c = SpTypeManager::Import(S2C);
        mC2s = SpTypeManager::Import(C2S);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use both
        // managers without a null check.
        ASSERT_TRUE(mS2c && mC2s);
    }

    std::unique_ptr<SpTypeManager> mS2c;
    std::unique_ptr<SpTypeManager> mC2s;
};
} // namespace

TEST_F(BuiltInSchemas, DeclareTheHeaderAndTheirProtocols)
{
    for (SpTypeManager* manager : {mS2c.get(), mC2s.get()})
    {
        const SpType* package = manager->GetType("package");
        ASSERT_NE(package, nullptr);
        EXPECT_EQ(package->GetFieldByTag(0)->Name, "type");
        EXPECT_EQ(package->GetFieldByTag(1)->Name, "session");
        EXPECT_EQ(package->GetFieldByTag(1)->Type->Kind(), SpTypeKind::Integer);
    }
    const SpProtocol* heartbeat = mS2c->GetProtocolByTag(1);
    ASSERT_NE(heartbeat, nullptr);
    EXPECT_EQ(heartbeat->Name, "heartbeat");
    // An empty protocol body leaves both pointers null, so code that handles a heartbeat must not
    // expect a type to decode with.
    EXPECT_EQ(heartbeat->Request, nullptr);
    EXPECT_EQ(heartbeat->Response, nullptr);

    const SpProtocol* sayhello = mC2s->GetProtocolByName("sayhello");
    ASSERT_NE(sayhello, nullptr);
    EXPECT_EQ(sayhello->Tag, 1);
    ASSERT_NE(sayhello->Request, nullptr);
    EXPECT_EQ(sayhello->Request->GetFieldByTag(0)->Name, "what");
    ASSERT_NE(sayhello->Response, nullptr);
    // The inline response block becomes a type of its own, with its field names listed in tag
    // order.
    EXPECT_EQ(*sayhello->Response->FiledsNames(), (SpKeys{"error_code", "msg"}));
}

TEST_F(BuiltInSchemas, TheSayhelloRequestEncodesAsOnTheWire)
{
    const SpProtocol* sayhello = mC2s->GetProtocolByName("sayhello");
    SpStream package;
    ASSERT_TRUE(mC2s->Codec().Encode(mC2s->GetType("package"),
                                     SpObject(ArgType::Table, {"type", sayhello->Tag, "session", 1}), package));
    // The request is appended straight after the header in the same stream, with no separator. The
    // reader finds the border because decoding the header stops at its end.
    ASSERT_TRUE(mC2s->Codec().Encode(sayhello->Request, SpObject(ArgType::Table, {"what", "hi"}), package));
    // The header is a count of 2 followed by type 1 and session 1, each sent as (1 + 1) * 2 = 4.
    // The request has one field whose slot is 0, meaning its data follows: a 4-byte length of 2,
    // then "hi".
    EXPECT_EQ(StreamHex(package), test::Compact("020004000400 01000000020000006869"));

    package.SetPosition(package.Offset());
    SpStream body;
    const int size = SpPacker::Pack(package, body);
    // The 16 bytes form two groups. The first has bytes 0, 2, 4 and 6 set, giving 0x55, and the
    // second has bytes 2, 6 and 7 set, giving 0xc4. With 4 and 3 data bytes the body is 9 long.
    EXPECT_EQ(StreamHex(body), test::Compact("55020404 01c4026869"));
    // The frame carries a 2-byte big-endian length before the body.
    EXPECT_EQ(size, 0x0009);
}

TEST_F(BuiltInSchemas, TheServersResponseDecodesFromItsPackedBody)
{
    const std::string packed = "5502010402110202036f6b";
    EXPECT_EQ(packed.size() / 2, 0x0Bu);
    SpStream frame(FromHex(packed));
    std::unique_ptr<SpStream> unpacked = SpPacker::Unpack(frame);
    ASSERT_TRUE(unpacked);
    // The last six zeros only fill the third group up to 8 bytes. They lie beyond the response and
    // are not part of it.
    EXPECT_EQ(StreamHex(*unpacked), test::Compact("020001000400 020002000000020000006f6b 000000000000"));

    // The header decodes with either manager, as both declare package alike, but the response type
    // exists only in mC2s. The position left behind by this call is where the response starts, so
    // the two decodes must keep this order.
    std::optional<SpObject> header = mS2c->Codec().Decode(mS2c->GetType("package"), *unpacked);
    ASSERT_TRUE(header);
    // The server sent no type: the slot value 1 is odd and skips tag 0, so the next slot belongs
    // to session.
    EXPECT_EQ((*header)["type"], nullptr);
    EXPECT_EQ(SpObject::AsInt(&*header, "session", 0, false), 1);

    std::optional<SpObject> response = mC2s->Codec().Decode(mC2s->GetProtocolByName("sayhello")->Response, *unpacked);
    ASSERT_TRUE(response);
    // The default of -1 shows that the 0 was really read from the data.
    EXPECT_EQ(SpObject::AsInt(&*response, "error_code", -1, false), 0);
    EXPECT_EQ(SpObject::AsString(&*response, "msg", "", false), "ok");
    SpStreamCache::Collect(std::move(unpacked));

    // And the same package encodes back to those bytes.
    SpStream package;
    ASSERT_TRUE(mC2s->Codec().Encode(mC2s->GetType("package"), SpObject(ArgType::Table, {"session", 1}), package));
    ASSERT_TRUE(mC2s->Codec().Encode(mC2s->GetProtocolByName("sayhello")->Response,
                                     SpObject(ArgType::Table, {"error_code", 0, "msg", "ok"}), package));
    package.SetPosition(0);
    SpStream body;
    SpPacker::Pack(package, body);
    // Encoding gives only 18 bytes, and Pack supplies the zero padding to 24, so the result
    // matches the received body exactly.
    EXPECT_EQ(StreamHex(body), packed);
}
} // namespace hk
