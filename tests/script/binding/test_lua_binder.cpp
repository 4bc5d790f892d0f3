// The mapping rules of native classes: modules, static and instance members, "New",
// read-only and writable variables, constants, overloads, text forms, base classes and
// native errors.

#include "LuaTestSupport.h"

#include <stdexcept>

namespace hk::test
{
namespace
{
using lua::Class;
using lua::rw;

// Counts live instances, to show that no error path skips a destructor.
struct Probe
{
    static inline int s_live = 0;
    int value;
    explicit Probe(int v) : value(v) { ++s_live; }
    // Copies count too, so a Probe passed by value adds one for each copy, and the count returns
    // to 0 only when all of them are destroyed.
    Probe(const Probe& other) : value(other.value) { ++s_live; }
    ~Probe() { --s_live; }
};
} // namespace
} // namespace hk::test

// A value type of the tests' own: Lua numbers cross as Probes.
template <> struct hk::lua::Stack<hk::test::Probe>
{
    // Uses the integer rules with the same lenient flag, so whatever passes as an int passes as a
    // Probe.
    static bool Is(lua_State* L, int i, bool lenient) { return Stack<int>::Is(L, i, lenient); }
    // Makes a new object from the number, which puts a C++ object with a destructor into the
    // middle of a native call.
    static hk::test::Probe Get(lua_State* L, int i) { return hk::test::Probe(Stack<int>::Get(L, i)); }
    static void Push(lua_State* L, const hk::test::Probe& p) { Stack<int>::Push(L, p.value); }
    // This text stands for the type in argument errors, as in "expected (function, probe)".
    static std::string Name() { return "probe"; }
};

namespace hk::test
{
namespace
{
// Static functions for the overload and conversion tests. Pick and Describe begin their result
// with the form that ran, so a test can tell which overload was chosen.
struct Tools
{
    static std::string Pick(float a, float b) { return "float " + std::to_string(a + b); }
    static std::string Pick(int a, int b) { return "int " + std::to_string(a) + " " + std::to_string(b); }
    static std::string Describe(int n) { return "int " + std::to_string(n); }
    static std::string Describe(const std::string& s) { return "string " + s; }
    static std::string Describe(int n, const std::string& s) { return "pair " + std::to_string(n) + s; }
    static std::string Echo(const std::string& s) { return s; }
    // The vector is filled from a Lua array whose elements follow the integer rules: {1, 2, 3.9}
    // arrives as 1, 2, 3 and gives 6.
    static int Sum(const std::vector<int>& items)
    {
        int total = 0;
        for (int i : items)
            total += i;
        return total;
    }
    static std::vector<std::string> Split(const std::string& s)
    {
        std::vector<std::string> out;
        for (char c : s)
            out.emplace_back(1, c);
        return out;
    }
    // The tuple reaches Lua as two separate results, not as a table.
    static std::tuple<int, std::string> Both() { return {7, "seven"}; }
    // A title that is left out and one passed as nil both arrive as an empty optional, and the
    // name is returned alone.
    static std::string Greet(const std::string& name, std::optional<std::string> title)
    {
        return (title ? *title + " " : "") + name;
    }
    // Takes p by value so that a Probe is alive when the exception is thrown. A value of 0 or less
    // returns normally, so the same function covers the path without an error.
    static int Fail(Probe p, const std::string& why)
    {
        if (p.value > 0)
            throw std::runtime_error("refused: " + why);
        return p.value;
    }
    // Calls back into Lua while p is alive. An error raised inside fn has to unwind this frame, or
    // the destructor of p would be skipped.
    static int Apply(const lua::LuaFunction& fn, Probe p) { return fn.Call<int>(p.value); }
};

struct AppConstants
{
    static inline std::string s_appName = "Hearthkit";
    static inline std::string s_userId;
    static inline int s_socketPort = 0;
    // The getter and setter are bound as one property, in contrast to s_userId, which is bound as
    // a plain variable.
    static int SocketPort() { return s_socketPort; }
    static void SetSocketPort(int port) { s_socketPort = port; }
};

// Cannot be copied, and both constructors count, so s_live is exactly the number of buffers still
// held.
class Buffer
{
public:
    static inline int s_live = 0;
    Buffer() { ++s_live; }
    explicit Buffer(const std::string& data) : m_data(data) { ++s_live; }
    Buffer(const Buffer&) = delete;
    ~Buffer() { --s_live; }

    void Write(const std::string& s) { m_data += s; }
    int Position() const { return m_position; }
    void Seek(int position) { m_position = position; }
    const std::string& ToBytes() const { return m_data; }
    std::size_t size() const { return m_data.size(); }
    void Close() { m_closed = true; }
    // Close just sets a flag, and this is the one method that looks at it, throwing
    // std::logic_error once it is set.
    void Check() const
    {
        if (m_closed)
            throw std::logic_error("the buffer is closed");
    }

    bool enableCrypt = false;

private:
    std::string m_data;
    int m_position = 0;
    bool m_closed = false;
};

// Describe is not virtual but calls the virtual Kind. Called on a Square through the binding of
// Shape, it therefore shows whether the object kept its real type: the result is "square plain",
// not "shape plain".
class Shape
{
public:
    virtual ~Shape() = default;
    virtual std::string Kind() const { return "shape"; }
    std::string Describe() const { return Kind() + " " + label; }
    static int Sides() { return 0; }
    std::string label = "plain";
};

class Square : public Shape
{
public:
    std::string Kind() const override { return "square"; }
    double Area() const { return side * side; }
    // The tests rely on this starting value: it gives the area 4 and the text form "square of 2".
    double side = 2;
};

// Lua is given a pointer to this object, so a label set by a script changes it here and stays
// changed for later tests until it is put back.
Square g_square;

// Registers the classes anew in each test's own Lua state, so members that a test adds, such as
// Note or Corners, are gone in the next one.
class LuaBinderTest : public LuaTest
{
protected:
    LuaBinderTest()
    {
        // The casts pick one overload each, since the name alone would be ambiguous. Forms
        // registered under one name become a single Lua function. The float form of Pick stands
        // before the int form, and a test below depends on that order.
        Class<Tools>(lua, "Tools", "Hearthkit")
            .Static<static_cast<std::string (*)(float, float)>(&Tools::Pick)>("Pick")
            .Static<static_cast<std::string (*)(int, int)>(&Tools::Pick)>("Pick")
            .Static<static_cast<std::string (*)(int)>(&Tools::Describe)>("Describe")
            .Static<static_cast<std::string (*)(const std::string&)>(&Tools::Describe)>("Describe")
            .Static<static_cast<std::string (*)(int, const std::string&)>(&Tools::Describe)>("Describe")
            // A function pointer given at run time is stored and reached through the closure.
            .Static("Echo", &Tools::Echo)
            .Static<&Tools::Sum>("Sum")
            .Static<&Tools::Split>("Split")
            .Static<&Tools::Both>("Both")
            .Static<&Tools::Greet>("Greet")
            .Static<&Tools::Fail>("Fail")
            .Static<&Tools::Apply>("Apply");
        // Without rw a variable is read-only, as AppName is; UserId has it and can be written.
        // SocketPort can be written because a setter is given with its getter.
        Class<AppConstants>(lua, "AppConst", "Hearthkit")
            .Constant("DebugMode", true)
            .Constant("GameFrameRate", 30)
            .StaticProperty<&AppConstants::s_appName>("AppName")
            .StaticProperty<&AppConstants::s_userId>("UserId", rw)
            .StaticProperty<&AppConstants::SocketPort, &AppConstants::SetSocketPort>("SocketPort");
        // The two constructors become forms of New, chosen by the arguments. A lone getter makes
        // size read-only, while position has a setter as well.
        Class<Buffer>(lua, "ByteBuffer", "Hearthkit")
            .Constructor<>()
            .Constructor<const std::string&>()
            .Method<&Buffer::Write>("Write")
            .Method<&Buffer::ToBytes>("ToBytes")
            .Method<&Buffer::Close>("Close")
            .Method<&Buffer::Check>("Check")
            .Property<&Buffer::size>("size")
            .Property<&Buffer::enableCrypt>("enableCrypt", rw)
            .Property<&Buffer::Position, &Buffer::Seek>("position");
        // Member pointers given at run time (stored), as a contrast to the template forms above.
        Class<Shape>(lua, "Shape")
            .Method("Describe", &Shape::Describe)
            .Static("Sides", &Shape::Sides)
            .Property("label", &Shape::label, rw)
            .Constant("MAX_SIDES", 12);
        // Base needs Shape to be registered in this state already, so this block must stay after
        // the one above. No constructor is bound; scripts reach a Square through instance.
        Class<Square>(lua, "Square")
            .Base<Shape>()
            .Method("Area", &Square::Area)
            .Property("side", &Square::side)
            .StaticProperty("instance", [] { return &g_square; })
            .ToString([](const Square& s) { return "square of " + std::to_string(static_cast<int>(s.side)); });
    }

    // These statics outlive the fixture, so values written by a script would otherwise leak into
    // the next test. s_appName needs no reset because it is bound read-only.
    ~LuaBinderTest() override
    {
        AppConstants::s_userId.clear();
        AppConstants::s_socketPort = 0;
    }
};

TEST_F(LuaBinderTest, ClassesLiveUnderTheirModule)
{
    // With a module name the class is a field of that global table; without one, as with Shape,
    // the class itself is the global.
    EXPECT_TRUE(Eval<bool>("return type(Hearthkit.Tools) == 'table' and Tools == nil"));
    EXPECT_TRUE(Eval<bool>("return type(Shape) == 'table' and type(Square) == 'table'"));
}

TEST_F(LuaBinderTest, StaticMembersAreCalledWithADot)
{
    EXPECT_EQ(Eval<std::string>("return Hearthkit.Tools.Echo('hi')"), "hi");
    EXPECT_EQ(Eval<int>("return Shape.Sides()"), 0);
}

TEST_F(LuaBinderTest, InstanceMethodsAreCalledWithAColon)
{
    EXPECT_EQ(Eval<std::string>(R"(
        local b = Hearthkit.ByteBuffer.New()
        b:Write("ab")
        b:Write("cd")
        return b:ToBytes())"),
              "abcd");
    // With a dot, 'x' lands in the place of the object, so the error is about the object and not
    // about the missing text.
    EXPECT_NE(
        ErrorOf("local b = Hearthkit.ByteBuffer.New() b.Write('x')")
            .find("'Hearthkit.ByteBuffer:Write' needs a Hearthkit.ByteBuffer object (call it with ':'), got string"),
        std::string::npos);
}

TEST_F(LuaBinderTest, NewTakesTheConstructorsArguments)
{
    EXPECT_EQ(Eval<std::string>("return Hearthkit.ByteBuffer.New('xyz'):ToBytes()"), "xyz");
    EXPECT_EQ(Eval<int>("return Hearthkit.ByteBuffer.New().size"), 0);
    // A class bound without a constructor has no New at all, rather than one that fails when
    // called.
    EXPECT_TRUE(Eval<bool>("return Hearthkit.Tools.New == nil"));
}

TEST_F(LuaBinderTest, ObjectsMadeByNewAreReleasedWithTheirLastLuaReference)
{
    // The global keep stays reachable, while drop is local to the chunk and becomes garbage when
    // it ends. The collection is forced because Lua would otherwise run it at a time of its own.
    Run("keep = Hearthkit.ByteBuffer.New() local drop = Hearthkit.ByteBuffer.New()");
    lua.FullGC();
    EXPECT_EQ(Buffer::s_live, 1);
    Run("keep = nil");
    lua.FullGC();
    EXPECT_EQ(Buffer::s_live, 0);
}

TEST_F(LuaBinderTest, ReadOnlyAndWritableProperties)
{
    EXPECT_FALSE(Eval<bool>("local b = Hearthkit.ByteBuffer.New() return b.enableCrypt"));
    EXPECT_TRUE(Eval<bool>("local b = Hearthkit.ByteBuffer.New() b.enableCrypt = true return b.enableCrypt"));
    // The chunk has two lines so that the prefix "test:2:" shows the error pointing at the
    // assignment and not at the start of the chunk.
    EXPECT_NE(ErrorOf("local b = Hearthkit.ByteBuffer.New()\nb.size = 3")
                  .find("test:2: 'Hearthkit.ByteBuffer.size' is read-only"),
              std::string::npos);
    EXPECT_NE(ErrorOf("local b = Hearthkit.ByteBuffer.New()\nb.enableCrypt = 'yes'")
                  .find("test:2: bad value for 'Hearthkit.ByteBuffer.enableCrypt': got (string), expected (boolean)"),
              std::string::npos);
    EXPECT_NE(ErrorOf("Hearthkit.ByteBuffer.New().colour = 1").find("'Hearthkit.ByteBuffer' has no field 'colour'"),
              std::string::npos);
    // Reading an unknown name gives nil, unlike writing one, which raises an error.
    EXPECT_TRUE(Eval<bool>("return Hearthkit.ByteBuffer.New().missing == nil"));
    // The int setter receives 7.9 cut down to 7.
    EXPECT_EQ(Eval<int>("local b = Hearthkit.ByteBuffer.New() b.position = 7.9 return b.position"), 7);
}

TEST_F(LuaBinderTest, CallablesWithStateAreKeptByTheBinding)
{
    int calls = 0;
    std::string last;
    // Opens the class a second time; New and ToBytes from the fixture remain. The lambda has
    // captures, so the binding must store the object itself. It refers to locals that end before
    // the Lua state does, so Note may be called only within this test.
    Class<Buffer>(lua, "ByteBuffer", "Hearthkit")
        .Method("Note",
                [&calls, &last](Buffer& b, const std::string& s)
                {
                    ++calls;
                    last = b.ToBytes() + s;
                    return calls;
                });
    // Both calls use one buffer and one stored lambda, so the count reaches 2 and last is the
    // content "x" plus the second argument.
    EXPECT_EQ(Eval<int>("local b = Hearthkit.ByteBuffer.New('x') b:Note('1') return b:Note('2')"), 2);
    EXPECT_EQ(last, "x2");
    EXPECT_NE(ErrorOf("Hearthkit.ByteBuffer.New():Note()").find("expected (string)"), std::string::npos);
}

TEST_F(LuaBinderTest, StaticVariablesAndConstants)
{
    EXPECT_EQ(Eval<std::string>("return Hearthkit.AppConst.AppName"), "Hearthkit");
    EXPECT_TRUE(Eval<bool>("return Hearthkit.AppConst.DebugMode"));
    EXPECT_EQ(Eval<int>("return Hearthkit.AppConst.GameFrameRate"), 30);

    // UserId is written straight to the variable and SocketPort through its setter; both are then
    // read natively to show that the value really crossed over.
    Run("Hearthkit.AppConst.UserId = 'u42' Hearthkit.AppConst.SocketPort = 8001");
    EXPECT_EQ(AppConstants::s_userId, "u42");
    EXPECT_EQ(AppConstants::s_socketPort, 8001);
    EXPECT_EQ(Eval<std::string>("return Hearthkit.AppConst.UserId"), "u42");

    struct Case
    {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"Hearthkit.AppConst.AppName = 'x'", "test:1: 'Hearthkit.AppConst.AppName' is read-only"},
        {"Hearthkit.AppConst.DebugMode = false", "test:1: 'Hearthkit.AppConst.DebugMode' is read-only"},
        {"Hearthkit.AppConst.Missing = 1", "test:1: 'Hearthkit.AppConst' has no field 'Missing'"},
        {"Hearthkit.AppConst.SocketPort = 'x'", "bad value for 'Hearthkit.AppConst.SocketPort': got (string)"},
    };
    // The streamed ErrorOf is evaluated only when the check fails, so a passing case runs its code
    // once.
    for (const Case& c : cases)
        EXPECT_NE(ErrorOf(c.code).find(c.error), std::string::npos) << c.code << " -> " << ErrorOf(c.code);
    // A refused write must leave the native value as it was.
    EXPECT_EQ(AppConstants::s_appName, "Hearthkit");
}

TEST_F(LuaBinderTest, IntegerFormsComeFirstAndTakeAnyNumber)
{
    // The float form was registered first; the integer form still wins and truncates.
    EXPECT_EQ(Eval<std::string>("return Hearthkit.Tools.Pick(1.7, -5.9)"), "int 1 -5");
    EXPECT_EQ(Eval<std::string>("return Hearthkit.Tools.Pick(3, 4)"), "int 3 4");
}

// The number of arguments separates Describe(2, 'b') from the other calls, and their types decide
// between the forms with one argument.
TEST_F(LuaBinderTest, OverloadsAreChosenByCountAndTypes)
{
    struct Case
    {
        const char* call;
        const char* result;
    };
    const Case cases[] = {
        {"Describe(5)", "int 5"},
        {"Describe('x')", "string x"},
        // Exact types first: a numeric text is the text form although the integer form takes it too.
        {"Describe('12')", "string 12"},
        {"Describe(2, 'b')", "pair 2b"},
        // A single form takes Lua's coercions.
        {"Echo(12)", "12"},
        {"Greet('Ann')", "Ann"},
        {"Greet('Ann', nil)", "Ann"},
        {"Greet('Ann', 'Dr')", "Dr Ann"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval<std::string>(std::string("return Hearthkit.Tools.") + c.call), c.result) << c.call;
}

TEST_F(LuaBinderTest, WrongArgumentsNameTheFunctionAndItsForms)
{
    struct Case
    {
        const char* call;
        const char* error;
    };
    // Surplus arguments are refused like missing ones, though plain Lua functions drop them. The
    // expected forms of Pick are listed with the integer form first, not in order of registration.
    // One bad element makes the whole table a mismatch, so Sum reports "table".
    const Case cases[] = {
        {"Pick('a', 1)",
         "test:1: bad arguments to 'Hearthkit.Tools.Pick': got (string, number), expected (integer, integer) or "
         "(number, number)"},
        {"Pick(1)", "got (number), expected"},
        {"Pick(1, 2, 3)", "got (number, number, number), expected"},
        {"Describe(true)", "got (boolean), expected (integer) or (string) or (integer, string)"},
        {"Sum({1, 'x'})", "bad arguments to 'Hearthkit.Tools.Sum': got (table), expected ({integer})"},
        {"Apply(5, 1)", "expected (function, probe)"},
    };
    for (const Case& c : cases)
    {
        const std::string error = ErrorOf(std::string("Hearthkit.Tools.") + c.call);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.call << " -> " << error;
    }
    // Failed calls must leave nothing behind on the Lua stack.
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaBinderTest, OutOfRangeNumbersFallToTheFloatForm)
{
    // 3e9 is above 2147483647, the largest 32-bit int, so the integer form does not match and the
    // float form is used. Only the prefix is compared because a float cannot hold 3000000001
    // exactly.
    EXPECT_EQ(Eval<std::string>("return Hearthkit.Tools.Pick(3e9, 1)").substr(0, 6), "float ");
}

TEST_F(LuaBinderTest, TablesAndMultipleResultsCross)
{
    EXPECT_EQ(Eval<int>("return Hearthkit.Tools.Sum({1, 2, 3.9})"), 6);
    EXPECT_EQ(Eval<std::string>("return table.concat(Hearthkit.Tools.Split('abc'), ',')"), "a,b,c");
    EXPECT_EQ(Eval<std::string>("local n, s = Hearthkit.Tools.Both() return n .. s"), "7seven");
}

TEST_F(LuaBinderTest, NativeErrorsBecomeLuaErrorsWithTheNativeMessage)
{
    // The script's pcall receives the native message with the position in front and no traceback.
    EXPECT_EQ(Eval<std::string>("local ok, e = pcall(function() return Hearthkit.Tools.Fail(1, 'busy') end) return e"),
              "test:1: refused: busy");
    EXPECT_EQ(Probe::s_live, 0);
    // The exception itself is kept beside its text, so native code can rethrow it with its
    // original type.
    ASSERT_TRUE(lua.LastNativeException());
    EXPECT_THROW(std::rethrow_exception(lua.LastNativeException()), std::runtime_error);

    // An error that no script catches does carry a traceback when it reaches the native caller.
    const std::string error = ErrorOf("local b = Hearthkit.ByteBuffer.New()\nb:Close()\nb:Check()");
    EXPECT_NE(error.find("test:3: the buffer is closed"), std::string::npos) << error;
    EXPECT_NE(error.find("stack traceback"), std::string::npos);
    // The state stays usable after both errors, and the normal path releases its Probe too.
    EXPECT_EQ(Eval<int>("return Hearthkit.Tools.Fail(0, 'ok')"), 0);
    EXPECT_EQ(Probe::s_live, 0);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaBinderTest, LuaErrorsInsideNativeCallsSkipNoDestructor)
{
    // The error starts in Lua, crosses the native frame of Apply and ends in ErrorOf. A count of 0
    // proves that the Probe in between was destroyed.
    const std::string error = ErrorOf("Hearthkit.Tools.Apply(function(n) error('inner ' .. n) end, 9)");
    EXPECT_NE(error.find("inner 9"), std::string::npos) << error;
    EXPECT_EQ(Probe::s_live, 0);
    EXPECT_EQ(Eval<int>("return Hearthkit.Tools.Apply(function(n) return n * 2 end, 21)"), 42);
    EXPECT_EQ(Probe::s_live, 0);
}

TEST_F(LuaBinderTest, DerivedClassesOfferTheBaseMembers)
{
    EXPECT_EQ(Eval<std::string>("return Square.instance:Describe()"), "square plain");
    EXPECT_EQ(Eval<double>("return Square.instance:Area()"), 4.0);
    EXPECT_EQ(Eval<std::string>("local s = Square.instance s.label = 'red' return s.label"), "red");
    EXPECT_EQ(g_square.label, "red");
    // Static functions and constants are inherited through the class table as well: 0 + 12.
    EXPECT_EQ(Eval<int>("return Square.Sides() + Square.MAX_SIDES"), 12);
    // The base method, taken from Shape and called with a dot, accepts a Square as its object.
    EXPECT_EQ(Eval<std::string>("return Shape.Describe(Square.instance)"), "square red");
    EXPECT_NE(ErrorOf("Square.instance = 1").find("'Square.instance' is read-only"), std::string::npos);
    // The object is shared between tests, and another one expects to find "plain".
    g_square.label = "plain";
}

TEST_F(LuaBinderTest, EveryObjectHasATextForm)
{
    EXPECT_EQ(Eval<std::string>("return tostring(Square.instance)"), "square of 2");
    const std::string text = Eval<std::string>("return tostring(Hearthkit.ByteBuffer.New())");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    // What follows it differs from object to object.
    EXPECT_EQ(text.rfind("Hearthkit.ByteBuffer: ", 0), 0u) << text;
}

TEST_F(LuaBinderTest, AnObjectIsOneLuaValue)
{
    // rawequal ignores metamethods, so pushing one pointer twice must give the same Lua value.
    // That is also what lets an object serve as a table key below.
    EXPECT_TRUE(Eval<bool>("return rawequal(Square.instance, Square.instance)"));
    EXPECT_TRUE(Eval<bool>("local t = {} t[Square.instance] = 1 return t[Square.instance] == 1"));
    EXPECT_TRUE(Eval<bool>("local b = Hearthkit.ByteBuffer.New() return b ~= Hearthkit.ByteBuffer.New() and b == b"));
}

TEST_F(LuaBinderTest, MetamethodsOfTheClassAndItsObjects)
{
    struct Wrapper
    {
        std::string wrapped;
    };
    // The __call entry belongs to the class table, which arrives as the unused first argument, and
    // makes Wrap('inner') work as a constructor. The returned unique_ptr hands the new object over
    // to Lua.
    Class<Wrapper>(lua, "Wrap", "Hearthkit")
        .ClassMetamethod("__call", [](const lua::LuaTable&, const std::string& s)
                         { return std::make_unique<Wrapper>(Wrapper{s}); })
        .Metamethod("__index",
                    [](Wrapper& w, const std::string& key) -> std::optional<std::string>
                    {
                        if (key == "text")
                            return w.wrapped;
                        // An empty optional becomes nil, so an unknown key reads like a missing
                        // field.
                        return std::nullopt;
                    });
    EXPECT_EQ(Eval<std::string>("return Hearthkit.Wrap('inner').text"), "inner");
    EXPECT_TRUE(Eval<bool>("return Hearthkit.Wrap('inner').other == nil"));
    EXPECT_NE(ErrorOf("Hearthkit.Wrap()").find("bad arguments to 'Hearthkit.Wrap.__call'"), std::string::npos);
}

TEST_F(LuaBinderTest, ReopeningAClassAddsMembers)
{
    Class<Shape>(lua, "Shape").Static("Corners", [] { return 4; });
    // Square was bound to its base before Corners existed and still offers it, so later additions
    // to a base reach its derived classes: 4 + 4.
    EXPECT_EQ(Eval<int>("return Shape.Corners() + Square.Corners()"), 8);
}

TEST_F(LuaBinderTest, BaseClassesMustComeFirst)
{
    struct Late : Shape
    {
    };
    struct Unregistered
    {
    };
    struct Child : Unregistered
    {
    };
    // The failure comes at registration, as a C++ exception, before a script could meet a
    // half-built class.
    EXPECT_THROW(Class<Child>(lua, "Child").Base<Unregistered>(), std::logic_error);
    EXPECT_NO_THROW(Class<Late>(lua, "Late").Base<Shape>());
}

TEST_F(LuaBinderTest, UnregisteredClassesCannotBePushed)
{
    struct Hidden
    {
    };
    // Being static, the object can be used in the lambda without a capture and is still there when
    // the pointer is returned.
    static Hidden hidden;
    Class<Tools>(lua, "Tools", "Hearthkit").Static("Hidden", [] { return &hidden; });
    // Binding a function that returns an unknown class is accepted; the error appears when the
    // result is to be pushed.
    EXPECT_NE(ErrorOf("Hearthkit.Tools.Hidden()").find("is not registered with Lua"), std::string::npos);
}
} // namespace
} // namespace hk::test
