// Scripts reach the game's classes by name, and the shell's services work with script callbacks.
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "game/match/anim/AnimatorMono.h"
#include "game/shell/EventDispatcher.h"
#include "tests/scripting/ScriptingFixture.h"

using ExposedClassesTest = ScriptingFixture;
using engine::ScriptValue;

TEST_F(ExposedClassesTest, ExposedClassesAreReachableByName) {
  for (const char* name : {"AppQuitDefend", "Cache", "ClientNet", "DelayCallMgr", "EventDispatcher", "GlobalObjs",
                           "I18N", "LanguageMgr", "AppConst", "Base", "NetworkManager", "Util", "ParticleManager",
                           "PrefabBinder", "ResourceManager", "SpriteManager", "UiTool", "GuideMaskBhv",
                           "GameObject", "Transform", "Component", "Protocal", "NotiConst", "ManagerName", "LuaClient",
                           "CallLuaBehaviour", "ByteBuffer", "PanelMgr", "BasePanel", "AppFacade", "AnimationEventTrigger"})
    EXPECT_EQ(Eval(std::string("type(") + name + ")").AsString(), "table") << name;
  EXPECT_EQ(Eval("type(HideSeek.WrapCSObj)").AsString(), "table");
}

TEST_F(ExposedClassesTest, DelayedCallsRunScriptFunctionsOnce) {
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(R"(
    hits = {}
    local mgr = DelayCallMgr.instance
    mgr:Call(0.05, function() hits[#hits + 1] = 'plain' end)
    mgr:Call('tag', 0.05, function() hits[#hits + 1] = 'first' end)
    mgr:Call('tag', 0.05, function() hits[#hits + 1] = 'second' end)
    mgr:Call('gone', 0.05, function() hits[#hits + 1] = 'cancelled' end)
    mgr:Cancel('gone')
  )"));
  for (int i = 0; i < 5; ++i) engine::Engine::Frame(1.0f / 30);
  EXPECT_EQ(Eval("table.concat(hits, ',')").AsString(), "plain,second");
}

TEST_F(ExposedClassesTest, EventHandlersFromScriptsRegisterAndUnregisterByFunction) {
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(R"(
    got = {}
    function OnEvt(args) got[#got + 1] = tostring(args[1]) .. ':' .. tostring(args[2]) end
    EventDispatcher.instance:Regist('Script_Test', OnEvt)
  )"));
  EventDispatcher::instance().DispatchEvent("Script_Test", {engine::Value(5), engine::Value("x")});
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(
      "EventDispatcher.instance:DispatchEvent('Script_Test', 6, 'y'); EventDispatcher.instance:UnRegist('Script_Test', OnEvt)"));
  EventDispatcher::instance().DispatchEvent("Script_Test", {engine::Value(7)});
  EXPECT_EQ(Eval("table.concat(got, ',')").AsString(), "5:x,6:y");
  EventDispatcher::instance().ClearEvents("Script_Test");
}

TEST_F(ExposedClassesTest, CacheFromScripts) {
  engine::PlayerPrefs::Open((dir / "prefs.json").string());
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(
      "Cache.Set('k', 'v'); Cache.JsonSet('j', 'a', '1'); Cache.JsonSet('j', 'a', '2')"));
  EXPECT_EQ(Eval("Cache.Get('k', 'none') .. Cache.Get('missing', 'none') .. Cache.JsonGet('j', 'a', '0')").AsString(),
            "vnone2");
  engine::PlayerPrefs::DeleteAll();
}

TEST_F(ExposedClassesTest, ByteBufferRoundTripAndBounds) {
  EXPECT_EQ(Eval(R"((function()
    local b = ByteBuffer()
    b:WriteShort(258); b:WriteInt(-2); b:WriteBytes('xy'); b:WriteByte(7)
    local r = ByteBuffer(b:ToBytes())
    return table.concat({ b:Length(), r:ReadShort(), r:ReadInt(), r:ReadBytes(2), r:ReadByte() }, ',')
  end)())").AsString(), "9,258,-2,xy,7");
  LogCapture log;
  EXPECT_FALSE(LuaManager::instance()->lua->DoString("ByteBuffer('a'):ReadShort()"));
  EXPECT_TRUE(log.Has("read past the end"));
}

TEST_F(ExposedClassesTest, AnimationEventsReachAScriptCallback) {
  auto* go = engine::GameObject::Create("Body");
  auto* trigger = go->AddComponent<AnimationEventTrigger>();
  LuaManager::instance()->lua->SetGlobal("trigger", ScriptValue(static_cast<engine::Object*>(trigger)));
  ASSERT_TRUE(LuaManager::instance()->lua->DoString("events = {} trigger.aniEvent = function(m) events[#events + 1] = m end"));
  trigger->AniMsgStr("swing");
  ASSERT_TRUE(LuaManager::instance()->lua->DoString("trigger:AniMsgStr('land'); trigger.aniEvent = nil"));
  trigger->AniMsgStr("ignored");
  EXPECT_EQ(Eval("table.concat(events, ',')").AsString(), "swing,land");
}
