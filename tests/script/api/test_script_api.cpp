// The framework's classes as scripts see them: names, modules, assignment rules, the object
// wrapper and the byte buffer.

#include "app/AppConst.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "script/LuaCall.h"
#include "script/api/ScriptApiFixture.h"
#include "script/binding/Binder.h"

namespace hk::test
{
namespace
{
// Checks the framework classes from the Lua side in two ways: against a table of expected members,
// and by running scripts that use them. CheckClasses walks the table and hands each entry to
// CheckMember, which compares the call form written in the entry with what the binder reports for
// that name. The other tests run Lua through the fixture and compare results, error texts and C++
// statics. Classes in a second, pending table are checked one test each and skipped until they are
// registered.
class FrameworkApiTest : public ScriptApiTest
{
};

// The framework's classes and the members scripts call them by, as their tables list them.
// A member is written with its call form: ".Name" a static function, ":Name" a method,
// "Name" a variable of the objects, "Name=" one that scripts may assign, "$Name" a static
// variable, "$Name=" an assignable one, "#Name" a constant, "New" a constructor, "-New" no
// constructor (behaviours), "()" a class that scripts call.
struct ClassMembers
{
    // Full name including the module, such as Hearthkit.Util. It is the key for the registry
    // look-up as well as the label in failure messages.
    const char* name;
    // Entries in the notation above. A wrong prefix or a forgotten "=" makes the check fail even
    // when the class does have the member.
    std::vector<const char*> members;
};

// The check goes one way: a listed member must exist in its form, but a member that a class offers
// beyond this list goes unreported. Access is checked both ways, so a variable listed without "="
// fails when scripts can assign it.
const std::vector<ClassMembers> FRAMEWORK_CLASSES = {
    {"ClientNet",
     {"-New", ":Init", ":Connect", ":Send", ":Resend", ":GetNextSession", ":AddNetStateListener", ":Disconnect",
      ":Close", ":checkIfHasCachePacks", ":ClearMsgQueue", "isConnect", "resendTarget=", "enableCrypt=", "$instance"}},
    {"Cache", {"New", ".Get", ".Set", ".JsonGet", ".JsonSet", ".JsonClear"}},
    {"EventDispatcher", {"New", ":Regist", ":UnRegist", ":DispatchEvent", ":ClearEvents", "$instance"}},
    {"GlobalObjs",
     {"New", "$s_canvas=", "$s_uicamera=", "$s_topPanel=", "$s_windowPanel=", "$s_gamePanel=", "$s_bgPanel="}},
    {"ResourceManager",
     {"New", ":Init", ":GetResourceItem", ":InstantiateGameObject", ":FreeResource", ":Uri2Id", "$instance"}},
    {"PrefabBinder", {"-New", ":GetObj", "items="}},
    {"DelayCallMgr", {"-New", ":Call", ":Cancel", ":Clear", "$instance"}},
    {"SpriteManager", {"New", ":Init", ":GetSprite", ":SetSprite", "$instance"}},
    {"I18N",
     {"New", ":Init", ":Reload", ".GetStr", ":GetString", ":getSeparateResString", ":getResString", "$instance"}},
    {"LanguageMgr", {"New", ":Init", ":ChangeLanguageType", "language=", "languageIndex", "$instance"}},
    {"AppQuitDefend", {"New", ".Init", ".DontQuit", ".DoQuit"}},
    {"Hearthkit.Util",
     {"New",
      ".Int",
      ".Float",
      ".Long",
      ".Random",
      ".Uid",
      ".GetTime",
      ".Child",
      ".Peer",
      ".md5",
      ".md5file",
      ".ClearChild",
      ".ClearMemory",
      ".AppContentPath",
      ".Log",
      ".LogGreen",
      ".LogYellow",
      ".LogWarning",
      ".LogError",
      ".AddComponent",
      ".GetLuaFunc",
      ".GetFunction",
      ".LoadPrefab",
      ".CallMethod",
      ".ReadFileFromPath",
      ".CheckEnvironment",
      ".ReadXMLConfigFile",
      ".ReadXMLDoc",
      "$DataPath"}},
    {"Hearthkit.AppConst",
     {"New", "#DebugMode", "#ExampleMode", "#TimerInterval", "#GameFrameRate", "$AppName", "$LuaTempDir", "$ExtName",
      "$AppPrefix", "$WebUrl", "$FrameworkRoot",
      "$UserId=", "$SocketPort=", "$SocketAddress=", "$UseFileList=", "$LuaFileListName=", "$LuaSecretKey="}},
    {"Hearthkit.LuaHelper", {"-New", ".GetType", ".GetNetManager"}},
    {"Hearthkit.ByteBuffer",
     {"New",         ":Close",       ":WriteByte",   ":WriteInt",   ":WriteShort",  ":WriteLong",
      ":WriteFloat", ":WriteDouble", ":WriteString", ":WriteBytes", ":WriteBuffer", ":ReadByte",
      ":ReadInt",    ":ReadShort",   ":ReadLong",    ":ReadFloat",  ":ReadDouble",  ":ReadString",
      ":ReadBytes",  ":ReadBuffer",  ":ToBytes",     ":Flush"}},
    {"Hearthkit.LuaBehaviour", {"-New", ":OnInit", ":LoadAsset", ":RemoveClick", ":ClearClick"}},
    {"Hearthkit.NetworkManager",
     {"-New", ".GetInstance", ".SetOnRequestDataFun", ".SetOnResponseDataFun", ".GetNextSession", ".AddLuaProcessS2C",
      ".AddLuaProcessC2S", ".RemoveLuaProcessS2C", ".RemoveLuaProcessC2S", ".GetProtoBySession", ".OnSendData",
      ".SendData"}},
    {"Hearthkit.Base", {"-New"}},
    {"Hearthkit.WrapCSObj", {"()"}},
    {"ParticleManager", {"New", ":PlayParticle", ":ClearCache", "$instance"}},
    {"AStar", {"New", ".getInstance", ":SetData", ":AddET", ":SetETPos", ":GetETPos", ":ChangeETPos"}},
    {"UGUITool", {"New", ".SetText", ".SetButton", ".SetInputField", ".SetDropDown", ".SetToggle", ".SetSlider"}},
    {"PanelMgr", {"New",          ":Init",         ":GetPanelById", ":ShowPanel",    ":HidePanel",  ":HideAllPanels",
                  ":AddClick",    ":AddClickDown", ":AddClickExit", ":AddClickMove", ":AddClickUp", ":AddSliderMove",
                  ":AddAniEvent", ":Tween",        ":SetGray",      ":PlayVibrate",  ":PlaySound",  ":SetAds",
                  ":InitAds",     ":ShowAds",      ":setTMPText",   ":HasKey",       ":SetString",  ":GetString",
                  "$instance"}},
    {"BasePanel", {"-New", ":LuaBind", ":Show", ":Hide"}},
    {"AnimationEventTrigger", {"-New", ":AniMsgStr", "aniEvent="}},
    {"GuideMaskBhv", {"-New", ":DoGuide", "target="}},
    {"EventListen", {"-New", ".Get", "click=", "down=", "up=", "move=", "exit="}},
};

// Classes whose subsystems are being built: checked once their class is registered.
const std::vector<ClassMembers> PENDING_CLASSES = {};

// "" when the class offers the member in its form, else what is wrong.
std::string CheckMember(lua::LuaState& state, const char* className, std::string member)
{
    // The dereference needs a registered class, because DescribeMember gives an empty optional for
    // an unknown one. CheckClasses asserts the registration before it calls here.
    auto kinds = [&](const std::string& name) { return *lua::DescribeMember(state, className, name); };
    // The three special entries are handled before the prefix is looked at. Further down, "New" or
    // "()" would be taken for the name of an object variable and reported as missing.
    if (member == "()")
        return kinds("__call").classMetamethod ? "" : "scripts cannot call the class";
    // Any() looks at every kind of member, so a behaviour fails here whatever New is registered
    // as.
    if (member == "-New")
        return kinds("New").Any() ? "a behaviour with New" : "";
    // New is called on the class table, with no object before it, so a New registered as a method
    // does not count as a constructor.
    if (member == "New")
        return kinds("New").function && !kinds("New").method ? "" : "no New";
    const char form = member.front();
    if (form == '.' || form == ':')
    {
        // The function flag is expected for static functions and methods alike; the method flag
        // tells the two apart.
        const lua::MemberKinds k = kinds(member.substr(1));
        if (!k.function)
            return "missing";
        // Compares the wanted form with the registered one. ":Init" on a static function compares
        // true with false and gives "not a method"; ".Get" on a method compares false with true
        // and gives "a method, not static".
        return (form == ':') == k.method ? "" : form == ':' ? "not a method" : "a method, not static";
    }
    if (form == '#')
        return kinds(member.substr(1)).constant ? "" : "no constant";
    const bool isStatic = form == '$';
    const bool assignable = member.back() == '=';
    // Cuts off the "$" prefix and the "=" suffix where present. "$UserId=" has 8 characters, so 8
    // - 1 - 1 = 6 are taken from position 1, giving "UserId"; "items=" gives 5 from position 0.
    const std::string name = member.substr(isStatic ? 1 : 0, member.size() - (isStatic ? 1 : 0) - (assignable ? 1 : 0));
    const lua::MemberKinds k = kinds(name);
    // Static and object variables are looked up separately, so one registered as the other kind
    // counts as missing.
    if (!(isStatic ? k.staticProperty : k.property))
        return "missing";
    // A mismatch in either direction is an error: "target=" on a variable without write access
    // gives "read-only", and "$DataPath" on a writable one gives "assignable".
    if ((isStatic ? k.staticWritable : k.writable) != assignable)
        return assignable ? "read-only" : "assignable";
    return "";
}

void CheckClasses(lua::LuaState& state, const std::vector<ClassMembers>& classes)
{
    for (const ClassMembers& cls : classes)
    {
        // The empty member name only probes whether the class is registered. ASSERT_TRUE returns
        // from this function on a failure, so the classes after an unregistered one are not
        // checked in that run.
        ASSERT_TRUE(lua::DescribeMember(state, cls.name, "").has_value()) << cls.name << " is not registered";
        // EXPECT_EQ carries on after a failure, so a single run reports every wrong member of the
        // class.
        for (const char* member : cls.members)
            EXPECT_EQ(CheckMember(state, cls.name, member), "") << cls.name << " " << member;
    }
}

TEST_F(FrameworkApiTest, EveryClassHasItsMembersInTheirCallForms)
{
    // A failed assertion inside the helper ends only the helper; the script checks below still
    // run.
    CheckClasses(State(), FRAMEWORK_CLASSES);
    EXPECT_TRUE(Eval<bool>("return type(MyEventHandler) == 'table' and type(Debugger.Log) == 'function'"));
    // The type look-up answers the class tables by their full names.
    EXPECT_TRUE(Eval<bool>("return Hearthkit.LuaHelper.GetType('Hearthkit.Util') == Hearthkit.Util"));
    // The look-up must also reach classes outside the Hearthkit module.
    EXPECT_TRUE(Eval<bool>("return Hearthkit.LuaHelper.GetType('Engine.GameObject') == Engine.GameObject"));
    // An unknown type name gives nil and raises no error, so scripts can test for a class.
    EXPECT_TRUE(Eval<bool>("return Hearthkit.LuaHelper.GetType('Hearthkit.Nothing') == nil"));
    EXPECT_TRUE(Eval<bool>("return Hearthkit.LuaHelper.GetNetManager() == Hearthkit.NetworkManager.GetInstance()"));
}

// Takes one table entry as its parameter, so each pending class becomes a test of its own and a
// skip affects that class alone.
class PendingClassTest : public ScriptApiTest, public ::testing::WithParamInterface<ClassMembers>
{
};

TEST_P(PendingClassTest, HasItsMembersOnceRegistered)
{
    // Registration alone turns the check on: the table entry needs no change when the class
    // arrives.
    if (!lua::DescribeMember(State(), GetParam().name, ""))
        GTEST_SKIP() << GetParam().name << " is not registered yet";
    CheckClasses(State(), {GetParam()});
}

// GoogleTest reports a parameterized suite that yields no tests as a failure. The pending table
// may be empty, so that has to be allowed here.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PendingClassTest);
// The class name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and wants the names unique, which limits the names the pending table can hold.
INSTANTIATE_TEST_SUITE_P(Classes, PendingClassTest, ::testing::ValuesIn(PENDING_CLASSES),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(FrameworkApiTest, OnlyReadWriteVariablesMayBeAssigned)
{
    // Covers static variables without write access, constants, and a variable of an engine class,
    // all of which must be refused with the same wording.
    const char* readOnly[] = {"Hearthkit.Util.DataPath = 'x'",        "Hearthkit.AppConst.AppName = 'x'",
                              "Hearthkit.AppConst.WebUrl = 'x'",      "Hearthkit.AppConst.DebugMode = true",
                              "Hearthkit.AppConst.GameFrameRate = 1", "Engine.Time.deltaTime = 1"};
    for (const char* code : readOnly)
        EXPECT_NE(ErrorOf(code).find("read-only"), std::string::npos) << code;
    // The refused assignment must not have reached the C++ variable before the error was raised.
    EXPECT_EQ(AppConst::AppName, "Hearthkit");

    // One string, one number and one boolean, so that each conversion from Lua to a C++ static is
    // exercised.
    Run("Hearthkit.AppConst.UserId = 'u-17' Hearthkit.AppConst.SocketPort = 4000 "
        "Hearthkit.AppConst.UseFileList = false");
    EXPECT_EQ(AppConst::UserId, "u-17");
    EXPECT_EQ(AppConst::SocketPort, 4000);
    EXPECT_FALSE(AppConst::UseFileList);
    // Reading back through Lua shows that scripts see the live C++ variable after the assignment.
    EXPECT_EQ(Eval<std::string>("return Hearthkit.AppConst.UserId"), "u-17");
    EXPECT_EQ(Eval<double>("return Hearthkit.AppConst.GameFrameRate"), AppConst::GameFrameRate);
    EXPECT_EQ(Eval<std::string>("return Hearthkit.AppConst.LuaFileListName"), "LuaFileList.lua");
    // These statics belong to the process and not to the Lua state, so without these three lines
    // later tests would see "u-17", 4000 and false.
    AppConst::UserId.clear();
    AppConst::SocketPort = 0;
    AppConst::UseFileList = true;
}

TEST_F(FrameworkApiTest, UtilFromScripts)
{
    // Int must give 2 for the number 2.5 and 40 for the string '40'. Rounding 2.5 up would make
    // the sum 43.
    EXPECT_EQ(Eval<double>("return Hearthkit.Util.Int(2.5) + Hearthkit.Util.Int('40')"), 42);
    EXPECT_NE(ErrorOf("Hearthkit.Util.Int('x')").find("Input string was not in a correct format."), std::string::npos);
    EXPECT_EQ(Eval<std::string>("return Hearthkit.Util.md5('')"), "d41d8cd98f00b204e9800998ecf8427e");
    // A file that cannot be read must surface in the script as an error with this prefix, not as
    // an empty digest.
    EXPECT_NE(ErrorOf("Hearthkit.Util.md5file('/no/such/file')").find("md5file() fail, error:"), std::string::npos);
    // Two numbers take the integer form: truncated, maximum excluded.
    EXPECT_TRUE(Eval<bool>(R"(
        for i = 1, 200 do
            local r = Hearthkit.Util.Random(1.9, 3.9)
            if r ~= 1 and r ~= 2 then return false end
        end
        return true)"));
    // Twice returns two values to show that CallMethod collects all results in a table: the
    // argument list { 21 } gives r[1] = 42 and r[2] = 'ok', joined to "42ok".
    State().DoString("Mod = { Twice = function(a) return a * 2, 'ok' end }");
    EXPECT_EQ(Eval<std::string>("local r = Hearthkit.Util.CallMethod('Mod', 'Twice', { 21 }) return r[1] .. r[2]"),
              "42ok");
    // Calling a function that does not exist gives nil and a log entry; the script itself carries
    // on.
    EXPECT_TRUE(Eval<bool>("return Hearthkit.Util.CallMethod('Mod', 'Nope') == nil"));
    EXPECT_TRUE(log.Contains("Lua function Mod.Nope not exists"));
    EXPECT_EQ(Eval<double>("return Hearthkit.Util.GetLuaFunc('Mod', 'Twice')(4)"), 8);
    EXPECT_TRUE(Eval<bool>("return Hearthkit.Util.GetFunction('Mod', 'None', false) == nil"));
    EXPECT_TRUE(Eval<bool>("return Hearthkit.Util.CheckEnvironment()"));
    EXPECT_TRUE(Eval<bool>("return tostring(Hearthkit.Util.New()):find('Util') ~= nil"));
}

TEST_F(FrameworkApiTest, WrapperReadsPropertiesByName)
{
    engine::GameObject* go = engine::GameObject::Create("Hero");
    go->SetActive(false);
    // Returns two known properties and one unknown name, all read through the wrapper, so a single
    // call covers both outcomes.
    State().DoString("Wrap = function(x) local w = Hearthkit.WrapCSObj(x) return w.name, w.activeSelf, w.nothing end");
    // The C++ pointer is turned into a Lua value first, so the wrapper receives the object just as
    // a script would.
    std::vector<lua::LuaValue> r = Host().GetLuaFunc("Wrap").CallValues(std::vector<lua::LuaValue>{LuaCall::Value(go)});
    // A trailing nil still counts as a result, so three values are expected. The assertion also
    // guards the indexing below.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].String(), "Hero");
    EXPECT_FALSE(r[1].Boolean());
    EXPECT_TRUE(r[2].IsNil());
    // Base-class properties too, and names are case-sensitive.
    State().DoString(
        "WrapT = function(x) local w = Hearthkit.WrapCSObj(x) return w.childCount, w.gameObject, w.Name end");
    // The same wrapper function now gets a Transform: childCount is 0 because nothing was parented
    // to it, and "Name" must not match "name".
    r = Host().GetLuaFunc("WrapT").CallValues(std::vector<lua::LuaValue>{LuaCall::Value(go->transform())});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].Number(), 0);
    // An object-valued property arrives as a bound object, not as its name or a plain table.
    EXPECT_EQ(r[1].type(), LUA_TUSERDATA);
    EXPECT_TRUE(r[2].IsNil());

    // No argument, nil, a plain table and a surplus argument must all be refused. The last entry
    // calls the wrapper's __index directly with no arguments, which must also end in a Lua error.
    const char* faults[] = {"Hearthkit.WrapCSObj()", "Hearthkit.WrapCSObj(nil)", "Hearthkit.WrapCSObj({})",
                            "Hearthkit.WrapCSObj(1, 2)",
                            "getmetatable(Hearthkit.WrapCSObj(Hearthkit.ByteBuffer.New())).__index()"};
    for (const char* code : faults)
        EXPECT_FALSE(ErrorOf(code).empty()) << code;
}

TEST_F(FrameworkApiTest, ByteBufferFromScripts)
{
    // Fixes the byte layout: the short 1 is written low byte first as 01 00, but the float 1.0
    // high byte first as 3F 80 00 00. The outer parentheses in the script keep only the string and
    // drop the replacement count that gsub also returns.
    EXPECT_EQ(Eval<std::string>(R"(
        local b = Hearthkit.ByteBuffer.New()
        b:WriteShort(1)
        b:WriteFloat(1.0)
        return (b:ToBytes():gsub('.', function(c) return string.format('%02X ', c:byte()) end)))"),
              "01 00 3F 80 00 00 ");
    // New(nil) gives a buffer for writing, as New() does, and New with bytes gives one for
    // reading. The bytes carry no type marks, so reads must follow the order of the writes. 'hé'
    // covers a character of more than one byte, and '\0\1' shows that a zero byte does not end the
    // data.
    EXPECT_TRUE(Eval<bool>(R"(
        local w = Hearthkit.ByteBuffer.New(nil)
        w:WriteByte(7) w:WriteInt(-5) w:WriteLong(1234567) w:WriteDouble(0.1) w:WriteString('hé') w:WriteBuffer('\0\1')
        local r = Hearthkit.ByteBuffer.New(w:ToBytes())
        return r:ReadByte() == 7 and r:ReadInt() == -5 and r:ReadLong() == 1234567 and r:ReadDouble() == 0.1
           and r:ReadString() == 'hé' and r:ReadBuffer() == '\0\1')"));
    // Writing after Close must raise an error that scripts can catch.
    EXPECT_NE(ErrorOf("local b = Hearthkit.ByteBuffer.New() b:Close() b:WriteByte(1)").find("closed"),
              std::string::npos);
    // An empty string, unlike nil, opens a buffer for reading that holds nothing, so the first
    // read already runs past the end.
    EXPECT_NE(ErrorOf("local b = Hearthkit.ByteBuffer.New('') b:ReadInt()").find("beyond the end"), std::string::npos);
    // 256 is one above the largest byte value; it must be refused, not wrapped to 0.
    EXPECT_FALSE(ErrorOf("Hearthkit.ByteBuffer.New():WriteByte(256)").empty());
}
} // namespace
} // namespace hk::test
