// Writes the seed corpus of every fuzz target into OUT/<target>/: inputs of the kind each
// target reads, made by the project's own writers (zips from ZipWriter, packages from the sproto
// codec) or by the format's own library (protocol-buffer messages and descriptor sets from
// libprotobuf), so that every target starts inside its format instead of at its first byte.
//
//   make_seeds OUT

#include "FuzzPbSchema.h"
#include "FuzzSchema.h"
#include "engine/assets/ZipWriter.h"
#include "engine/core/Log.h"
#include "net/BuiltInSchemas.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpObject.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpProtocol.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpTypeManager.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/source_context.pb.h>
#include <google/protobuf/struct.pb.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/type.pb.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace hk;
using Bytes = std::vector<std::uint8_t>;

// The other two overloads forward here, so each seed gets the same treatment: missing parent
// folders are made, an older file of that name is replaced, and a failure throws, which ends the
// run through the handler in main.
void Write(const fs::path& file, const void* data, std::size_t size)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // One test covers both a file that did not open and a write that failed, since a stream that
    // failed to open ignores the write and stays in its failed state.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

void Write(const fs::path& file, const Bytes& bytes)
{
    Write(file, bytes.data(), bytes.size());
}

void Write(const fs::path& file, const std::string& text)
{
    Write(file, text.data(), text.size());
}

// Stream-buffer iterators take the bytes as they are, without skipping whitespace. A file that
// cannot be opened gives an empty result, not an error.
Bytes ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies what lies between the stream's position and its end, so the result stays valid after the
// stream is gone.
Bytes Remaining(const SpStream& stream)
{
    const auto bytes = stream.Remaining();
    return Bytes(bytes.begin(), bytes.end());
}

// Moves the package's position back to its start before packing, because the Encode calls that
// filled it wrote one record after another. The caller's stream is therefore left with a changed
// position.
Bytes Packed(SpStream& package)
{
    package.SetPosition(package.Offset());
    SpStream packed;
    // Pack returns the number of packed bytes; exactly that many are taken from the packed
    // stream's offset, not its whole buffer.
    const int size = SpPacker::Pack(package, packed);
    return Bytes(packed.Buffer().begin() + packed.Offset(), packed.Buffer().begin() + packed.Offset() + size);
}

// Zips as update packs come: plain and nested entries, and the names an install must refuse.
void PackSeeds(const fs::path& dir)
{
    // Each name becomes the seed's file name with .zip added, and each entry is a pair of path
    // inside the zip and content.
    const struct
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
    } zips[] = {
        {"normal", {{"version.txt", "1.0.0.1"}, {"res/baseres.bundle", std::string(300, 'b')}}},
        {"nested", {{"a/b/c/d/deep.txt", "deep"}, {"a/b/side.txt", "side"}, {"a/top.lua", "return 1"}}},
        {"traversal", {{"../escape.txt", "out"}, {"res/../../escape2.txt", "out"}, {"ok.txt", "in"}}},
        {"absolute", {{"/tmp/absolute.txt", "out"}, {"ok.txt", "in"}}},
        {"folder-entry", {{"res/", ""}, {"res/x.txt", "x"}}},
    };
    // The folder must exist before the first ZipWriter opens its file in it; Write would create it
    // only later, when the finished zip is copied.
    fs::create_directories(dir);
    // ZipWriter works on a path, so every zip is built in this one file, read back and written
    // under its own name.
    const fs::path scratch = dir / ".scratch.zip";
    for (const auto& zip : zips)
    {
        // Each zip starts without the one before it, so no entries carry over. Removing a file
        // that does not exist is not an error, which covers the first pass.
        fs::remove(scratch);
        engine::ZipWriter writer(scratch.string());
        writer.SetMaxWorkers(1);
        for (const auto& [name, bytes] : zip.entries)
            writer.AddBytes(name, bytes);
        // The scratch file is read back only after the commit, when the archive is complete.
        writer.Commit();
        Write(dir / (std::string(zip.name) + ".zip"), ReadAll(scratch));
    }
    // The scratch file lies inside the corpus folder, so leaving it there would add a duplicate of
    // the last zip as a further input.
    fs::remove(scratch);
}

// Configuration tables as the archive holds them, with good rows and faulty ones.
void XmlSeeds(const fs::path& dir)
{
    // Three rows with distinct ids; the last has no desc, so a row without the optional-looking
    // attribute is covered too.
    Write(dir / "resources.xml", std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<root>
    <item id="1" editorPath="BaseRes/HotUpdatePanel.prefab" desc="hot update panel"/>
    <item id="2" editorPath="Panels/Login.prefab" desc="login"/>
    <item id="3" editorPath="Audio/bg.wav"/>
</root>
)"));
    // One fault per row after the first: a repeated id, an id that is no number together with an
    // empty path, no id at all, and an element with another name.
    Write(dir / "faulty-rows.xml", std::string(R"(<root>
    <item id="1" editorPath="A.prefab"/>
    <item id="1" editorPath="Again.prefab"/>
    <item id="x" editorPath=""/>
    <item editorPath="NoId.prefab"/>
    <other id="9"/>
</root>)"));
    // Covers named, decimal and hexadecimal references: the path reads a&b<cA.prefab once decoded,
    // and desc is the single character U+4E2D, which takes three bytes in UTF-8.
    Write(dir / "entities.xml",
          std::string(
              "<root>\n    <item id=\"7\" editorPath=\"a&amp;b&lt;c&#65;.prefab\" desc=\"&#x4E2D;\"/>\n</root>\n"));
}

// Update lists: the server's document with packs, with an application update, and broken ones.
void UpdateListSeeds(const fs::path& dir)
{
    // The three versions differ in shape: one has every key, one leaves out appUrl and updateList,
    // and one has both present but null. The first md5 mixes lower and upper case hex digits.
    Write(dir / "packs.json", std::string(R"([
    {"appVersion": "1.0.0.1", "appUrl": "https://example.org/app",
     "updateList": [{"resVersion": "1.0.0.2", "md5": "0123456789abcdef0123456789ABCDEF", "size": 12,
                     "url": "https://example.org/p1.zip"},
                    {"resVersion": "1.0.0.3", "md5": "fedcba9876543210fedcba9876543210", "size": 4096,
                     "url": "https://example.org/p2.zip"}]},
    {"appVersion": "1.0.0.0"},
    {"appVersion": "0.9.0.0", "appUrl": null, "updateList": null}
])"));
    Write(dir / "app-update.json", std::string(R"([{"appVersion": "2.0.0.0", "appUrl": "https://example.org/new"}])"));
    // Well-formed JSON whose values are bad: versions of two parts, an md5 that is a relative
    // path, a negative size and a URL that is not http.
    Write(
        dir / "bad-pack.json",
        std::string(
            R"([{"appVersion": "1.0", "updateList": [{"resVersion": "1.1", "md5": "../x", "size": -1, "url": "file:///etc/passwd"}]}])"));
}

// Records of the fuzz schema, each as itself and as a packed package after a header, behind the
// byte that picks its type.
void SprotoSeeds(const fs::path& sprotoDir, const fs::path& coreDir)
{
    std::unique_ptr<SpTypeManager> manager = SpTypeManager::Import(fuzz::SCHEMA);
    if (!manager)
        throw std::runtime_error("the fuzz schema does not parse");
    // The braces hold keys and values in turn. These records are nested below, so item and child
    // must be complete before they are put into node.
    SpObject item(ArgType::Table, {"id", 7, "count", 3});
    SpObject child(ArgType::Table, {"i", -2, "s", "child"});
    SpObject node(ArgType::Table, {"i", 1234567, "b", true, "s", "text", "d", 2.5, "child", child});
    SpObject ints(ArgType::Array);
    // A small, a negative and a large value, 1073741824, in the same integer array.
    for (int i : {1, -1, 1 << 30})
        ints.Append(SpObject(i));
    node.Insert("ints", ints);
    SpObject items(ArgType::Array);
    items.Append(item);
    node.Insert("items", items);
    // The order must match fuzz::TYPES, because the loop below uses one index for both; a type
    // added there needs a record at the same place here. The first record also serves as the
    // header of every package.
    const SpObject records[] = {
        SpObject(ArgType::Table, {"type", 1, "session", 42}),
        item,
        SpObject(ArgType::Table, {"k", "key", "v", 0.125}),
        node,
        SpObject(ArgType::Table, {"dec", 1.5}),
    };
    for (std::size_t t = 0; t < std::size(fuzz::TYPES); ++t)
    {
        const SpType* type = manager->GetType(fuzz::TYPES[t]);
        std::unique_ptr<SpStream> record = manager->Codec().Encode(type, records[t]);
        if (!record)
            throw std::runtime_error(std::string("the seed record of ") + fuzz::TYPES[t] + " does not encode");
        // The targets take the first byte modulo the number of types, so the index itself picks
        // the type this record was encoded with.
        Bytes plain{static_cast<std::uint8_t>(t)};
        const Bytes body = Remaining(*record);
        plain.insert(plain.end(), body.begin(), body.end());
        // Both encodes append to the same stream, header first. sproto_fuzz reads it the same way:
        // it decodes the header, then the body from where the header ended.
        SpStream package;
        manager->Codec().Encode(manager->GetType("package"), records[0], package);
        manager->Codec().Encode(type, records[t], package);
        Bytes packed{static_cast<std::uint8_t>(t)};
        const Bytes packedBody = Packed(package);
        packed.insert(packed.end(), packedBody.begin(), packedBody.end());
        for (const fs::path& dir : {sprotoDir, coreDir})
        {
            Write(dir / (std::string(fuzz::TYPES[t]) + ".record"), plain);
            Write(dir / (std::string(fuzz::TYPES[t]) + ".package"), packed);
        }
    }
    // sproto.core also parses schema text.
    Write(coreDir / "schema.sproto", std::string(1, '\0') + fuzz::SCHEMA);
}

// Received streams: the server's responses and pushes framed back to back, behind the byte that
// picks the receive size.
void FrameSeeds(const fs::path& dir)
{
    // Responses are encoded with the types of one schema and the push with those of the other, so
    // each needs its own manager.
    std::unique_ptr<SpTypeManager> c2s = SpTypeManager::Import(c2s::sproto);
    std::unique_ptr<SpTypeManager> s2c = SpTypeManager::Import(s2c::sproto);
    // Puts a two-byte length, high byte first, before the packed body: 300 bytes give 0x01 0x2C.
    // The length counts the body alone, and two bytes can hold at most 65535.
    auto frame = [](SpStream& package)
    {
        const Bytes body = Packed(package);
        Bytes out{static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size() & 0xFF)};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    Bytes stream;
    for (int session = 1; session <= 3; ++session)
    {
        // A response is a header with just a session, followed in the same stream by the body of
        // the protocol's response type.
        SpStream response;
        c2s->Codec().Encode(c2s->GetType("package"), SpObject(ArgType::Table, {"session", session}), response);
        c2s->Codec().Encode(c2s->GetProtocolByName("sayhello")->Response,
                            SpObject(ArgType::Table, {"error_code", 0, "msg", "hello"}), response);
        const Bytes f = frame(response);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // The push has a type and no session, and no body follows its header.
    SpStream push;
    s2c->Codec().Encode(s2c->GetType("package"),
                        SpObject(ArgType::Table, {"type", s2c->GetProtocolByName("heartbeat")->Tag}), push);
    const Bytes pushFrame = frame(push);
    stream.insert(stream.end(), pushFrame.begin(), pushFrame.end());
    // The target receives step % 97 + 1 bytes at a time, so these give receives of 1, 4 and 97
    // bytes, the last being the largest possible. The file names carry that size, hence the + 1.
    for (std::uint8_t step : {0, 3, 96})
    {
        Bytes seed{step};
        seed.insert(seed.end(), stream.begin(), stream.end());
        Write(dir / ("stream-step" + std::to_string(step + 1)), seed);
    }
    // Receives of two bytes. The last three bytes are dropped, so the heartbeat frame at the end
    // stays incomplete and must remain in the buffer.
    Bytes cut{1};
    cut.insert(cut.end(), stream.begin(), stream.begin() + static_cast<long>(stream.size() - 3));
    Write(dir / "stream-cut", cut);
    // The leading 0 means one byte per receive; the prefix then announces 65535 bytes, though only
    // three follow.
    Write(dir / "oversized-prefix", Bytes{0, 0xFF, 0xFF, 1, 2, 3});
}

// Messages of the protocol-buffer fuzz schema behind the byte that picks their type, encoded by
// libprotobuf (repeated numbers packed, as proto3 writes them, and unpacked, as older writers
// do), and descriptor sets behind a byte that picks the first type: the fuzz schema itself and
// files compiled into libprotobuf.
void PbSeeds(const fs::path& dir)
{
    namespace pb = google::protobuf;
    pb::FileDescriptorProto file;
    if (!pb::TextFormat::ParseFromString(fuzz::PB_SCHEMA, &file))
        throw std::runtime_error("the protocol-buffer fuzz schema does not parse");
    // Only the first message type is changed. Strings, bytes and messages are left out because the
    // format cannot pack them, and an explicit packed option on them would make the schema
    // invalid.
    pb::FileDescriptorProto unpacked = file;
    for (auto& field : *unpacked.mutable_message_type(0)->mutable_field())
        if (field.label() == pb::FieldDescriptorProto::LABEL_REPEATED &&
            field.type() != pb::FieldDescriptorProto::TYPE_STRING &&
            field.type() != pb::FieldDescriptorProto::TYPE_BYTES &&
            field.type() != pb::FieldDescriptorProto::TYPE_MESSAGE)
            field.mutable_options()->set_packed(false);
    // The two variants define the same names, which one pool would reject, so each gets its own.
    // The pools are declared before the factories and so outlive them, as the factories need.
    pb::DescriptorPool pool;
    pb::DescriptorPool unpackedPool;
    if (!pool.BuildFile(file) || !unpackedPool.BuildFile(unpacked))
        throw std::runtime_error("the protocol-buffer fuzz schema does not build");
    pb::DynamicMessageFactory factory(&pool);
    pb::DynamicMessageFactory unpackedFactory(&unpackedPool);
    // The prototype belongs to the factory, while New gives a message the caller owns. That
    // message is freed on return, before its factory.
    auto encode =
        [](pb::DynamicMessageFactory& f, const pb::DescriptorPool& p, const char* type, const std::string& text)
    {
        std::unique_ptr<pb::Message> message(f.GetPrototype(p.FindMessageTypeByName(type))->New());
        if (!pb::TextFormat::ParseFromString(text, message.get()))
            throw std::runtime_error(std::string("a seed message of ") + type + " does not parse");
        return message->SerializeAsString();
    };
    auto write = [&dir](const char* name, std::uint8_t pick, const std::string& body)
    { Write(dir / name, std::string(1, static_cast<char>(pick)) + body); };

    // Reused inside the full message as a child, as a repeated element and as a map value.
    const std::string leaf = R"(i32: -7 s: "leaf" kind: ONE a: 3)";
    // Values sit at the limits of their types where they can: the lowest i32, the highest u32 and
    // u64, and the lowest 64-bit value among ints. f32 and f64 are 0x12345678 and
    // 0x0123456789ABCDEF, whose bytes all differ, so a wrong byte order would show. The escapes
    // are read by the text parser, and by holds a zero byte.
    const std::string full = R"(
        i32: -2147483648 i64: -9223372036854775807 u32: 4294967295 u64: 18446744073709551615
        s32: -1 s64: -4611686018427387904 f32: 305419896 f64: 81985529216486895
        sf32: -2 sf64: -3 fl: 1.5 db: -0.125 b: true s: "text \344\270\255" by: "\000\377bytes"
        kind: ONE child { )" +
                             leaf + R"( child { s: "deeper" } }
        kids { )" + leaf + R"( } kids { u64: 1 kinds: [NONE, ONE] }
        ints: [0, -1, 1, 300, -9223372036854775808] names: ["", "a", "bc"] kinds: [ONE, NONE, ONE]
        byName { key: "one" value: 1 } byName { key: "" value: -1 }
        byId { key: 5 value { )" +
                             leaf + R"( } } byId { key: -5 value { } }
        z: "the oneof's string" far: [0.5, -2.25, 1e300])";
    // pick must be the index of type in PB_TYPES, or the target would decode the bytes as another
    // type. The last message is a map entry decoded on its own.
    const struct
    {
        const char* name;
        std::uint8_t pick;
        const char* type;
        std::string text;
    } messages[] = {
        {"node-full.msg", 0, fuzz::PB_TYPES[0], full},
        {"node-leaf.msg", 0, fuzz::PB_TYPES[0], leaf},
        {"node-maps.msg", 0, fuzz::PB_TYPES[0], R"(byName { key: "k" value: 2 } byId { key: 1 value { a: 1 } })"},
        {"by-id-entry.msg", 1, fuzz::PB_TYPES[1], "key: 42 value { " + full + " }"},
    };
    for (const auto& m : messages)
        write(m.name, m.pick, encode(factory, pool, m.type, m.text));
    // The same text as node-full.msg, so the values are equal and only the encoding of the
    // repeated numbers differs.
    write("node-unpacked.msg", 0, encode(unpackedFactory, unpackedPool, fuzz::PB_TYPES[0], full));

    pb::FileDescriptorSet set;
    *set.add_file() = file;
    write("fuzz-schema.pb", 0, set.SerializeAsString());
    // Files compiled into libprotobuf, each set in import order: struct.proto (a map, a oneof,
    // an enum) and type.proto with what it imports. descriptor.proto itself is larger than the
    // inputs the fuzz runs take.
    const std::vector<std::vector<const pb::FileDescriptor*>> sets = {
        {pb::Struct::descriptor()->file()},
        {pb::Any::descriptor()->file(), pb::SourceContext::descriptor()->file(), pb::Type::descriptor()->file()},
    };
    for (std::size_t i = 0; i < sets.size(); ++i)
    {
        pb::FileDescriptorSet compiled;
        for (const pb::FileDescriptor* f : sets[i])
            f->CopyTo(compiled.add_file());
        write(("compiled-schema-" + std::to_string(i + 1) + ".pb").c_str(), 0, compiled.SerializeAsString());
    }
}
} // namespace

// Returns 2 for wrong usage, 1 when a seed cannot be made and 0 otherwise. Seeds written before a
// failure stay on disk.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_seeds OUT\n");
        return 2;
    }
    engine::Debug::SetConsoleEcho(false);
    try
    {
        const fs::path out = argv[1];
        // Each folder is named after its fuzz target. The sproto records go to two folders, since
        // both targets take a type byte followed by the data.
        PackSeeds(out / "pack_install_fuzz");
        XmlSeeds(out / "xml_table_fuzz");
        UpdateListSeeds(out / "update_list_fuzz");
        SprotoSeeds(out / "sproto_fuzz", out / "sproto_core_fuzz");
        FrameSeeds(out / "frame_cutter_fuzz");
        PbSeeds(out / "pb_fuzz");
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
