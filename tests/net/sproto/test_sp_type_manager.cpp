/*
 * Covers the path from sproto schema text to resolved types and protocols. SpProtoParser checks
 * the text and passes finished types and protocols to a listener, and SpTypeManager stores them
 * and links field type names to SpType objects. Import joins these steps and returns nullptr after
 * logging an error if the schema is faulty. Other tests drive SpType, SpProtocol and a bare
 * manager by hand, to reach states such as a type whose field refers to a name not yet known.
 */
#include "net/sproto/SpProtoParser.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpTypeManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
// Fills in the names and the tag only. The Type pointer is left for the manager to resolve from
// TypeName.
std::unique_ptr<SpField> Field(std::string name, int tag, std::string typeName = "integer")
{
    auto f = std::make_unique<SpField>();
    f->Name = std::move(name);
    f->Tag = tag;
    f->TypeName = std::move(typeName);
    return f;
}

// Tags are numbered from 0 in list order, so two entries get the tags 0 and 1.
std::unique_ptr<SpType> TypeWith(std::string name, std::vector<std::pair<std::string, std::string>> fields)
{
    auto type = std::make_unique<SpType>(std::move(name));
    int tag = 0;
    for (auto& [fieldName, typeName] : fields)
        EXPECT_TRUE(type->AddField(Field(fieldName, tag++, typeName)));
    return type;
}

// Asking for the type through GetType also resolves it, so the field's Type pointer can be read
// directly afterwards.
const SpType* FieldType(SpTypeManager& manager, const std::string& type, const std::string& field)
{
    const SpType* t = manager.GetType(type);
    const SpField* f = t ? t->GetFieldByName(field) : nullptr;
    return f ? f->Type : nullptr;
}
} // namespace

TEST(SpType, AddFieldGrowsTheArrayByTagWithinLimits)
{
    SpType type("T");
    EXPECT_TRUE(type.Fields().empty());
    // A type without fields gives nullptr and not an empty array, so callers must check before
    // dereferencing.
    EXPECT_EQ(type.FiledsNames(), nullptr);
    ASSERT_TRUE(type.AddField(Field("a", 0)));
    EXPECT_EQ(type.Fields().size(), 1u);
    // The array is indexed by tag, so tag 9 makes it 10 long and leaves empty slots between.
    ASSERT_TRUE(type.AddField(Field("j", 9)));
    EXPECT_EQ(type.Fields().size(), 10u);

    test::LogCapture log;
    // The limit is on the jump from the present size, not on the tag itself. From 10 slots, 300 is
    // refused and 200 is accepted, while a later test reaches 300 by way of 100. A refused field
    // leaves the array unchanged.
    EXPECT_FALSE(type.AddField(Field("far", 300)));
    EXPECT_TRUE(log.Contains("SpType:AddField f.Tag is Too Large"));
    EXPECT_EQ(type.Fields().size(), 10u);
    ASSERT_TRUE(type.AddField(Field("b", 200)));
    EXPECT_EQ(type.Fields().size(), 201u);
    EXPECT_EQ(type.GetFieldByTag(9)->Name, "j");
    // An unused tag inside the array and a tag outside it both yield nullptr.
    EXPECT_EQ(type.GetFieldByTag(5), nullptr);
    EXPECT_EQ(type.GetFieldByTag(-1), nullptr);
    EXPECT_EQ(type.GetFieldByTag(201), nullptr);
    EXPECT_EQ(type.GetFieldByName("b")->Tag, 200);
    EXPECT_EQ(type.GetFieldByName("far"), nullptr);
}

TEST(SpType, FieldNamesAreCachedInTagOrder)
{
    SpType type("T");
    type.AddField(Field("z", 4));
    type.AddField(Field("a", 1));
    type.AddField(Field("m", 2));
    const SpKeysPtr names = type.FiledsNames();
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(*names, (SpKeys{"a", "m", "z"}));
    // The second call returns the same array, so records made from this type can share it.
    EXPECT_EQ(type.FiledsNames(), names);
    // Skips before tag 1 and tag 4 count as header slots.
    EXPECT_EQ(type.MaxSlots(), 5);
}

TEST(SpProtoParser, AcceptsTheStandardsLexicalForms)
{
    // Some accepted forms are easy to break: braces without blanks, tags with leading zeros, a
    // type used before it is declared, and request, response and nil as field names.
    const char* schemas[] = {
        "",
        "# only a comment",
        ".a{}.b{}",
        ".T { x 00 : integer # tag with leading zeros\r\n  y 1:string }",
        ".Item { id 0 : integer }\n.Bag { items 0 : *Item( id ) all 1 : *Item(id) }",
        ".Pair { k 0 : string v 1 : integer }\n.M { m 0 : *Pair() }",
        ".T { one 0 : Item(id) }\n.Item { id 0 : integer }",
        ".T { d 0 : integer(0)  e 1 : *integer( 9 ) b 2 : bytes bin 3 : binary f 4 : double }",
        "ping 1 {}",
        "p 1 { request nil }  q 2 { response nil }",
        ".T {}\np 1 {\n  request T\n  response {\n    .Inner { x 0 : integer }\n    i 0 : Inner\n  }\n}",
        ".T { request 0 : integer  response 1 : integer  nil 2 : boolean }",
    };
    for (const char* schema : schemas)
        EXPECT_NE(SpTypeManager::Import(schema), nullptr) << schema;
}

TEST(SpProtoParser, RejectsFaultySchemasWithAClearError)
{
    // Several cases differ by one character from an accepted form. A lone carriage return is not a
    // line end although \r\n is, "integer (2)" fails because of the blank before the bracket, and
    // request must be followed by a blank while a type name need not be.
    const std::pair<const char*, const char*> cases[] = {
        {". Person { }", "a type name after '.' expected"},
        {".T { x 0 : * integer }", "a type name expected"},
        {".T { x 0 : integer (2) }", "a field, a type or '}' expected in T"},
        {".T { x 0 : integer }\r.U {}", "a type or protocol expected"},
        {".T { x 0 integer }", "':' expected"},
        {".T { x : integer }", "a field tag expected"},
        {".T { x 32767 : integer }", "a field tag larger than 32766"},
        {".T { x 0 : Missing }", "Undefined type Missing in type T"},
        {".T { x 0 : Integer }", "Undefined type Integer in type T"},
        {".T { x 0 : integer  x 1 : string }", "redefine field name x in type T"},
        {".T { x 0 : integer  y 0 : string }", "redefine field tag 0 in type T"},
        {".T {} .T {}", "redefine type T"},
        {".T { x 0 : string(2) }", "decimal digits on string, which is not integer"},
        {".T { x 0 : integer(10) }", "decimal digits larger than 9"},
        {".T { x 0 : *integer(id) }", "a map key on integer, which is not a record type"},
        {".I { id 0 : integer }\n.T { x 0 : *I(name) }", "I has no field name for the map key"},
        {".I { id 0 : I }\n.T { x 0 : *I(id) }", "map key id of I is not a built-in type"},
        {".I { a 0 : integer b 1 : integer c 2 : integer }\n.T { x 0 : *I() }",
         "a two-field map needs a type of two fields"},
        {"p 1 { request{ } }", "a blank expected after request"},
        {"p 1 { .T {} }", "request, response or '}' expected"},
        {"p 1 { request nil request nil }", "redefine request in protocol p"},
        {"p 1 { reply nil }", "request or response expected in protocol p, not reply"},
        {"p 1 { request Missing }", "Undefined type Missing in protocol p"},
        {"p 1 {} q 1 {}", "redefine protocol tag 1 at q"},
        {"p 1 {} p 2 {}", "redefine protocol name p"},
        {"p 1 { request { x 0 : integer } }\n.p { .request {} }", "redefine type p.request"},
        {".T { x 0 : integer", "a field, a type or '}' expected in T"},
    };
    for (const auto& [schema, error] : cases)
    {
        test::LogCapture log;
        EXPECT_EQ(SpTypeManager::Import(schema), nullptr) << schema;
        // Exactly one error per schema means that parsing stops at the first fault and does not
        // report what follows from it.
        ASSERT_EQ(log.Count(engine::LogType::Error), 1u) << schema;
        EXPECT_TRUE(log.entries()[0].condition.starts_with("SpProtoParser: ")) << schema;
        EXPECT_TRUE(log.Contains(error)) << schema << "\n  got: " << log.entries()[0].condition;
    }
}

TEST(SpProtoParser, ReportsLineNumbersAndNothingOnFailure)
{
    // Counts the types it receives and drops them, which shows when the parser calls its listener.
    struct Recorder : SpProtoParserListener
    {
        int types = 0;
        void OnNewType(std::unique_ptr<SpType>) override { ++types; }
        void OnNewProtocol(std::unique_ptr<SpProtocol>) override {}
    } recorder;
    SpProtoParser parser(&recorder);
    test::LogCapture log;
    EXPECT_FALSE(parser.Parse(".A { x 0 : integer }\n.B {\n  y 1 ; integer\n}"));
    // Type A is valid and precedes the error, yet nothing was delivered. The listener is called
    // only once the whole text has been accepted, so it cannot be left with half a schema.
    EXPECT_EQ(recorder.types, 0);
    EXPECT_EQ(parser.Error(), "SpProtoParser: syntax error at line 3: ':' expected");
    // The same parser can be used again after a failure. The nested type counts as well, giving A,
    // B and B.C.
    EXPECT_TRUE(parser.Parse(".A { x 0 : integer }\n.B { .C {} }"));
    EXPECT_EQ(recorder.types, 3);
}

TEST(SpProtoParser, TagJumpsBeyondTheFieldArrayFailTheSchema)
{
    test::LogCapture log;
    EXPECT_EQ(SpTypeManager::Import(".Sparse {\n  a 0 : integer\n  z 1000 : integer\n}\n"), nullptr);
    EXPECT_TRUE(log.Contains("SpType:AddField f.Tag is Too Large"));
    // Fields are added in tag order, so declaration order does not matter.
    auto manager = SpTypeManager::Import(".T { b 300 : integer  a 100 : integer }");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetType("T")->Fields().size(), 301u);
}

TEST(SpTypeManager, ResolvesTypeNamesFromTheInnermostScope)
{
    // Names are searched from the enclosing type outwards. Inside C.D, E is tried as C.D.E, then
    // found as C.E, which hides the top-level E. C.E is declared after D, so the order of
    // declaration plays no part.
    auto manager = SpTypeManager::Import(R"(
.X { a 0 : integer }
.E { e 0 : integer }
.C {
    .X { b 0 : string }
    f 0 : X
    .D { y 0 : E  z 1 : X }
    .E { }
    d 1 : D
    g 2 : Person.PhoneNumber
}
.Person { .PhoneNumber { n 0 : string } }
.Q { x 0 : X  b 1 : bytes }
)");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(FieldType(*manager, "C", "f"), manager->GetType("C.X"));
    EXPECT_EQ(FieldType(*manager, "C.D", "y"), manager->GetType("C.E"));
    EXPECT_EQ(FieldType(*manager, "C.D", "z"), manager->GetType("C.X"));
    EXPECT_EQ(FieldType(*manager, "C", "d"), manager->GetType("C.D"));
    EXPECT_EQ(FieldType(*manager, "C", "g"), manager->GetType("Person.PhoneNumber"));
    EXPECT_EQ(FieldType(*manager, "Q", "x"), manager->GetType("X"));
    EXPECT_EQ(FieldType(*manager, "Q", "b")->Kind(), SpTypeKind::Binary);
    // The alias is replaced by its canonical name, so code that reads TypeName sees "binary" even
    // where the schema says bytes.
    EXPECT_EQ(manager->GetType("Q")->GetFieldByName("b")->TypeName, "binary");
}

TEST(SpTypeManager, KnowsTheBuiltInTypes)
{
    SpTypeManager manager;
    const std::pair<const char*, SpTypeKind> builtIns[] = {
        {"integer", SpTypeKind::Integer}, {"boolean", SpTypeKind::Boolean}, {"string", SpTypeKind::String},
        {"bytes", SpTypeKind::Binary},    {"binary", SpTypeKind::Binary},   {"double", SpTypeKind::Double}};
    for (const auto& [name, kind] : builtIns)
    {
        ASSERT_NE(manager.GetType(name), nullptr) << name;
        EXPECT_EQ(manager.GetType(name)->Kind(), kind) << name;
        EXPECT_TRUE(manager.GetType(name)->IsBuildIn()) << name;
    }
    // Both names lead to the same object, so types can be compared by pointer.
    EXPECT_EQ(manager.GetType("bytes"), manager.GetType("binary"));
    EXPECT_EQ(manager.GetType("Integer"), nullptr);

    // A record may be named like a built-in type, but the name keeps meaning the built-in.
    auto shadowed = SpTypeManager::Import(".integer { x 0 : string }\n.T { n 0 : integer }");
    ASSERT_NE(shadowed, nullptr);
    // Only the two declared records are listed; the built-in types are left out of Types.
    EXPECT_EQ(shadowed->Types().size(), 2u);
    EXPECT_EQ(FieldType(*shadowed, "T", "n")->Kind(), SpTypeKind::Integer);
}

TEST(SpTypeManager, ResolvesIncompleteTypesWhenAskedFor)
{
    SpTypeManager manager;
    manager.OnNewType(TypeWith("A", {{"b", "B"}, {"self", "A"}}));
    // A type with an unknown field type is withheld as nullptr, but it stays stored as unresolved
    // so that a later call can try again.
    EXPECT_EQ(manager.GetType("A"), nullptr);
    ASSERT_EQ(manager.Types().size(), 1u);
    EXPECT_FALSE(manager.Types()[0]->IsResolved());

    manager.OnNewType(TypeWith("B", {{"x", "integer"}}));
    SpType* a = manager.GetType("A");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsResolved());
    EXPECT_EQ(a->GetFieldByName("b")->Type, manager.GetType("B"));
    // A field may refer to its own type. Resolving has to cope with A while A is still in
    // progress, or this would fail or recurse without end.
    EXPECT_EQ(a->GetFieldByName("self")->Type, a);
    EXPECT_EQ(manager.GetType("A"), a);

    test::LogCapture log;
    // Redefining a name through the listener call is reported in the log.
    manager.OnNewType(TypeWith("B", {}));
    EXPECT_TRUE(log.Contains("SpTypeManager: redefine type B"));
}

TEST(SpTypeManager, ProtocolsTakeInlineReferencedAndNilBodies)
{
    auto manager = SpTypeManager::Import(R"(
.Pos { x 0 : integer }
move 2 { request Pos  response nil }
login 1000 { request { token 0 : string } response { ok 0 : boolean } }
heartbeat 3 {}
push 4 { request nil }
)");
    ASSERT_NE(manager, nullptr);
    SpProtocol* move = manager->GetProtocolByName("move");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->Tag, 2);
    EXPECT_EQ(move->Request, manager->GetType("Pos"));
    EXPECT_EQ(move->Response, nullptr);
    // An explicit "response nil" sets Confirm, while leaving the response out does not, as push
    // shows. Response is null in both cases, so Confirm is what tells them apart.
    EXPECT_TRUE(move->Confirm);

    SpProtocol* login = manager->GetProtocolByTag(1000);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->Name, "login");
    EXPECT_EQ(login->Request, manager->GetType("login.request"));
    EXPECT_EQ(login->Response, manager->GetType("login.response"));
    EXPECT_FALSE(login->Confirm);

    for (const char* name : {"heartbeat", "push"})
    {
        SpProtocol* p = manager->GetProtocolByName(name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Request, nullptr);
        EXPECT_EQ(p->Response, nullptr);
        EXPECT_FALSE(p->Confirm);
    }
    EXPECT_EQ(manager->GetProtocolByName("missing"), nullptr);
    EXPECT_EQ(manager->GetProtocolByTag(5), nullptr);
    ASSERT_EQ(manager->Protocols().size(), 4u);
    // login is declared second yet comes last, in keeping with an order by tag, where 1000 is the
    // highest.
    EXPECT_EQ(manager->Protocols().back(), login);
}

TEST(SpProtocol, AddTypeTakesOnlyItsOwnBodyNames)
{
    SpProtocol p("foo", 1);
    // AddType stores plain pointers, so these types must outlive their use through p.
    SpType request("foo.request");
    SpType response("foo.response");
    // This name starts with "foo" too, so a bare prefix check would take it; the part before the
    // dot has to match the whole protocol name.
    SpType other("foox.request");
    p.AddType(&other);
    p.AddType(&request);
    p.AddType(&response);
    EXPECT_EQ(p.Request, &request);
    EXPECT_EQ(p.Response, &response);
}

TEST(SpTypeManager, ImportsSchemaTextFromAStream)
{
    const std::string text = ".T { x 0 : integer }";
    // The cast views the characters as bytes. Import reads from the position and leaves it at the
    // tail, so the schema text is consumed.
    SpStream stream(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    auto manager = SpTypeManager::Import(stream);
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(manager->GetType("T"), nullptr);
    EXPECT_EQ(stream.Position(), stream.Tail());
}

TEST(SpTypeManager, MapKeysResolveToTheirTags)
{
    // For a named key the tag comes from that field: id has tag 4. With empty brackets the lower
    // of the two tags is the key, so Pair uses k with tag 2 although v is declared first, and only
    // this form sets IsMap.
    auto manager =
        SpTypeManager::Import(".Item { count 1 : integer  id 4 : integer }\n.Pair { v 3 : string  k 2 : integer }\n"
                              ".Bag { byId 0 : *Item(id)  pairs 1 : *Pair() }");
    ASSERT_NE(manager, nullptr);
    const SpType* bag = manager->GetType("Bag");
    EXPECT_EQ(bag->GetFieldByName("byId")->KeyTag, 4);
    EXPECT_FALSE(bag->GetFieldByName("byId")->IsMap);
    EXPECT_EQ(bag->GetFieldByName("pairs")->KeyTag, 2);
    EXPECT_TRUE(bag->GetFieldByName("pairs")->IsMap);
}
} // namespace hk
