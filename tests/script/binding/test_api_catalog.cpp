// The registry read back for the API reference: every kind of member lands in its own list,
// with its forms in the order they are tried and its access.

#include "LuaTestSupport.h"
#include "script/binding/ApiCatalog.h"

#include <algorithm>

namespace hk::test
{
namespace
{
using lua::Class;
using lua::rw;

// Registers two small classes with the binder and reads them back through DescribeApi. Counter
// carries every kind of member that the catalogue lists, while Tally derives from it and adds a
// single method. The fixture registers both in a fresh Lua state for each test, and the tests
// compare lists, form texts and access flags. No script runs here; only the descriptions are
// checked.
struct Counter
{
    static inline std::string s_name = "counter";
    static inline int s_limit = 3;
    Counter() = default;
    explicit Counter(int start) : value(start) {}
    void Add(int n) { value += n; }
    void Add(double n) { value += static_cast<int>(n); }
    static std::string Describe(const std::string& what) { return what; }
    int value = 0;
    std::string label;
};

struct Tally : Counter
{
    int Twice() const { return value * 2; }
};

// Gives null when the name is absent, so callers assert before they dereference. The pointer leads
// into the vector passed in and is valid only as long as that vector is.
const lua::ApiMember* Find(const std::vector<lua::ApiMember>& members, const std::string& name)
{
    auto it = std::find_if(members.begin(), members.end(), [&](const lua::ApiMember& m) { return m.name == name; });
    return it == members.end() ? nullptr : &*it;
}

class ApiCatalogTest : public LuaTest
{
protected:
    ApiCatalogTest()
    {
        // The casts pick one Add overload each, as the bare name would be ambiguous. The double
        // form is registered first so that the expected order, integer first, cannot simply be the
        // order of registration.
        Class<Counter>(lua, "Counter", "Game")
            .Constructor<>()
            .Constructor<int>()
            .Method<static_cast<void (Counter::*)(double)>(&Counter::Add)>("Add")
            .Method<static_cast<void (Counter::*)(int)>(&Counter::Add)>("Add")
            .Static<&Counter::Describe>("Describe")
            .Property<&Counter::value>("value")
            .Property<&Counter::label>("label", rw)
            .StaticProperty<&Counter::s_name>("name")
            .StaticProperty<&Counter::s_limit>("limit", rw)
            .Constant("MAX", 10)
            .Constant("NAME", std::string("c"))
            .ClassMetamethod("__call",
                             [](const lua::LuaTable&, int start) { return std::make_unique<Counter>(start); });
        // Without a module argument the class lands in the global namespace, which puts it ahead
        // of Game.Counter in the sorted catalogue although it is registered second.
        Class<Tally>(lua, "Tally").Base<Counter>().Method<&Tally::Twice>("Twice");
    }
};

TEST_F(ApiCatalogTest, EveryKindOfMemberIsListedWithItsFormsAndAccess)
{
    const std::vector<lua::ApiClass> classes = lua::DescribeApi(lua);
    // Guards the indexing of both entries below.
    ASSERT_EQ(classes.size(), 2u);
    // Sorted by module: the global namespace first.
    EXPECT_EQ(classes[0].QualifiedName(), "Tally");
    const lua::ApiClass& counter = classes[1];
    EXPECT_EQ(counter.QualifiedName(), "Game.Counter");
    // Each constructor form names the qualified class as its result, in order of registration.
    EXPECT_EQ(counter.constructors, (std::vector<std::string>{"() -> Game.Counter", "(integer) -> Game.Counter"}));
    ASSERT_TRUE(Find(counter.methods, "Add"));
    // The integer form is tried first, whatever the registration order.
    EXPECT_EQ(Find(counter.methods, "Add")->forms, (std::vector<std::string>{"(integer)", "(number)"}));
    ASSERT_TRUE(Find(counter.functions, "Describe"));
    EXPECT_EQ(Find(counter.functions, "Describe")->forms, std::vector<std::string>{"(string) -> string"});
    EXPECT_FALSE(Find(counter.functions, "Add")) << "methods are not listed as functions";
    EXPECT_FALSE(Find(counter.functions, "New")) << "constructors are listed on their own";
    // Called as Game.Counter(5): the class table it receives first is no argument of the form.
    EXPECT_EQ(counter.callForms, std::vector<std::string>{"(integer) -> Game.Counter"});

    ASSERT_TRUE(Find(counter.properties, "value") && Find(counter.properties, "label"));
    EXPECT_EQ(Find(counter.properties, "value")->forms, std::vector<std::string>{"integer"});
    // Registered without rw, so it must be listed as read-only; label below was given rw.
    EXPECT_FALSE(Find(counter.properties, "value")->writable);
    EXPECT_TRUE(Find(counter.properties, "label")->writable);
    ASSERT_TRUE(Find(counter.staticProperties, "name") && Find(counter.staticProperties, "limit"));
    EXPECT_FALSE(Find(counter.staticProperties, "name")->writable);
    EXPECT_TRUE(Find(counter.staticProperties, "limit")->writable);
    ASSERT_TRUE(Find(counter.constants, "MAX") && Find(counter.constants, "NAME"));
    // Constant values are kept as text: the number appears bare, the string in quotes, so "10" and
    // 10 would stay distinguishable.
    EXPECT_EQ(Find(counter.constants, "MAX")->value, "10");
    EXPECT_EQ(Find(counter.constants, "NAME")->value, "\"c\"");
}

TEST_F(ApiCatalogTest, ADerivedClassNamesItsBaseAndListsOnlyItsOwnMembers)
{
    const std::vector<lua::ApiClass> classes = lua::DescribeApi(lua);
    const lua::ApiClass& tally = classes[0];
    EXPECT_EQ(tally.base, "Game.Counter");
    // The Add method of Counter must not be repeated here; a reader finds it by following the base
    // name.
    ASSERT_EQ(tally.methods.size(), 1u);
    EXPECT_EQ(tally.methods[0].name, "Twice");
    EXPECT_EQ(tally.methods[0].forms, std::vector<std::string>{"() -> integer"});
    // The two constructors of Counter are not passed on: a derived class lists only those
    // registered for itself.
    EXPECT_TRUE(tally.constructors.empty());
}
} // namespace
} // namespace hk::test
