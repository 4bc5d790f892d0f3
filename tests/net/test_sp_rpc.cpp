// The RPC host with the built-in schemas, the packet bridge's answers, the native callback
// tables and the packet queue, without sockets.

#include "NetTestSupport.h"
#include "net/BuiltInSchemas.h"
#include "net/PackageQueue.h"
#include "net/PacketBridge.h"
#include "net/ProtocolProcessor.h"
#include "net/SpRpc.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpStreamCache.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace hk
{
namespace
{
using test::Bytes;

// Two lowercase digits for each byte, high half first, without separators.
std::string Hex(std::span<const std::uint8_t> bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes)
    {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Answers as told and remembers what it was asked.
class FakeBridge : public IPacketBridge
{
public:
    // The position is noted for requests and responses in one list, so a test can compare where
    // the reader stood on each call.
    bool OnRequestData(PackageStream& stream, std::int32_t type) override
    {
        requests.push_back(type);
        positions.push_back(stream->Position());
        return requestAnswer;
    }
    bool OnResponseData(PackageStream& stream, const SpProtocol* protocol, std::int32_t session) override
    {
        // The exception comes before anything is recorded, so a raising call leaves no trace in
        // the lists.
        if (raise)
            throw std::runtime_error("hook raised");
        responses.push_back({session, protocol ? protocol->Name : "(null)"});
        positions.push_back(stream->Position());
        // Taking a share keeps the unpacked stream alive after Dispatch has returned. Each
        // response replaces the previous share.
        kept = stream.Share();
        return responseAnswer;
    }
    void OnSendData(std::int32_t, const std::string&) override {}

    bool requestAnswer = true;
    bool responseAnswer = true;
    bool raise = false;
    std::shared_ptr<SpStream> kept;
    std::vector<std::int32_t> requests;
    std::vector<std::pair<std::int32_t, std::string>> responses;
    std::vector<int> positions;
};

// The host is built from the server's schema, by which incoming requests are decoded. The client's
// schema is attached for outgoing requests, and their responses are decoded by it.
class SpRpcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rpc = SpRpc::Create(s2c::sproto, "package");
        // A null host would crash the Attach below, so the setup stops here.
        ASSERT_TRUE(rpc);
        ASSERT_TRUE(rpc->Attach(c2s::sproto));
    }

    // Gives an empty optional when there is nothing for the caller to process, and lets exceptions
    // through. Without a bridge the packet is decoded natively.
    std::optional<SpRpcResult> Dispatch(const Bytes& body, IPacketBridge* bridge = nullptr)
    {
        SpStream stream{std::span<const std::uint8_t>(body)};
        return rpc->Dispatch(stream, bridge);
    }

    test::LogCapture log;
    std::unique_ptr<SpRpc> rpc;
};
} // namespace

TEST_F(SpRpcTest, EncodesTheSayhelloRequestAsOnTheWireAndRemembersItsSession)
{
    SpStream stream;
    const SpObject arg(ArgType::Table, {"what", "hi"});
    rpc->Request("sayhello", &arg, 1, stream);
    // Only the first Length() bytes were written, so the comparison leaves out the rest of the
    // buffer.
    EXPECT_EQ(Hex(std::span<const std::uint8_t>(stream.Buffer().data(), static_cast<std::size_t>(stream.Length()))),
              "550204040 1c4026869" == std::string() ? ""
                                                     : "55020404"
                                                       "01c4026869");
    ASSERT_NE(rpc->SessionProtocol(1), nullptr);
    EXPECT_EQ(rpc->SessionProtocol(1)->Name, "sayhello");

    // Without a session or an argument: the header alone, nothing remembered.
    SpStream bare;
    // Session 0 means that no answer is expected, so the count below stays at the one session
    // recorded before.
    rpc->Request("sayhello", nullptr, 0, bare);
    EXPECT_EQ(Hex(std::span<const std::uint8_t>(bare.Buffer().data(), static_cast<std::size_t>(bare.Length()))),
              "050104");
    EXPECT_EQ(rpc->SessionCount(), 1u);
}

TEST_F(SpRpcTest, AnUnknownProtocolRaisesAndWritesNothing)
{
    SpStream stream;
    // heartbeat belongs to the server's schema, and Request looks names up in the attached client
    // schema. The lookup fails before a byte is written or the session is recorded, so the
    // caller's stream and the session table stay as they were.
    EXPECT_THROW(rpc->Request("heartbeat", nullptr, 7, stream), std::runtime_error);
    EXPECT_EQ(stream.Length(), 0);
    EXPECT_EQ(rpc->SessionProtocol(7), nullptr);
}

TEST_F(SpRpcTest, DecodesTheServersResponseAndForgetsTheSession)
{
    SpStream stream;
    // The encoded bytes are not used; the call is there to record session 1, without which the
    // response could not be matched to sayhello.
    rpc->Request("sayhello", nullptr, 1, stream);
    std::optional<SpRpcResult> result = Dispatch(test::SayhelloResponse(1, 0, "ok"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Op, SpRpcOp::Response);
    EXPECT_EQ(result->Session, 1);
    ASSERT_NE(result->Protocol, nullptr);
    EXPECT_EQ(result->Protocol->Name, "sayhello");
    ASSERT_TRUE(result->Arg);
    EXPECT_EQ(SpObject::AsString(&*result->Arg, "msg", "", false), "ok");
    EXPECT_FALSE(result->bProcess);
    // The session is taken out as the response is decoded, so a second response with the same
    // number would count as unknown.
    EXPECT_EQ(rpc->SessionProtocol(1), nullptr);
}

TEST_F(SpRpcTest, IncomingRequestsDecodeByTagAndKeepTheirSession)
{
    std::optional<SpRpcResult> push = Dispatch(test::ServerRequest(1, 0));
    ASSERT_TRUE(push);
    EXPECT_EQ(push->Op, SpRpcOp::Request);
    EXPECT_EQ(push->Protocol->Name, "heartbeat");
    EXPECT_FALSE(push->Arg); // heartbeat has no request record
    EXPECT_EQ(rpc->SessionCount(), 0u);

    // A server request with a session other than 0 is recorded under that number, whereas the one
    // with session 0 above left the count at 0.
    ASSERT_TRUE(Dispatch(test::ServerRequest(1, 9)));
    ASSERT_NE(rpc->SessionProtocol(9), nullptr);

    // An unknown tag is logged and gives no result instead of raising, unlike an unknown name in
    // Request.
    EXPECT_FALSE(Dispatch(test::ServerRequest(42, 0)));
    EXPECT_TRUE(log.Contains("not find sproto message id, 42"));
}

TEST_F(SpRpcTest, TheBridgeSeesThePackageAfterItsHeaderAndItsAnswerRoutes)
{
    FakeBridge bridge;
    bridge.requestAnswer = false;
    // A request that the bridge consumes gives no result at all. A consumed response still gives
    // one, marked with bProcess and without a decoded record, so the caller learns which session
    // was answered.
    EXPECT_FALSE(Dispatch(test::ServerRequest(1, 0), &bridge));
    EXPECT_EQ(bridge.requests, (std::vector<std::int32_t>{1}));

    SpStream stream;
    rpc->Request("sayhello", nullptr, 3, stream);
    bridge.responseAnswer = false;
    std::optional<SpRpcResult> consumed = Dispatch(test::SayhelloResponse(3, 0, "ok"), &bridge);
    ASSERT_TRUE(consumed);
    EXPECT_TRUE(consumed->bProcess);
    EXPECT_FALSE(consumed->Arg);
    EXPECT_EQ(consumed->Protocol->Name, "sayhello");
    EXPECT_EQ(rpc->SessionProtocol(3), nullptr);
    // Both saw the stream just past the header: 4 bytes for {type}, 6 for {session}.
    EXPECT_EQ(bridge.positions, (std::vector<int>{4, 6}));

    // A session nobody sent reaches the bridge with a null protocol.
    bridge.responseAnswer = true;
    // The bridge declines the packet by answering true, but without a protocol it cannot be
    // decoded natively either, so it is logged and gives no result. When the bridge consumes it,
    // as below, the missing protocol does not matter.
    EXPECT_FALSE(Dispatch(test::SayhelloResponse(77, 0, "x"), &bridge));
    EXPECT_EQ(bridge.responses.back(), (std::pair<std::int32_t, std::string>{77, "(null)"}));
    EXPECT_TRUE(log.Contains("not contain session: 77"));
    bridge.responseAnswer = false;
    std::optional<SpRpcResult> unknown = Dispatch(test::SayhelloResponse(78, 0, "x"), &bridge);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->bProcess);
    EXPECT_EQ(unknown->Protocol, nullptr);
}

TEST_F(SpRpcTest, AStreamTheBridgeKeepsIsNeverReusedByLaterPackets)
{
    FakeBridge bridge;
    rpc->AddSession(5, nullptr, 1);
    ASSERT_TRUE(Dispatch(test::SayhelloResponse(5, 0, "kept"), &bridge));
    ASSERT_TRUE(bridge.kept);
    // The bridge overwrites its own share with every later response, so this copy is what holds
    // the first stream from here on.
    const std::shared_ptr<SpStream> kept = bridge.kept;
    // A copy of the bytes, to notice if a later packet is unpacked into the same buffer.
    const Bytes before(kept->Buffer().begin(), kept->Buffer().begin() + kept->Length());
    // Three times the cache limit gives a stream that wrongly went back to the pool ample chance
    // to be handed out again. Sessions from 100 on were not recorded, but the packets are still
    // unpacked and shown to the bridge before they are given up.
    for (int i = 0; i < 3 * SpStreamCache::kSpStreamCacheMax; ++i)
        Dispatch(test::SayhelloResponse(100 + i, 7, "other"), &bridge);
    EXPECT_EQ(Bytes(kept->Buffer().begin(), kept->Buffer().begin() + kept->Length()), before);
}

// Packets in a row unpack into one kept stream: one larger than a pooled stream, or one that
// does not unpack, must leave the packets around it intact.
TEST_F(SpRpcTest, PacketsInARowDecodeWhateverTheirSizeAndFailuresBetweenThem)
{
    // Three times the default size forces the unpacked data beyond what a stream of ordinary size
    // holds.
    const std::string big(3 * SpStream::DEFAULT_SIZE, 'x');
    const struct
    {
        Bytes body;
        std::string msg; // empty: the body must not dispatch
    } packets[] = {
        {test::SayhelloResponse(1, 0, "first"), "first"},   {test::SayhelloResponse(2, 0, big), big},
        {test::SayhelloResponse(3, 0, "third"), "third"},   {Bytes{0xFF}, ""},
        {test::SayhelloResponse(4, 0, "fourth"), "fourth"},
    };
    // Each session is added by tag 1, which the attached schema resolves to sayhello; the protocol
    // pointer can then stay null.
    for (int session = 1; session <= 4; ++session)
        rpc->AddSession(session, nullptr, 1);
    for (const auto& packet : packets)
    {
        // The second message is thousands of repeated characters or more in principle, so the
        // trace shows only its beginning.
        SCOPED_TRACE(packet.msg.substr(0, 8));
        if (packet.msg.empty())
        {
            // The unreadable body has no session to take out. It stands between the third and the
            // fourth packet, so the fourth shows that the failed one left nothing behind in the
            // reused stream.
            EXPECT_THROW(Dispatch(packet.body), std::exception);
            continue;
        }
        std::optional<SpRpcResult> r = Dispatch(packet.body);
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->Arg);
        EXPECT_EQ(SpObject::AsString(&*r->Arg, "msg", "", false), packet.msg);
    }
    // The four valid responses took out the four sessions.
    EXPECT_EQ(rpc->SessionCount(), 0u);
}

TEST_F(SpRpcTest, ARaisingBridgeStillForgetsTheSession)
{
    FakeBridge bridge;
    bridge.raise = true;
    SpStream stream;
    rpc->Request("sayhello", nullptr, 4, stream);
    EXPECT_THROW(Dispatch(test::SayhelloResponse(4, 0, "ok"), &bridge), std::runtime_error);
    // A session left behind after the exception would stay in the table for good, as its response
    // has already arrived.
    EXPECT_EQ(rpc->SessionProtocol(4), nullptr);
}

TEST_F(SpRpcTest, BodiesThatAreNoPackageRaise)
{
    const Bytes cases[] = {
        {},                       // zero-length body
        {0xFF},                   // a raw run with no count
        {0x03, 0x05},             // header claims fields that are not there
        {0x11, 0x02, 0x04, 0x09}, // a field count beyond the data
    };
    for (const Bytes& body : cases)
    {
        SCOPED_TRACE(Hex(body));
        // The bodies fail at different stages of reading, so the test asks only for a standard
        // exception and not for a certain type.
        EXPECT_THROW(Dispatch(body), std::exception);
    }
}

TEST_F(SpRpcTest, ARawRequestsSessionIsMatchedByTag)
{
    rpc->AddSession(11, nullptr, 1);
    // No protocol has tag 99. The session is still stored, with a null protocol, which is why the
    // count below is 2 although the lookup gives null.
    rpc->AddSession(12, nullptr, 99);
    // Session 0 stands for no session and is not stored.
    rpc->AddSession(0, nullptr, 1);
    ASSERT_NE(rpc->SessionProtocol(11), nullptr);
    EXPECT_EQ(rpc->SessionProtocol(11)->Name, "sayhello");
    EXPECT_EQ(rpc->SessionProtocol(12), nullptr);
    EXPECT_EQ(rpc->SessionCount(), 2u);
    // A header-only answer to a protocol with a response record: the packing's zero padding
    // reads as a record without fields.
    std::optional<SpRpcResult> r = Dispatch(test::HeaderOnlyResponse(11));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->Arg);
    // A field that is absent from the record reads as null, so the caller can tell it from an
    // empty or zero value.
    EXPECT_EQ((*r->Arg)["error_code"], nullptr);
    EXPECT_EQ((*r->Arg)["msg"], nullptr);
}

// One result filled by packet after packet, as the message pump does: nothing of a packet
// outlives it in the next one (record, routing mark, protocol).
TEST_F(SpRpcTest, AResultFilledAgainHoldsOnlyTheNewPacket)
{
    FakeBridge bridge;
    // The same object goes into each Dispatch below, so whatever a packet does not overwrite or
    // reset would show up in the next one.
    SpRpcResult result;
    rpc->AddSession(1, nullptr, 1);
    // The error code 5 differs from the 7 sent later, so a value left over from this packet could
    // not pass for the new one.
    SpStream first{std::span<const std::uint8_t>(test::SayhelloResponse(1, 5, "first"))};
    ASSERT_TRUE(rpc->Dispatch(first, &bridge, result));
    ASSERT_TRUE(result.Arg);
    EXPECT_EQ(SpObject::AsString(&*result.Arg, "msg", "", false), "first");

    // A request without a record: no argument left over.
    SpStream push{std::span<const std::uint8_t>(test::ServerRequest(1, 0))};
    ASSERT_TRUE(rpc->Dispatch(push, &bridge, result));
    EXPECT_EQ(result.Op, SpRpcOp::Request);
    EXPECT_EQ(result.Protocol->Name, "heartbeat");
    EXPECT_FALSE(result.Arg);

    // Consumed by the bridge, then decoded natively: the mark does not stay.
    rpc->AddSession(2, nullptr, 1);
    rpc->AddSession(3, nullptr, 1);
    // From here a false answer makes the bridge consume the response, which sets bProcess in the
    // shared result.
    bridge.responseAnswer = false;
    SpStream consumed{std::span<const std::uint8_t>(test::SayhelloResponse(2, 0, "lua"))};
    ASSERT_TRUE(rpc->Dispatch(consumed, &bridge, result));
    EXPECT_TRUE(result.bProcess);
    EXPECT_FALSE(result.Arg);
    bridge.responseAnswer = true;
    SpStream native{std::span<const std::uint8_t>(test::SayhelloResponse(3, 7, "second"))};
    ASSERT_TRUE(rpc->Dispatch(native, &bridge, result));
    // If the mark stayed set, the caller would take this packet for one that Lua has already
    // handled and skip its native callbacks.
    EXPECT_FALSE(result.bProcess);
    EXPECT_EQ(result.Session, 3);
    ASSERT_TRUE(result.Arg);
    EXPECT_EQ(SpObject::AsInt(&*result.Arg, "error_code", -1, false), 7);
    EXPECT_EQ(SpObject::AsString(&*result.Arg, "msg", "", false), "second");

    // A body that does not decode raises; the next packet still fills the result whole.
    SpStream broken{std::span<const std::uint8_t>(Bytes{0x03, 0x05})};
    // The exception can leave the result in any state, so the checks look at it again only after
    // the next successful dispatch.
    EXPECT_THROW(rpc->Dispatch(broken, &bridge, result), std::exception);
    rpc->AddSession(4, nullptr, 1);
    SpStream after{std::span<const std::uint8_t>(test::SayhelloResponse(4, 0, "after"))};
    ASSERT_TRUE(rpc->Dispatch(after, &bridge, result));
    EXPECT_EQ(result.Session, 4);
    EXPECT_EQ(SpObject::AsString(&*result.Arg, "msg", "", false), "after");
}

// A sender thread records sessions while the dispatch takes others out (the table grows
// meanwhile): every session of both sides is where it should be afterwards.
TEST_F(SpRpcTest, SessionsStayWholeWhileASenderThreadRecordsMore)
{
    constexpr int COUNT = 2000;
    std::thread sender(
        [this]
        {
            // The sender uses the odd sessions 1 to 3999 and the loop below the even ones 2 to
            // 4000. The two sides never touch the same key, so what is tested is the shared table
            // and not a race for one session.
            for (int i = 0; i < COUNT; ++i)
                rpc->AddSession(2 * i + 1, nullptr, 1);
        });
    int answered = 0;
    for (int i = 1; i <= COUNT; ++i)
    {
        rpc->AddSession(2 * i, nullptr, 1);
        std::optional<SpRpcResult> result = Dispatch(test::SayhelloResponse(2 * i, 0, "ok"));
        // Failures are counted and not asserted here: an ASSERT would leave the function while the
        // sender is still joinable, and destroying such a std::thread ends the program.
        answered += result && result->Protocol && result->Arg ? 1 : 0;
    }
    sender.join();
    EXPECT_EQ(answered, COUNT);
    // The 2000 even sessions were taken out again, which leaves the sender's 2000 odd ones.
    EXPECT_EQ(rpc->SessionCount(), static_cast<std::size_t>(COUNT));
    for (int i = 0; i < COUNT; ++i)
        ASSERT_NE(rpc->SessionProtocol(2 * i + 1), nullptr) << 2 * i + 1;
}

TEST(SpRpcCreate, NeedsTheHeaderType)
{
    test::LogCapture log;
    // Create reports failure with a null pointer, both for a schema that lacks the named header
    // type and for text that does not parse.
    EXPECT_FALSE(SpRpc::Create(s2c::sproto, "header"));
    EXPECT_FALSE(SpRpc::Create("not a schema {", "package"));
    EXPECT_TRUE(SpRpc::Create(s2c::sproto, "package"));
}

namespace
{
// The callbacks below are plain functions without state of their own, so they write to this one
// shared list. It outlives each test, which is why the tests clear it first.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}
void First(const std::string& name, const SpObject*)
{
    Calls().push_back("first:" + name);
}
// Notes whether a record came along, which First leaves out, so a test can check that the argument
// reaches the callback.
void Second(const std::string& name, const SpObject* arg)
{
    Calls().push_back("second:" + name + (arg ? ":arg" : ":null"));
}
void Raises(const std::string&, const SpObject*)
{
    throw std::runtime_error("callback failed");
}
} // namespace

TEST(ProtocolProcessorTest, CallbacksRunInOrderRegisteredOnceAndStay)
{
    test::LogCapture log;
    // The callback tables are static, and creating a processor empties them. It therefore has to
    // exist before the first AddCallback, or the registrations would be lost.
    ProtocolProcessor processor;
    Calls().clear();
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", NetCallback::Of(First));
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", NetCallback::Of(Second));
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", NetCallback::Of(First)); // moves to the end
    ProtocolProcessor::AddCallback(SpRpcOp::Request, "heartbeat", NetCallback::Of(First));
    // Three registrations leave two entries: adding First again removed its earlier place. The
    // order is now Second, First.
    EXPECT_EQ(ProtocolProcessor::s_onSvrResponseCallback["sayhello"]->size(), 2u);

    SpProtocol sayhello("sayhello", 1);
    SpRpcResult response(1, &sayhello, SpRpcOp::Response, std::nullopt);
    processor.onRecvData(response);
    // The second delivery shows that callbacks stay registered after they have run.
    processor.onRecvData(response);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"second:sayhello:null", "first:sayhello", "second:sayhello:null",
                                                 "first:sayhello"}));

    // The callback passed here is built anew, so the removal works by comparing the function and
    // not the object that was registered.
    ProtocolProcessor::RemoveCallback(SpRpcOp::Response, "sayhello", NetCallback::Of(Second));
    Calls().clear();
    processor.onRecvData(response);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first:sayhello"}));

    // A new processor starts with empty tables.
    ProtocolProcessor fresh;
    Calls().clear();
    // The earlier processor registered First for this name, but the tables are shared and were
    // emptied when this one was created.
    fresh.onRecvData(response);
    EXPECT_TRUE(Calls().empty());
}

// A callback that replaces its own list and then starts a delivery of another protocol: the
// outer delivery still runs the rest of the list it started with.
TEST(ProtocolProcessorTest, ANestedDeliveryLeavesTheOuterListIntact)
{
    ProtocolProcessor processor;
    Calls().clear();
    // The lambda below captures nothing, and without a capture it can use these locals only
    // because they are static.
    static ProtocolProcessor* s_processor = nullptr;
    s_processor = &processor;
    static SpProtocol other("other", 2);
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "other", NetCallback::Of(First));
    // While the outer delivery runs, the list for sayhello changes from reenter, Second to
    // reenter, First.
    auto reenter = [](const std::string&, const SpObject*)
    {
        Calls().push_back("reenter");
        ProtocolProcessor::RemoveCallback(SpRpcOp::Response, "sayhello", NetCallback::Of(Second));
        ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", NetCallback::Of(First));
        // The nested delivery looks up another name in the middle of the outer one, so it also
        // replaces whatever the processor remembers about its last lookup.
        SpRpcResult nested(2, &other, SpRpcOp::Response, std::nullopt);
        s_processor->onRecvData(nested);
    };
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", NetCallback::Of(reenter));
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", NetCallback::Of(Second));

    SpProtocol sayhello("sayhello", 1);
    SpRpcResult response(1, &sayhello, SpRpcOp::Response, std::nullopt);
    processor.onRecvData(response);
    // Second still runs although it was removed, and First does not run for sayhello although it
    // was added: the outer delivery keeps to the list it began with.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"reenter", "first:other", "second:sayhello:null"}));
    Calls().clear();
    ProtocolProcessor::RemoveCallback(SpRpcOp::Response, "sayhello", NetCallback::Of(reenter));
    processor.onRecvData(response);
    // The next delivery uses the changed list, which holds only First now that reenter is removed
    // as well.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first:sayhello"}));
}

TEST(ProtocolProcessorTest, AFailingCallbackEndsThatDeliveryOnlyAndUnknownOpsAreLogged)
{
    test::LogCapture log;
    ProtocolProcessor processor;
    Calls().clear();
    ProtocolProcessor::AddCallback(SpRpcOp::Request, "heartbeat", NetCallback::Of(Raises));
    ProtocolProcessor::AddCallback(SpRpcOp::Request, "heartbeat", NetCallback::Of(Second));
    SpProtocol heartbeat("heartbeat", 1);
    SpRpcResult request(0, &heartbeat, SpRpcOp::Request, SpObject(ArgType::Table));
    processor.onRecvData(request);
    // Second comes after the failing callback in the same list and is skipped for this packet.
    EXPECT_TRUE(Calls().empty());
    // The processor catches the exception and logs it with a stack trace, so the caller's loop
    // over further packets goes on.
    EXPECT_TRUE(log.Contains("exception: callback failed"));
    EXPECT_TRUE(log.Contains("environment stackTrace: "));

    ProtocolProcessor::RemoveCallback(SpRpcOp::Request, "heartbeat", NetCallback::Of(Raises));
    // The same result can be delivered again, and with the failing callback gone Second receives
    // the table record.
    processor.onRecvData(request);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"second:heartbeat:arg"}));

    // The protocol name is valid here, but without a known operation there is no table to look it
    // up in.
    SpRpcResult unknown(0, &heartbeat, SpRpcOp::Unknown, std::nullopt);
    processor.onRecvData(unknown);
    EXPECT_TRUE(log.Contains("onRecvData error,result.Op:Unknown"));
}

// Deliveries remember the last name looked up: names that agree in their first eight bytes
// and differ after them, or differ only in length, must each find their own list.
TEST(ProtocolProcessorTest, NamesSharingALongPrefixFindTheirOwnCallbacks)
{
    ProtocolProcessor processor;
    Calls().clear();
    // "response" has exactly eight characters. "response_a" and "response_b" differ only in the
    // tenth, and "response_a_long" continues the first name. The last one gets no callback, so any
    // call under that name means that it found the list of another.
    const char* names[] = {"response_a", "response_b", "response", "response_a_long"};
    // The vector is complete before the results below take pointers to its elements; growing it
    // later could move them.
    std::vector<SpProtocol> protocols;
    for (const char* name : names)
        protocols.emplace_back(name, 1);
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "response_a", NetCallback::Of(First));
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "response_b", NetCallback::Of(Second));
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "response", NetCallback::Of(First));
    // The second round also lets "response_a" follow "response_a_long", so the remembered name is
    // the longer one this time.
    for (int round = 0; round < 2; ++round)
        for (const SpProtocol& protocol : protocols)
        {
            SpRpcResult response(1, &protocol, SpRpcOp::Response, std::nullopt);
            processor.onRecvData(response);
        }
    const std::vector<std::string> once{"first:response_a", "second:response_b:null", "first:response"};
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(Calls(), expected);
}

TEST(ProtocolProcessorTest, MemberCallbacksAreEqualBySameObjectAndMethod)
{
    struct Target
    {
        void On(const std::string&, const SpObject*) { ++count; }
        void Other(const std::string&, const SpObject*) {}
        int count = 0;
    };
    Target a;
    Target b;
    // Both sides are built separately, so equality rests on the object and the method they hold.
    // RemoveCallback needs this to find an entry from a newly built callback.
    EXPECT_EQ(NetCallback::Member(&a, &Target::On), NetCallback::Member(&a, &Target::On));
    EXPECT_FALSE(NetCallback::Member(&a, &Target::On) == NetCallback::Member(&b, &Target::On));
    EXPECT_FALSE(NetCallback::Member(&a, &Target::On) == NetCallback::Member(&a, &Target::Other));
}

TEST(PackageQueueTest, HandsOverBodiesInArrivalOrder)
{
    PackageQueue queue;
    // All three streams are built from the same variable, so each must hold its own copy of the
    // byte for the values 0, 1 and 2 to come out below.
    for (std::uint8_t i = 0; i < 3; ++i)
        queue.pushCmd(SpStream(std::span<const std::uint8_t>(&i, 1)));
    std::vector<SpStream> taken;
    queue.getCmdListAndClear(taken);
    ASSERT_EQ(taken.size(), 3u);
    for (std::uint8_t i = 0; i < 3; ++i)
        EXPECT_EQ(taken[i].Buffer()[0], i);
    // Handing over the list also empties the queue, so no body is processed twice.
    EXPECT_EQ(queue.Count(), 0u);
    queue.pushCmd(SpStream(4));
    // Clear drops a waiting body without handing it to anyone.
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
}
} // namespace hk
