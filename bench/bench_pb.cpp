// pb.encode and pb.decode of a message with ten scalar fields, a repeated field of ten and one
// nested message, against libprotobuf's own serialization and parsing of the same message as
// a dynamic message. Each benchmark reports the native allocations of one operation (operator
// new) and, for ours, the bytes of Lua memory it takes (measured with the collector stopped).

#include "script/binding/LuaState.h"
#include "script/modules/PbModules.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>
#include <memory>
#include <new>

namespace
{
namespace gp = google::protobuf;

// Both sides get their schema from this one text: libprotobuf builds it into its pool, and pb
// loads it in serialized form. A field changed here must also be changed in TABLE.
const char* FILE_TEXT = R"(
name: "bench.proto" package: "bench" syntax: "proto3"
message_type {
  name: "Inner"
  field { name: "a" number: 1 type: TYPE_INT32 label: LABEL_OPTIONAL }
  field { name: "b" number: 2 type: TYPE_STRING label: LABEL_OPTIONAL }
}
message_type {
  name: "Bench"
  field { name: "f1" number: 1 type: TYPE_INT32 label: LABEL_OPTIONAL }
  field { name: "f2" number: 2 type: TYPE_INT64 label: LABEL_OPTIONAL }
  field { name: "f3" number: 3 type: TYPE_UINT32 label: LABEL_OPTIONAL }
  field { name: "f4" number: 4 type: TYPE_SINT32 label: LABEL_OPTIONAL }
  field { name: "f5" number: 5 type: TYPE_BOOL label: LABEL_OPTIONAL }
  field { name: "f6" number: 6 type: TYPE_FLOAT label: LABEL_OPTIONAL }
  field { name: "f7" number: 7 type: TYPE_DOUBLE label: LABEL_OPTIONAL }
  field { name: "f8" number: 8 type: TYPE_STRING label: LABEL_OPTIONAL }
  field { name: "f9" number: 9 type: TYPE_BYTES label: LABEL_OPTIONAL }
  field { name: "f10" number: 10 type: TYPE_FIXED32 label: LABEL_OPTIONAL }
  field { name: "list" number: 11 type: TYPE_INT32 label: LABEL_REPEATED }
  field { name: "inner" number: 12 type: TYPE_MESSAGE label: LABEL_OPTIONAL type_name: ".bench.Inner" }
}
)";

// The raw string leaves the backslashes to Lua, whose escapes are decimal, so f9 is the twelve
// bytes 1 to 12. No value is zero, false or empty: proto3 serialization omits such scalars, and
// the message would shrink.
const char* TABLE = R"(
return {f1 = 150, f2 = -1234567890123, f3 = 4000000, f4 = -77, f5 = true, f6 = 1.5, f7 = 3.25,
        f8 = "player-name", f9 = "\1\2\3\4\5\6\7\8\9\10\11\12", f10 = 123456,
        list = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000},
        inner = {a = 42, b = "guild"}}
)";

// Holds both sides' ready-made state, so the benchmarks time only the operation. The constructor's
// order matters: the schema is loaded before anything is encoded, and the bytes from pb then fill
// the libprotobuf message.
struct Fixture
{
    Fixture()
    {
        gp::FileDescriptorProto file;
        gp::TextFormat::ParseFromString(FILE_TEXT, &file);
        gp::FileDescriptorSet set;
        *set.add_file() = file;
        // The single file is wrapped in a descriptor set, and those serialized bytes are what
        // pb.load receives.
        descriptors = set.SerializeAsString();
        pool.BuildFile(file);
        prototype = factory.GetPrototype(pool.FindMessageTypeByName("bench.Bench"));

        lua_State* L = lua.L();
        lua.OpenCModule("pb", &luaopen_pb);
        // _LOADED is the registry's table of loaded modules. The module is taken from there and
        // made a global for the chunk below.
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        lua_getfield(L, -1, "pb");
        lua_setglobal(L, "pb");
        lua_pop(L, 1);
        // Pushed with its length, since serialized descriptors may contain zero bytes.
        lua_pushlstring(L, descriptors.data(), descriptors.size());
        lua_setglobal(L, "DESCRIPTORS");
        lua.DoString("assert(pb.load(DESCRIPTORS))");
        table = lua.DoString(TABLE).at(0).Table();
        lua_getglobal(L, "pb");
        lua_getfield(L, -1, "encode");
        // luaL_ref pops the function, which leaves the pb table on top for the next look-up.
        // Calling through references keeps global and field look-ups out of the timed loops.
        encodeRef = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_getfield(L, -1, "decode");
        decodeRef = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_pop(L, 1);
        // Encode needs both encodeRef and table, so it can't be called any earlier.
        bytes = Encode();

        message.reset(prototype->New());
        message->ParseFromString(bytes);
        // The two encodings agree, so both sides do the same work.
        if (message->SerializeAsString() != bytes)
            std::abort();
    }

    // Pushes the function, the type name and the table, then calls with two arguments for one
    // result. The string is copied out before the pop, because Lua may free it once it is off the
    // stack.
    std::string Encode()
    {
        lua_State* L = lua.L();
        lua_rawgeti(L, LUA_REGISTRYINDEX, encodeRef);
        lua_pushliteral(L, "bench.Bench");
        table.Push(L);
        lua_call(L, 2, 1);
        std::size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        std::string out(s, n);
        lua_pop(L, 1);
        return out;
    }

    // Members are destroyed in reverse order, so the Lua state comes first in order to outlive the
    // table that refers into it.
    hk::lua::LuaState lua;
    std::string descriptors;
    gp::DescriptorPool pool;
    // The factory uses the pool and owns the prototype, and the message depends on both. Keep the
    // order pool, factory, message.
    gp::DynamicMessageFactory factory{&pool};
    const gp::Message* prototype = nullptr;
    std::unique_ptr<gp::Message> message;
    hk::lua::LuaTable table;
    int encodeRef = LUA_NOREF;
    int decodeRef = LUA_NOREF;
    std::string bytes;
};

// Built on the first call. Each benchmark calls this before it creates its Allocations, so the
// setup isn't counted.
Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Native allocations per operation, counted over the timed loop.
struct Allocations
{
    // The count is taken when the object is created, so create it directly before the loop, after
    // any setup that allocates.
    const std::size_t news = hk::bench::Allocations();
    void Report(benchmark::State& state) const
    {
        state.counters["news/op"] =
            static_cast<double>(hk::bench::Allocations() - news) / static_cast<double>(state.iterations());
    }
};

// Bytes of Lua memory one call of `op` leaves, over 1000 calls with the collector stopped.
template <class F> void ReportLuaBytes(benchmark::State& state, lua_State* L, F op)
{
    // A full collection gives a clean start, and with the collector then stopped nothing is freed,
    // so growth equals what the calls allocated. `op` must leave the stack as it found it.
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCSTOP, 0);
    // LUA_GCCOUNT gives whole kilobytes and LUA_GCCOUNTB the remaining bytes: 3 and 100 make
    // 3,172.
    const int before = lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
    for (int i = 0; i < 1000; ++i)
        op();
    const int after = lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
    lua_gc(L, LUA_GCRESTART, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    // Growth of 512,000 bytes over the 1,000 calls is reported as 512.
    state.counters["lua_bytes/op"] = (after - before) / 1000.0;
}

void BM_LibprotobufSerialize(benchmark::State& state)
{
    Fixture& f = Shared();
    // Kept outside the loop so that its capacity can be reused from one iteration to the next.
    std::string out;
    const Allocations before;
    for (auto _ : state)
    {
        out.clear();
        f.message->SerializeToString(&out);
        benchmark::DoNotOptimize(out.data());
    }
    before.Report(state);
}
BENCHMARK(BM_LibprotobufSerialize);

void BM_PbEncode(benchmark::State& state)
{
    Fixture& f = Shared();
    lua_State* L = f.lua.L();
    // The same call as Fixture::Encode but without the copy into a std::string, which would add to
    // the time and the allocations.
    auto encode = [&]
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, f.encodeRef);
        lua_pushliteral(L, "bench.Bench");
        f.table.Push(L);
        lua_call(L, 2, 1);
        benchmark::DoNotOptimize(lua_tostring(L, -1));
        lua_pop(L, 1);
    };
    const Allocations before;
    for (auto _ : state)
        encode();
    before.Report(state);
    // Runs after the native count has been reported, so its 1,000 extra calls don't enter news/op.
    ReportLuaBytes(state, L, encode);
}
BENCHMARK(BM_PbEncode);

void BM_LibprotobufParse(benchmark::State& state)
{
    Fixture& f = Shared();
    // One message is parsed into again and again. ParseFromString clears it first, and it can
    // reuse memory it already holds.
    std::unique_ptr<gp::Message> m(f.prototype->New());
    const Allocations before;
    for (auto _ : state)
    {
        m->ParseFromString(f.bytes);
        benchmark::DoNotOptimize(m.get());
    }
    before.Report(state);
}
BENCHMARK(BM_LibprotobufParse);

void BM_PbDecode(benchmark::State& state)
{
    Fixture& f = Shared();
    lua_State* L = f.lua.L();
    lua_pushlstring(L, f.bytes.data(), f.bytes.size());
    // An absolute index, as the function and the name pushed before the argument would shift a
    // relative one. The input string is created once and only referred to by each call.
    const int bytes = lua_gettop(L);
    auto decode = [&]
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, f.decodeRef);
        lua_pushliteral(L, "bench.Bench");
        lua_pushvalue(L, bytes);
        lua_call(L, 2, 1);
        benchmark::DoNotOptimize(lua_topointer(L, -1));
        lua_pop(L, 1);
    };
    const Allocations before;
    for (auto _ : state)
        decode();
    before.Report(state);
    ReportLuaBytes(state, L, decode);
    // Removes the input string, since the Lua state and its stack are shared with the other
    // benchmarks.
    lua_pop(L, 1);
}
BENCHMARK(BM_PbDecode);
} // namespace

BENCHMARK_MAIN();
