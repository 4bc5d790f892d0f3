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
class FrameworkApiTest : public ScriptApiTest
{
};

TEST_F(FrameworkApiTest, EveryClassIsRegisteredUnderItsModule)
{
    const char* names[] = {"Hearthkit.Util",
                           "Hearthkit.AppConst",
                           "Hearthkit.LuaHelper",
                           "Hearthkit.ByteBuffer",
                           "Hearthkit.LuaBehaviour",
                           "Hearthkit.Base",
                           "Hearthkit.WrapCSObj",
                           "GlobalObjs",
                           "DelayCallMgr",
                           "ResourceManager",
                           "PrefabBinder",
                           "Cache",
                           "AppQuitDefend",
                           "Engine.GameObject",
                           "Engine.Transform",
                           "Engine.RectTransform",
                           "Engine.Behaviour",
                           "Engine.Time",
                           "Engine.Application",
                           "Engine.PlayerPrefs",
                           "Engine.RuntimePlatform",
                           "Engine.Vector2",
                           "Engine.Vector3",
                           "Engine.Action",
                           "Engine.Action_GameObject"};
    for (const char* name : names)
        EXPECT_TRUE(Eval<bool>(std::string("return type(") + name + ") == 'table'")) << name;
    // The type look-up answers the class tables by their full names.
    EXPECT_TRUE(Eval<bool>("return Hearthkit.LuaHelper.GetType('Hearthkit.Util') == Hearthkit.Util"));
    EXPECT_TRUE(Eval<bool>("return Hearthkit.LuaHelper.GetType('Engine.GameObject') == Engine.GameObject"));
    EXPECT_TRUE(Eval<bool>("return Hearthkit.LuaHelper.GetType('Hearthkit.Nothing') == nil"));
}

TEST_F(FrameworkApiTest, OnlyReadWriteVariablesMayBeAssigned)
{
    const char* readOnly[] = {"Hearthkit.Util.DataPath = 'x'",        "Hearthkit.AppConst.AppName = 'x'",
                              "Hearthkit.AppConst.WebUrl = 'x'",      "Hearthkit.AppConst.DebugMode = true",
                              "Hearthkit.AppConst.GameFrameRate = 1", "Engine.Time.deltaTime = 1"};
    for (const char* code : readOnly)
        EXPECT_NE(ErrorOf(code).find("read-only"), std::string::npos) << code;
    EXPECT_EQ(AppConst::AppName, "Hearthkit");

    Run("Hearthkit.AppConst.UserId = 'u-17' Hearthkit.AppConst.SocketPort = 4000 "
        "Hearthkit.AppConst.UseFileList = false");
    EXPECT_EQ(AppConst::UserId, "u-17");
    EXPECT_EQ(AppConst::SocketPort, 4000);
    EXPECT_FALSE(AppConst::UseFileList);
    EXPECT_EQ(Eval<std::string>("return Hearthkit.AppConst.UserId"), "u-17");
    EXPECT_EQ(Eval<double>("return Hearthkit.AppConst.GameFrameRate"), AppConst::GameFrameRate);
    EXPECT_EQ(Eval<std::string>("return Hearthkit.AppConst.LuaFileListName"), "LuaFileList.lua");
    AppConst::UserId.clear();
    AppConst::SocketPort = 0;
    AppConst::UseFileList = true;
}

TEST_F(FrameworkApiTest, UtilFromScripts)
{
    EXPECT_EQ(Eval<double>("return Hearthkit.Util.Int(2.5) + Hearthkit.Util.Int('40')"), 42);
    EXPECT_NE(ErrorOf("Hearthkit.Util.Int('x')").find("Input string was not in a correct format."), std::string::npos);
    EXPECT_EQ(Eval<std::string>("return Hearthkit.Util.md5('')"), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_NE(ErrorOf("Hearthkit.Util.md5file('/no/such/file')").find("md5file() fail, error:"), std::string::npos);
    // Two numbers take the integer form: truncated, maximum excluded.
    EXPECT_TRUE(Eval<bool>(R"(
        for i = 1, 200 do
            local r = Hearthkit.Util.Random(1.9, 3.9)
            if r ~= 1 and r ~= 2 then return false end
        end
        return true)"));
    State().DoString("Mod = { Twice = function(a) return a * 2, 'ok' end }");
    EXPECT_EQ(Eval<std::string>("local r = Hearthkit.Util.CallMethod('Mod', 'Twice', { 21 }) return r[1] .. r[2]"),
              "42ok");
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
    State().DoString("Wrap = function(x) local w = Hearthkit.WrapCSObj(x) return w.name, w.activeSelf, w.nothing end");
    std::vector<lua::LuaValue> r = Host().GetLuaFunc("Wrap").CallValues(std::vector<lua::LuaValue>{LuaCall::Value(go)});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].String(), "Hero");
    EXPECT_FALSE(r[1].Boolean());
    EXPECT_TRUE(r[2].IsNil());
    // Base-class properties too, and names are case-sensitive.
    State().DoString(
        "WrapT = function(x) local w = Hearthkit.WrapCSObj(x) return w.childCount, w.gameObject, w.Name end");
    r = Host().GetLuaFunc("WrapT").CallValues(std::vector<lua::LuaValue>{LuaCall::Value(go->transform())});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].Number(), 0);
    EXPECT_EQ(r[1].type(), LUA_TUSERDATA);
    EXPECT_TRUE(r[2].IsNil());

    const char* faults[] = {"Hearthkit.WrapCSObj()", "Hearthkit.WrapCSObj(nil)", "Hearthkit.WrapCSObj({})",
                            "Hearthkit.WrapCSObj(1, 2)",
                            "getmetatable(Hearthkit.WrapCSObj(Hearthkit.ByteBuffer.New())).__index()"};
    for (const char* code : faults)
        EXPECT_FALSE(ErrorOf(code).empty()) << code;
}

TEST_F(FrameworkApiTest, ByteBufferFromScripts)
{
    EXPECT_EQ(Eval<std::string>(R"(
        local b = Hearthkit.ByteBuffer.New()
        b:WriteShort(1)
        b:WriteFloat(1.0)
        return (b:ToBytes():gsub('.', function(c) return string.format('%02X ', c:byte()) end)))"),
              "01 00 3F 80 00 00 ");
    EXPECT_TRUE(Eval<bool>(R"(
        local w = Hearthkit.ByteBuffer.New(nil)
        w:WriteByte(7) w:WriteInt(-5) w:WriteLong(1234567) w:WriteDouble(0.1) w:WriteString('hé') w:WriteBuffer('\0\1')
        local r = Hearthkit.ByteBuffer.New(w:ToBytes())
        return r:ReadByte() == 7 and r:ReadInt() == -5 and r:ReadLong() == 1234567 and r:ReadDouble() == 0.1
           and r:ReadString() == 'hé' and r:ReadBuffer() == '\0\1')"));
    EXPECT_NE(ErrorOf("local b = Hearthkit.ByteBuffer.New() b:Close() b:WriteByte(1)").find("closed"),
              std::string::npos);
    EXPECT_NE(ErrorOf("local b = Hearthkit.ByteBuffer.New('') b:ReadInt()").find("beyond the end"), std::string::npos);
    EXPECT_FALSE(ErrorOf("Hearthkit.ByteBuffer.New():WriteByte(256)").empty());
}
} // namespace
} // namespace hk::test
