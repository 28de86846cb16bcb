// The Lua host: file list loading, the pump, calls by name, component calls, member reflection,
// quit interception, shutdown.
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneManager.h"
#include "game/scripting/CallLuaBehaviour.h"
#include "game/scripting/LuaCall.h"
#include "game/scripting/ObjectPool.h"
#include "game/scripting/WrapCSObj.h"
#include "tests/scripting/ScriptingFixture.h"

namespace {

class Lantern : public engine::Component {
 public:
  int charge = 7;
  std::string label = "lamp";
  bool WantsFrameCalls() const override { return false; }
};
HS_REGISTER_COMPONENT(Lantern, b.Field("charge", &Lantern::charge).Field("label", &Lantern::label));

class LuaHostTest : public ScriptingFixture {
 protected:
  // Starts the host with the given file list and reports completion.
  void Start(bool* done) {
    // The callback writes through the caller's pointer on a later frame, so the bool has to
    // outlive the load. The tests keep it as a local and run the frames before it goes out of
    // scope.
    LuaManager::instance()->InitStart([done] { *done = true; });
  }
};

}  // namespace

// Each file appends its own letter to one global string, so the final value shows both the order
// and the number of runs. A second run of B would show up as an extra letter.
TEST_F(LuaHostTest, FileListRunsEachFileOnceSkippingCommentsAndEmptyEntries) {
  Write("A.lua", "ran = (ran or '') .. 'A'");
  Write("B.lua", "ran = (ran or '') .. 'B'");
  Write("C.lua", "ran = (ran or '') .. 'C'");
  // The list mixes a name with its extension, a comment line that mentions a file, a bare name, a
  // blank line and CRLF endings. B must run once, from the bare name, and not because the comment
  // mentions it.
  Write("LuaFileList.lua", "A.lua\r\n-- B.lua is switched off\r\nB\r\n\r\nC.lua\r\n");
  bool done = false;
  Start(&done);
  // RunFrames returns -1 when the condition never becomes true, so a result of 0 or more means the
  // load finished.
  ASSERT_GE(RunFrames([&] { return done; }), 0);
  EXPECT_EQ(Eval("ran").AsString(), "ABC");
  // After loading, the looper holds the very state the manager owns. That pointer is how other
  // tests tell that the pump is live, and it stays null when the list is missing.
  EXPECT_EQ(LuaLooper::GetInstance()->luaState, LuaManager::instance()->GetState());
}

TEST_F(LuaHostTest, EmptyFileListCompletesAtOnceAndMissingListNever) {
  Write("LuaFileList.lua", "");
  bool done = false;
  Start(&done);
  EXPECT_LE(RunFrames([&] { return done; }), 1);
  LuaManager::ResetForTests();
  // This drops the search path that SetUp added. The list is still on disk, but the second start
  // can no longer find it, which turns the empty-list case into the missing-list case.
  engine::ScriptLoader::Reset();
  LogCapture log;
  bool never = false;
  Start(&never);
  // The condition is never true, so all five frames run and a late completion would have time to
  // arrive.
  RunFrames([] { return false; }, 5);
  EXPECT_FALSE(never);
  EXPECT_TRUE(log.Has("LuaManager StartMian Load filelist file not Exist "));
  EXPECT_EQ(LuaLooper::GetInstance()->luaState, nullptr);
}

TEST_F(LuaHostTest, FileListRunsTenFilesPerBatch) {
  std::string list;
  for (int i = 0; i < 25; ++i) {
    // Each file adds one to a global, so the counter equals the number of files run so far.
    Write("F" + std::to_string(i) + ".lua", "count = (count or 0) + 1");
    list += "F" + std::to_string(i) + ".lua\n";
  }
  Write("LuaFileList.lua", list);
  bool done = false;
  Start(&done);
  // This sample is taken before any frame, so it holds just what Start ran by itself. The "or 0"
  // keeps the read numeric while the global is still nil.
  std::vector<int64_t> perFrame{Eval("count or 0").AsInt()};
  EXPECT_EQ(perFrame.front(), 10);  // the first batch runs at once
  for (int f = 0; f < 20 && !done; ++f) {
    engine::Engine::Frame(1.0f / 30);
    perFrame.push_back(Eval("count or 0").AsInt());
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(perFrame.back(), 25);
  // The samples are running totals, so the difference between neighbours is the work of one frame.
  // With totals of 10, 20 and 25 the steps are 10 and 5, both within the limit.
  for (size_t i = 1; i < perFrame.size(); ++i) EXPECT_LE(perFrame[i] - perFrame[i - 1], 10) << i;
  // At no more than ten files per sample, 25 files need at least three samples: 10, 20, 25.
  EXPECT_GE(perFrame.size(), 3u);
}

TEST_F(LuaHostTest, PumpRunsUpdatesOnlyAfterLoadingAndSurvivesErrors) {
  // The update handler counts its tick first, then clears failNext before raising. The error
  // therefore comes exactly once, and the failing call still counts as a tick.
  Write("Tick.lua", "ticks, lates, fixed = 0, 0, 0\n"
                    "UpdateBeat:Add(function(dt) ticks = ticks + 1; if failNext then failNext = false; error('tick broke') end end)\n"
                    "LateUpdateBeat:Add(function() lates = lates + 1 end)\n"
                    "FixedUpdateBeat:Add(function(s) fixed = fixed + 1 end)\n");
  Write("LuaFileList.lua", "Tick.lua");
  AppFacade* facade = AppFacade::Instance();
  facade->UpdateEx();  // nothing loaded yet: does nothing
  bool done = false;
  Start(&done);
  ASSERT_GE(RunFrames([&] { return done; }), 0);
  // The facade is driven by hand here, with no starter component in the scene. The exact totals of
  // 3 below also show that the frames run while loading did not reach the handlers.
  for (int i = 0; i < 3; ++i) {
    facade->FixedUpdateEx();
    facade->UpdateEx();
    facade->LateUpdateEx();
  }
  EXPECT_EQ(Eval("ticks").AsInt(), 3);
  EXPECT_EQ(Eval("lates").AsInt(), 3);
  EXPECT_EQ(Eval("fixed").AsInt(), 3);
  LogCapture log;
  ASSERT_TRUE(LuaManager::instance()->lua->DoString("failNext = true"));
  facade->UpdateEx();
  EXPECT_TRUE(log.Has("Tick.lua:2: tick broke")) << log.All();
  facade->UpdateEx();  // the game goes on
  // Three ticks from the loop, one from the failing call and one from the call after it make 5.
  // The handler stays subscribed after its error.
  EXPECT_EQ(Eval("ticks").AsInt(), 5);
}

TEST_F(LuaHostTest, CloseStopsThePumpAndLaterCallsReportIt) {
  Write("LuaFileList.lua", "");
  bool done = false;
  Start(&done);
  RunFrames([&] { return done; });
  ASSERT_TRUE(LuaManager::instance()->lua->DoString("function Ping() return 'pong' end"));
  // The same call works before Close, which ties the failures below to the closing and not to a
  // missing function.
  EXPECT_EQ(LuaCall::CallFunc("Ping")->at(0).AsString(), "pong");
  AppFacade::Instance()->Close();
  EXPECT_EQ(LuaLooper::GetInstance()->luaState, nullptr);
  LogCapture log;
  // After Close neither lookup throws: CallFunc gives a result that tests false, and GetLuaFunc
  // gives a function that is not valid.
  EXPECT_FALSE(LuaCall::CallFunc("Ping"));
  EXPECT_FALSE(LuaManager::instance()->GetLuaFunc("Ping").IsValid());
  EXPECT_TRUE(log.Has("LuaManager is closed"));
  AppFacade::Instance()->UpdateEx();  // harmless
}

TEST_F(LuaHostTest, LuaCallCreatesABareInterpreterOnFirstUse) {
  // This must come before any Eval, because Eval goes through LuaManager::instance() itself.
  ASSERT_FALSE(LuaManager::Exists());
  LogCapture log;
  EXPECT_FALSE(LuaCall::CallFunc("Main.Start"));  // no scripts: a logged miss
  EXPECT_TRUE(LuaManager::Exists());
  EXPECT_TRUE(log.Has("Main.Start"));
  EXPECT_EQ(Eval("type(Util)").AsString(), "table");
  // Scripts call WrapCSObj like a function although its type is a table, which in Lua takes a
  // __call metamethod. InitStart has not run, so these bindings come with the bare interpreter.
  EXPECT_EQ(Eval("type(HideSeek.WrapCSObj)").AsString(), "table");
  EXPECT_EQ(Eval("type(require('cjson'))").AsString(), "table");
}

TEST_F(LuaHostTest, ReloadLuaFilesSkipsCommentsAndLogsEachReload) {
  Write("R.lua", "reloads = (reloads or 0) + 1");
  LogCapture log;
  // "R.lua" and "R" both run the same file, while the empty entry and the comment are passed over,
  // giving 2. Unlike require, a reload runs a file again even if it has already run.
  LuaManager::instance()->ReloadLuaFiles({"R.lua", "", "-- R.lua", "R"});
  EXPECT_EQ(Eval("reloads").AsInt(), 2);
  EXPECT_TRUE(log.Has("Reload: R.lua"));
  EXPECT_TRUE(log.Has("Reload: R"));
}

TEST_F(LuaHostTest, CallLuaBehaviourPassesItsObjectAndParameters) {
  // The record takes its count from select('#', ...), which also counts nil arguments. It can
  // therefore tell a call with one argument from a call with a second argument that is nil.
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(
      "T = { calls = {} }\n"
      "function T.Got(...) local a = {...}; T.calls[#T.calls + 1] = { n = select('#', ...), name = a[1].name, list = a[2] } end"));
  auto* plain = engine::GameObject::Create("Plain")->AddComponent<CallLuaBehaviour>();
  plain->luaFunName = "T.Got";
  auto* withList = engine::GameObject::Create("WithList")->AddComponent<CallLuaBehaviour>();
  withList->luaFunName = "T.Got";
  withList->pamamList = {"a", "b"};
  engine::Engine::Frame(1.0f / 30);
  // A second frame runs so that a repeated call would show. Two components and two recorded calls
  // mean each one called its function a single time.
  engine::Engine::Frame(1.0f / 30);
  EXPECT_EQ(Eval("#T.calls").AsInt(), 2);
  // Without parameters the object is the sole argument: the count is 1 and the list is nil. With
  // parameters the count becomes 2 and they arrive as one table, indexed from 1.
  EXPECT_EQ(Eval("T.calls[1].n .. T.calls[1].name .. tostring(T.calls[1].list)").AsString(), "1Plainnil");
  EXPECT_EQ(Eval("T.calls[2].n .. T.calls[2].name .. T.calls[2].list[1] .. T.calls[2].list[2]").AsString(),
            "2WithListab");
}

TEST_F(LuaHostTest, WrapCSObjReadsPropertiesAndFieldsByName) {
  auto* go = engine::GameObject::Create("Lamp");
  go->AddComponent<Lantern>();
  auto* lua = LuaManager::instance()->lua.get();
  // The value is built from a base class pointer, yet the fields of Lantern are found below, so
  // the lookup goes by the object's real type.
  lua->SetGlobal("lamp", engine::ScriptValue(static_cast<engine::Object*>(go->GetComponent<Lantern>())));
  lua->SetGlobal("go", engine::ScriptValue(static_cast<engine::Object*>(go)));
  ASSERT_TRUE(lua->DoString("w = HideSeek.WrapCSObj(lamp); g = HideSeek.WrapCSObj(go)"));
  EXPECT_EQ(Eval("w.charge").AsInt(), 7);                 // a field through the registry
  EXPECT_EQ(Eval("w.label").AsString(), "lamp");
  EXPECT_EQ(Eval("w.gameObject.name").AsString(), "Lamp");  // a property
  EXPECT_EQ(Eval("g.name").AsString(), "Lamp");
  EXPECT_TRUE(Eval("g.activeSelf").Truthy());
  // An unknown name reads as nil instead of raising, for a component as well as for a game object.
  EXPECT_TRUE(Eval("w.nothing == nil and g.nothing == nil").Truthy());
  EXPECT_TRUE(Eval("HideSeek.WrapCSObj(nil).anything == nil").Truthy());
  LogCapture log;
  // An explicit nil counts as the one argument and gives a usable wrapper, as above. Passing
  // nothing, or two objects, makes the chunk fail.
  EXPECT_FALSE(lua->DoString("HideSeek.WrapCSObj()"));
  EXPECT_FALSE(lua->DoString("HideSeek.WrapCSObj(lamp, go)"));
  EXPECT_TRUE(log.Has("WrapCSObj expects exactly one argument"));
}

TEST_F(LuaHostTest, AppQuitDefendRefusesQuitsUntilDoQuit) {
  Write("AppQuitLogic.lua", "AppQuitLogic = { asked = 0 }\nfunction AppQuitLogic.Defend() AppQuitLogic.asked = AppQuitLogic.asked + 1 end");
  ASSERT_TRUE(LuaManager::instance()->DoFile("AppQuitLogic"));
  // Init runs twice on purpose. Three quits must still ask three times; a second handler would
  // make it six.
  ASSERT_TRUE(LuaManager::instance()->lua->DoString("AppQuitDefend.Init(); AppQuitDefend.Init()"));
  for (int i = 0; i < 3; ++i) {
    engine::Application::Quit();
    EXPECT_FALSE(engine::Application::quitRequested());
  }
  EXPECT_EQ(Eval("AppQuitLogic.asked").AsInt(), 3);
  ASSERT_TRUE(LuaManager::instance()->lua->DoString("AppQuitDefend.DoQuit()"));
  EXPECT_TRUE(engine::Application::quitRequested());
  // The counter stays at 3, so DoQuit goes through without asking the script again.
  EXPECT_EQ(Eval("AppQuitLogic.asked").AsInt(), 3);
}

TEST_F(LuaHostTest, SampleScriptsLoadThroughTheFacade) {
  engine::ScriptLoader::AddSearchPath(HS_SCRIPTS_DIR);
  std::filesystem::remove(dir / "LuaFileList.lua");
  // The reset also removes the fixture's temporary folder from the search, so the sample folder
  // added next is the sole path the test supplies.
  engine::ScriptLoader::Reset();
  engine::ScriptLoader::AddSearchPath(HS_SCRIPTS_DIR);
  bool done = false;
  LogCapture log;
  ScriptBridgeStarter::StartScripts([&] { done = true; });
  ASSERT_GE(RunFrames([&] { return done; }), 0) << log.All();
  for (const char* fn : {"Main.Send", "Network.OnInit", "Network.OnNetStateChanged", "Network.OnRequestDataFun",
                         "Network.OnResponseDataFun", "AppQuitLogic.Defend"})
    EXPECT_TRUE(LuaManager::instance()->lua->HasFunction(fn)) << fn;
  // The test sets neither hook itself; starting the sample scripts has to fill both static
  // functions.
  EXPECT_TRUE(NetworkManager::OnRequestDataFun.IsValid());
  EXPECT_TRUE(NetworkManager::OnResponseDataFun.IsValid());
  EXPECT_FALSE(log.Has("LuaException")) << log.All();
}

TEST(ObjectPoolTest, StackCountersAndDoubleRelease) {
  int gets = 0, releases = 0;
  ObjectPool<int> pool([&](int&) { ++gets; }, [&](int&) { ++releases; });
  // The total is set by hand because no Get has run yet. With two values released, active is 3 - 2
  // = 1.
  pool.countAll = 3;
  pool.Release(1);
  pool.Release(2);
  EXPECT_EQ(pool.countInactive(), 2);
  EXPECT_EQ(pool.countActive(), 1);
  LogCapture log;
  pool.Release(2);  // already on top: reported, still pushed
  EXPECT_TRUE(log.Has("Internal error. Trying to destroy object that is already released to pool."));
  EXPECT_EQ(pool.countInactive(), 3);
  // Values come back in stack order, last released first. Since 2 was pushed twice, it is also
  // handed out twice.
  EXPECT_EQ(pool.Get(), 2);
  EXPECT_EQ(pool.Get(), 2);
  EXPECT_EQ(pool.Get(), 1);
  EXPECT_EQ(gets, 3);
  // The duplicate release ran the callback too, so the count is 3 and not 2.
  EXPECT_EQ(releases, 3);
  EXPECT_THROW(pool.Get(), std::logic_error);
}

TEST_F(LuaHostTest, StarterPumpsEveryFrameAndClosesOnQuit) {
  Write("Count.lua", "frames, lates, steps = 0, 0, 0\n"
                     "UpdateBeat:Add(function() frames = frames + 1 end)\n"
                     "LateUpdateBeat:Add(function() lates = lates + 1 end)\n"
                     "FixedUpdateBeat:Add(function() steps = steps + 1 end)\n");
  Write("LuaFileList.lua", "Count.lua");
  auto* starter = engine::GameObject::Create("Scripts")->AddComponent<ScriptBridgeStarter>();
  (void)starter;
  // The looper receives its state once loading has finished, so this waits for the pump to be
  // ready without a completion callback.
  ASSERT_GE(RunFrames([] { return LuaLooper::GetInstance()->luaState != nullptr; }), 0);
  ScriptBridgeStarter::StartScripts();  // a second start does nothing
  // The wait above may already have pumped some frames, so the checks below compare against these
  // starting values instead of zero.
  int64_t frames0 = Eval("frames").AsInt(), lates0 = Eval("lates").AsInt(), steps0 = Eval("steps").AsInt();
  for (int i = 0; i < 6; ++i) engine::Engine::Frame(1.0f / 30);
  EXPECT_EQ(Eval("frames").AsInt() - frames0, 6);
  EXPECT_EQ(Eval("lates").AsInt() - lates0, 6);
  // Six frames of 1/30 s cover 0.2 s, which is about ten steps of 0.02 s. The exact split depends
  // on accumulated time, so the check sets a lower bound.
  EXPECT_GE(Eval("steps").AsInt() - steps0, 6);  // 0.02 s physics steps: more than one some frames
  // The test never calls Close itself; shutting the engine down has to do it. The manager object
  // can still be asked afterwards, but its state is null.
  engine::Engine::Shutdown();
  EXPECT_EQ(LuaManager::instance()->GetState(), nullptr);
  EXPECT_EQ(LuaLooper::GetInstance()->luaState, nullptr);
}

TEST_F(LuaHostTest, FileListLoadingSurvivesASceneLoad) {
  std::string list;
  // Thirty files need three batches of ten. The first runs inside Start and at most one more in
  // the next frame, so at least ten files are left when the scene changes.
  for (int i = 0; i < 30; ++i) {
    Write("S" + std::to_string(i) + ".lua", "loaded = (loaded or 0) + 1");
    list += "S" + std::to_string(i) + ".lua\n";
  }
  Write("LuaFileList.lua", list);
  engine::SceneManager::RegisterScene(0, "Main", [] {});
  engine::SceneManager::RegisterScene(1, "Match", [] {});
  // A scene has to be current before the load starts, so that the later LoadScene really replaces
  // one.
  engine::SceneManager::LoadSceneNow(0);
  bool done = false;
  Start(&done);
  engine::SceneManager::LoadScene(1);  // at the end of the next frame
  ASSERT_GE(RunFrames([&] { return done; }), 0);
  EXPECT_EQ(Eval("loaded").AsInt(), 30);
}
