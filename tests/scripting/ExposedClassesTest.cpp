// Scripts reach the game's classes by name, and the shell's services work with script callbacks.
#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/ui/Selectable.h"
#include "game/match/anim/AnimatorMono.h"
#include "game/scripting/LuaBehaviour.h"
#include "game/shell/EventDispatcher.h"
#include "tests/scripting/ScriptingFixture.h"

using ExposedClassesTest = ScriptingFixture;
using engine::ScriptValue;

TEST_F(ExposedClassesTest, ExposedClassesAreReachableByName) {
  // A bound class appears to scripts as a global table, while a name that was never bound
  // evaluates to "nil" and fails here with the name printed.
  for (const char* name : {"AppQuitDefend", "Cache", "ClientNet", "DelayCallMgr", "EventDispatcher", "GlobalObjs",
                           "I18N", "LanguageMgr", "AppConst", "Base", "NetworkManager", "Util", "ParticleManager",
                           "PrefabBinder", "ResourceManager", "SpriteManager", "UiTool", "GuideMaskBhv",
                           "GameObject", "Transform", "Component", "Protocal", "NotiConst", "ManagerName", "LuaClient",
                           "CallLuaBehaviour", "ByteBuffer", "PanelMgr", "BasePanel", "AppFacade", "AnimationEventTrigger",
                           "LuaBehaviour", "LuaHelper"})
    EXPECT_EQ(Eval(std::string("type(") + name + ")").AsString(), "table") << name;
  // This class is bound inside a HideSeek table and not as a global, so the lookup also proves
  // that the outer table exists.
  EXPECT_EQ(Eval("type(HideSeek.WrapCSObj)").AsString(), "table");
}

TEST_F(ExposedClassesTest, DelayedCallsRunScriptFunctionsOnce) {
  // Covers calls with and without a tag. Reusing a tag replaces the pending call, so 'first' must
  // never appear, and Cancel removes a pending call by its tag.
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(R"(
    hits = {}
    local mgr = DelayCallMgr.instance
    mgr:Call(0.05, function() hits[#hits + 1] = 'plain' end)
    mgr:Call('tag', 0.05, function() hits[#hits + 1] = 'first' end)
    mgr:Call('tag', 0.05, function() hits[#hits + 1] = 'second' end)
    mgr:Call('gone', 0.05, function() hits[#hits + 1] = 'cancelled' end)
    mgr:Cancel('gone')
  )"));
  // Five frames make about 0.167 seconds, well past the 0.05 delay, so a call that was wrongly
  // kept after firing would have time to show up twice.
  for (int i = 0; i < 5; ++i) engine::Engine::Frame(1.0f / 30);
  EXPECT_EQ(Eval("table.concat(hits, ',')").AsString(), "plain,second");
}

TEST_F(ExposedClassesTest, EventHandlersFromScriptsRegisterAndUnregisterByFunction) {
  // OnEvt is a named global because the same function must be passed to both Regist and UnRegist;
  // a new closure would be a different function. Event arguments arrive in one table, counted from
  // 1.
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(R"(
    got = {}
    function OnEvt(args) got[#got + 1] = tostring(args[1]) .. ':' .. tostring(args[2]) end
    EventDispatcher.instance:Regist('Script_Test', OnEvt)
  )"));
  EventDispatcher::instance().DispatchEvent("Script_Test", {engine::Value(5), engine::Value("x")});
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(
      "EventDispatcher.instance:DispatchEvent('Script_Test', 6, 'y'); EventDispatcher.instance:UnRegist('Script_Test', OnEvt)"));
  // Sent after the handler was removed, so the 7 must not show up in got.
  EventDispatcher::instance().DispatchEvent("Script_Test", {engine::Value(7)});
  EXPECT_EQ(Eval("table.concat(got, ',')").AsString(), "5:x,6:y");
  // The dispatcher is a shared instance that outlives the script state of this test, so the event
  // name is cleared for whoever comes next.
  EventDispatcher::instance().ClearEvents("Script_Test");
}

TEST_F(ExposedClassesTest, CacheFromScripts) {
  // Stores the preferences under the fixture's directory, which keeps the test away from real
  // saved settings.
  engine::PlayerPrefs::Open((dir / "prefs.json").string());
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(
      "Cache.Set('k', 'v'); Cache.JsonSet('j', 'a', '1'); Cache.JsonSet('j', 'a', '2')"));
  // Joins three results: the stored 'v', the fallback 'none' for a missing key, and '2', because
  // the second JsonSet replaced the value of the same field.
  EXPECT_EQ(Eval("Cache.Get('k', 'none') .. Cache.Get('missing', 'none') .. Cache.JsonGet('j', 'a', '0')").AsString(),
            "vnone2");
  // Leaves the shared preferences empty, so values written here cannot affect a later test.
  engine::PlayerPrefs::DeleteAll();
}

TEST_F(ExposedClassesTest, ByteBufferRoundTripAndBounds) {
  // The length of 9 is 2 + 4 + 2 + 1, so WriteBytes adds no length of its own and the reader must
  // be told how many bytes to take. Reads have to follow the order and widths of the writes.
  EXPECT_EQ(Eval(R"((function()
    local b = ByteBuffer()
    b:WriteShort(258); b:WriteInt(-2); b:WriteBytes('xy'); b:WriteByte(7)
    local r = ByteBuffer(b:ToBytes())
    return table.concat({ b:Length(), r:ReadShort(), r:ReadInt(), r:ReadBytes(2), r:ReadByte() }, ',')
  end)())").AsString(), "9,258,-2,xy,7");
  LogCapture log;
  // One byte is available and a short needs two. The read must raise a script error and not return
  // a half-filled value.
  EXPECT_FALSE(LuaManager::instance()->lua->DoString("ByteBuffer('a'):ReadShort()"));
  EXPECT_TRUE(log.Has("read past the end"));
}

TEST_F(ExposedClassesTest, AnimationEventsReachAScriptCallback) {
  auto* go = engine::GameObject::Create("Body");
  auto* trigger = go->AddComponent<AnimationEventTrigger>();
  // The component is passed as its engine::Object base, the form in which these tests hand engine
  // objects to scripts.
  LuaManager::instance()->lua->SetGlobal("trigger", ScriptValue(static_cast<engine::Object*>(trigger)));
  ASSERT_TRUE(LuaManager::instance()->lua->DoString("events = {} trigger.aniEvent = function(m) events[#events + 1] = m end"));
  trigger->AniMsgStr("swing");
  // Calling the method from the script takes the same route to the callback as the call from C++.
  // Setting aniEvent to nil detaches it, so the message after this is dropped without an error.
  ASSERT_TRUE(LuaManager::instance()->lua->DoString("trigger:AniMsgStr('land'); trigger.aniEvent = nil"));
  trigger->AniMsgStr("ignored");
  EXPECT_EQ(Eval("table.concat(events, ',')").AsString(), "swing,land");
}

TEST_F(ExposedClassesTest, ScriptBehavioursHearTheirObjectsLifecycleAndHandleClicks) {
  // No script name is set on the first object, so the behaviour finds this table by the object's
  // own name, Door. Each callback receives the game object, which is how note can read go.name.
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(R"(
    Door = { calls = {}, clicks = {} }
    local function note(what) return function(go) Door.calls[#Door.calls + 1] = what .. ':' .. go.name end end
    Door.Awake = note('Awake'); Door.Start = note('Start'); Door.OnDisable = note('OnDisable')
    Door.OnDestroy = note('OnDestroy')  -- no OnEnable: simply not called
  )"));
  // Started before the component is added, so that an error about the missing OnEnable would be
  // counted in the check further down.
  LogCapture log;
  auto* door = engine::GameObject::Create("Door");
  auto* behaviour = door->AddComponent<LuaBehaviour>();
  auto* knob = engine::GameObject::Create("Knob");
  auto* button = knob->AddComponent<engine::Button>();
  auto* plain = engine::GameObject::Create("Plain");
  // Gives Start a frame to run, so it is recorded before the object is disabled.
  engine::Engine::Frame(1.0f / 30);
  auto* lua = LuaManager::instance()->lua.get();
  lua->SetGlobal("door", engine::ScriptValue(static_cast<engine::Object*>(behaviour)));
  lua->SetGlobal("knob", engine::ScriptValue(static_cast<engine::Object*>(knob)));
  lua->SetGlobal("plain", engine::ScriptValue(static_cast<engine::Object*>(plain)));
  // A failed assert raises a Lua error, which makes DoString return false and the test stop here.
  ASSERT_TRUE(lua->DoString(R"(
    assert(door.ScriptTable == 'Door' and door.scriptName == '')
    assert(door:AddClick(knob, function(b) Door.clicks[#Door.clicks + 1] = 'first:' .. b.name end))
    assert(not door:AddClick(plain, function() end))  -- no button there
  )"));
  button->onClick.Invoke();
  ASSERT_TRUE(lua->DoString("door:AddClick(knob, function(b) Door.clicks[#Door.clicks + 1] = 'second' end)"));
  button->onClick.Invoke();  // the second handler replaced the first
  // Handlers are kept one per button, so adding a second for the same knob leaves the count at 1.
  EXPECT_EQ(behaviour->clickCount(), 1);
  door->SetActive(false);
  engine::Destroy(door);
  // Destruction is completed in the course of a frame, so OnDestroy and the removal of click
  // handlers are checked only after this one.
  engine::Engine::Frame(1.0f / 30);
  button->onClick.Invoke();  // gone with the behaviour
  // The knob outlives the door, so the behaviour must take its listener off the button when it is
  // destroyed, or a later click would call into a dead object.
  EXPECT_EQ(button->onClick.listenerCount(), 0);
  EXPECT_EQ(Eval("table.concat(Door.calls, ',')").AsString(), "Awake:Door,Start:Door,OnDisable:Door,OnDestroy:Door");
  EXPECT_EQ(Eval("table.concat(Door.clicks, ',')").AsString(), "first:Knob,second");
  // The missing OnEnable and the refused AddClick on an object without a button are both normal
  // and must not log errors.
  EXPECT_EQ(std::count(log.types.begin(), log.types.end(), engine::LogType::Error), 0) << log.All();

  // Another object may speak for a named table.
  auto* panel = engine::GameObject::Create("Panel");
  // The object is inactive while the component is added, which holds Awake back until scriptName
  // is set. Otherwise the table would be looked up under the object's name, Panel.
  panel->SetActive(false);
  panel->AddComponent<LuaBehaviour>()->scriptName = "Door";
  panel->SetActive(true);
  // The first object left four entries, so the fifth comes from this one: it uses Door's table but
  // passes its own object.
  EXPECT_EQ(Eval("Door.calls[5]").AsString(), "Awake:Panel");
}

TEST_F(ExposedClassesTest, LuaHelperHandsScriptsTheManagers) {
  EXPECT_TRUE(Eval("LuaHelper.GetNetManager() == NetworkManager.GetInstance()").Truthy());
  EXPECT_TRUE(Eval("LuaHelper.GetResManager() == ResourceManager.instance").Truthy());
  EXPECT_TRUE(Eval("LuaHelper.GetPanelManager() == PanelMgr.instance").Truthy());
  // Two different managers must compare as unequal; without this the checks above would also pass
  // if every wrapped object counted as the same.
  EXPECT_FALSE(Eval("LuaHelper.GetNetManager() == ResourceManager.instance").Truthy());
  LogCapture log;
  // An unknown sound is logged but does not raise an error in the script, so DoString still
  // succeeds.
  ASSERT_TRUE(LuaManager::instance()->lua->DoString("LuaHelper.PlaySound('no_such_sound.wav'); LuaHelper.StopSound('x')"));
  EXPECT_TRUE(log.Has("no_such_sound.wav"));  // it reached the sound manager, which knows no such sound
}
