// The update panel and the panel manager, built from the shipped panel template and driven by
// frames, with the updater talking to the real update server.
#include <gtest/gtest.h>

#include "engine/script/LuaState.h"
#include "engine/ui/Canvas.h"
#include "engine/web/UrlOpener.h"
#include "game/content/AssetBundleMgr.h"
#include "game/hotupdate/HotUpdatePanel.h"
#include "game/hotupdate/PanelMgr.h"
#include "game/shell/Game.h"
#include "tests/hotupdate/HotUpdateFixture.h"

using namespace hottest;

// Runs the update panel inside a small scene and checks what the player would see while a list
// request, a download or a failure goes by. SetUp lays out the package, the canvas layers and the
// server; a test then publishes a list, shows the panel and pumps engine frames until the panel's
// callback raises the counter or a dialog opens. The list or address has to be in place before the
// panel is shown, because the request follows from showing it. Later tests enter through the
// launch function instead, which decides by itself whether a panel is needed and when the game may
// start.
class HotUpdatePanelTest : public HotUpdateTest {
 protected:
  fs::path log;
  std::unique_ptr<UpdateServerProcess> server;
  engine::GameObject* canvas = nullptr;
  engine::GameObject* window = nullptr;
  // Raised by the panel's callback. It is a count and not a flag, so that a callback fired twice
  // shows up as 2.
  int finished = 0;

  void SetUp() override {
    HotUpdateTest::SetUp();
    // The panel template as it ships, in its package.
    const fs::path prefab = fs::path(HS_SOURCE_DIR) / "assets" / "GameRes" / "BaseRes" / "HotUpdatePanel.prefab";
    ASSERT_TRUE(fs::exists(prefab)) << prefab;
    // Written before the resets and before the panel is shown, since the panel is built from the
    // template in this package.
    WritePackage(content / "res" / "baseres.bundle", {{"BaseRes/HotUpdatePanel.prefab", ReadText(prefab)}});
    // Both managers are singletons that outlive a single test, so what an earlier test left in
    // them is dropped before the new scene is built.
    AssetBundleMgr::ResetForTests();
    PanelMgr::ResetForTests();
    canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    // The names matter: Init looks for these layers in the scene, and the launch test expects the
    // panel under WindowPanel, which is why that one is remembered.
    for (const char* name : {"BgPanel", "GamePanel", "WindowPanel", "TopPanel"}) {
      auto* go = engine::GameObject::Create(name, &canvas->transform());
      go->AddComponent<engine::RectTransform>()->Stretch();
      if (std::string(name) == "WindowPanel") window = go;
    }
    log = base / "requests.log";
    // The request log lets a test prove that something was not asked for, which the panel's state
    // alone cannot show.
    server = std::make_unique<UpdateServerProcess>(served.string(), std::vector<std::string>{"--request-log", log.string()});
    UseServer(*server);
  }
  void TearDown() override {
    // The manager lets go of its panels while the server and the engine set up by the base class
    // still exist; the base class is taken down last.
    PanelMgr::ResetForTests();
    server.reset();
    HotUpdateTest::TearDown();
  }

  // Uses EXPECT and not ASSERT because gtest's fatal macros return without a value and cannot
  // stand in a function that returns a pointer. The result can therefore be null, and callers
  // assert on it.
  HotUpdatePanel* ShowUpdatePanel() {
    EXPECT_TRUE(PanelMgr::instance().Init());
    auto* panel = PanelMgr::instance().ShowPanel<HotUpdatePanel>(HotUpdatePanel::kPanelId,
                                                                 &GlobalObjs::s_windowPanel->transform());
    EXPECT_NE(panel, nullptr);
    // Attached after ShowPanel has returned, so the tests count on the finish coming in a later
    // frame and not during the show itself.
    if (panel) panel->m_cb = [this] { ++finished; };
    return panel;
  }
  // Checks the condition before the first frame, so one that already holds costs no frame. The
  // deadline runs on the real clock, while each pass moves the engine on by 1/30 s and sleeps
  // about 1 ms; waits measured in engine time can thus pass faster than real ones, and the sleep
  // leaves the server time to answer.
  static bool Frames(const std::function<bool()>& done, double seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine::Engine::Frame(1.0f / 30);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // An empty reference counts as not active, so EXPECT_FALSE on it holds for a missing dialog as
  // well as for a hidden one.
  static bool Active(const engine::Ref<engine::GameObject>& go) { return go && go->activeSelf(); }
};

TEST_F(HotUpdatePanelTest, ShowsVersionsThenFinishesWhenNothingIsNew) {
  SetBuiltinVersion("1.0.0.0", "1.0.0.3");
  // The single entry matches the installed application version and has no packs, so there is
  // nothing to fetch and the panel should finish by itself.
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {})}));
  HotUpdatePanel* panel = ShowUpdatePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->gameObject()->name, "HotUpdatePanel");
  EXPECT_EQ(panel->transform().parent(), &window->transform());
  auto* rect = panel->GetComponent<engine::RectTransform>();
  ASSERT_NE(rect, nullptr);
  // Anchors at (0,0) and (1,1) with a zero sizeDelta mean that the panel fills its parent layer
  // exactly, whatever the layer's size.
  EXPECT_EQ(rect->anchorMin, glm::vec2(0, 0));
  EXPECT_EQ(rect->anchorMax, glm::vec2(1, 1));
  EXPECT_EQ(rect->sizeDelta, glm::vec2(0, 0));
  EXPECT_EQ(PanelMgr::instance().GetPanelById(1), panel);
  // The state is 1 while the panel is shown and goes back to 0 once it is hidden, as checked after
  // the finish below.
  EXPECT_EQ(panel->m_state, 1);

  ASSERT_TRUE(panel->m_versionText);
  // No frame has run yet, so these are the texts set by showing the panel, before any answer from
  // the server.
  EXPECT_EQ(panel->m_versionText->text, "app: 1.0.0.0 res: 1.0.0.3");
  EXPECT_EQ(panel->m_progressText->text, "0%");
  EXPECT_EQ(panel->m_tipsText->text, "正在请求更新，请稍等...");
  EXPECT_FLOAT_EQ(panel->m_progressSlider->value, 0);
  EXPECT_FALSE(Active(panel->m_appUpdateDlg));
  EXPECT_FALSE(Active(panel->m_errorTipsDlg));

  ASSERT_TRUE(Frames([&] { return finished > 0; }));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(panel->m_state, 0);
  EXPECT_FALSE(panel->gameObject()->activeSelf());
  // Showing it again reuses the same panel.
  EXPECT_EQ(PanelMgr::instance().ShowPanel<HotUpdatePanel>(1, &window->transform()), panel);
}

// The floor of 0.05 holds for the bar alone; the text keeps the true figure. 0.01 gives a bar of
// 0.05 and the text 1.00%, while 0.1234 is above the floor and gives 0.1234 and 12.34%.
TEST_F(HotUpdatePanelTest, ProgressHasAFloorAndTwoDecimals) {
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {})}));
  HotUpdatePanel* panel = ShowUpdatePanel();
  ASSERT_TRUE(panel && panel->m_progressSlider);
  const struct {
    float v, bar;
    const char* text;
  } cases[] = {{0.01f, 0.05f, "1.00%"}, {0.0f, 0.05f, "0.00%"}, {0.049f, 0.05f, "4.90%"},
               {0.5f, 0.5f, "50.00%"},  {0.1234f, 0.1234f, "12.34%"}, {1.0f, 1.0f, "100.00%"}};
  // No frame runs inside the loop, so the updater cannot overwrite the value between the call and
  // the checks.
  for (const auto& c : cases) {
    panel->UpdateProgress(c.v);
    EXPECT_FLOAT_EQ(panel->m_progressSlider->value, c.bar) << c.v;
    EXPECT_EQ(panel->m_progressText->text, c.text) << c.v;
  }
}

TEST_F(HotUpdatePanelTest, ErrorTextsByResultCode) {
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {})}));
  HotUpdatePanel* panel = ShowUpdatePanel();
  ASSERT_TRUE(panel && panel->m_errorText);
  const std::pair<int, const char*> cases[] = {{2, "连击更新服务器失败，请重试！"},
                                               {4, "下载异常，请检查网络并重试！"},
                                               {5, "not enough storage"},
                                               {3, "请求更新服务器失败，请重试！"},
                                               {1, "请求更新服务器失败，请重试！"}};
  for (auto& [code, text] : cases) {
    // Hidden again before each code, so that an active dialog proves this call opened it and not
    // the one before.
    panel->m_errorTipsDlg->SetActive(false);
    panel->ShowErrorTips(code);
    EXPECT_TRUE(Active(panel->m_errorTipsDlg)) << code;
    EXPECT_EQ(panel->m_errorText->text, text) << code;
  }
}

TEST_F(HotUpdatePanelTest, RetryAfterAFailedListRequest) {
  UseServer(*server, "/not_yet.json");  // HTTP 404: a protocol error
  HotUpdatePanel* panel = ShowUpdatePanel();
  ASSERT_TRUE(panel && panel->m_retryBtn);
  ASSERT_TRUE(Frames([&] { return Active(panel->m_errorTipsDlg); }));
  EXPECT_EQ(panel->m_errorText->text, "请求更新服务器失败，请重试！");
  EXPECT_EQ(finished, 0);

  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {})}));
  // The file appears only now: the first request had to get a 404, and the retry, which asks for
  // the same path, finds a list there.
  fs::copy_file(served / "update_list.json", served / "not_yet.json");
  panel->m_retryBtn->Press();
  // Checked before the next frame: pressing the button closes the dialog straight away, not when
  // the new answer arrives.
  EXPECT_FALSE(Active(panel->m_errorTipsDlg));
  ASSERT_TRUE(Frames([&] { return finished > 0; }));
  EXPECT_EQ(RequestsFor(log, "/not_yet.json").size(), 2u);  // a new list request
}

// Besides Retry, the error dialog lets the player go on with what is installed.
TEST_F(HotUpdatePanelTest, PlayWithTheInstalledContentAfterAnError) {
  UseServer(*server, "/not_yet.json");
  HotUpdatePanel* panel = ShowUpdatePanel();
  ASSERT_TRUE(panel && panel->m_playBtn);
  ASSERT_TRUE(Frames([&] { return Active(panel->m_errorTipsDlg); }));
  // Looks at the whole chain of parents, since a button that is active itself would still be
  // invisible inside a hidden dialog.
  EXPECT_TRUE(panel->m_playBtn->gameObject()->activeInHierarchy());
  panel->m_playBtn->Press();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(Active(panel->m_errorTipsDlg));
  // A few more frames give a second callback or a late request the chance to appear before the
  // counts are checked again.
  for (int i = 0; i < 5; ++i) engine::Engine::Frame(1.0f / 30);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(RequestsFor(log, "/not_yet.json").size(), 1u);  // nothing more is asked
}

TEST_F(HotUpdatePanelTest, StepDetailNamesPackBytesFilesAndTheWhole) {
  HotUpdater::StepProgress p;
  p.step = HotUpdater::StepProgress::Step::Extract;
  // 3 << 20 is 3,145,728 bytes; divided by 1,048,576 it is shown as 3.0, and the total likewise as
  // 12.0.
  p.bytesDone = 3 << 20;
  p.bytesTotal = 12 << 20;
  p.filesDone = 4;
  p.filesTotal = 10;
  // Counted from zero and shown from one, so index 1 of 2 reads as 2/2.
  p.packIndex = 1;
  p.packCount = 2;
  // 62.5 percent appears as 62%, not 63%.
  p.overall = 0.625f;
  EXPECT_EQ(HotUpdatePanel::StepText(p), "包 2/2 · 3.0/12.0 MB · 文件 4/10 · 总进度 62%");
  // The same numbers in the download step drop the file count, which belongs to the extraction
  // alone.
  p.step = HotUpdater::StepProgress::Step::Download;
  EXPECT_EQ(HotUpdatePanel::StepText(p), "包 2/2 · 3.0/12.0 MB · 总进度 62%");
}

TEST_F(HotUpdatePanelTest, ForcedApplicationUpdateKeepsOnlyTheUpdateButton) {
  ServeList(nlohmann::json::array({AppEntry("3.0.0.0", {}, "https://example.com/app3")}));
  std::vector<std::string> opened;
  // Catches the address in place of opening a browser. The handler refers to a local vector, so it
  // is taken out again right after the press.
  engine::UrlOpener::SetHandler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  HotUpdatePanel* panel = ShowUpdatePanel();
  ASSERT_TRUE(panel && panel->m_appUpdateDlg);
  ASSERT_TRUE(Frames([&] { return Active(panel->m_appUpdateDlg); }));
  // Without this button the dialog offers no way past the update, and the callback count stays at
  // 0 at the end.
  EXPECT_FALSE(panel->m_nextBtn->gameObject()->activeSelf());
  panel->m_fullAppUpdateBtn->Press();
  engine::UrlOpener::SetHandler({});
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/app3"}));
  EXPECT_TRUE(Active(panel->m_appUpdateDlg));  // the dialog stays
  EXPECT_EQ(finished, 0);
}

TEST_F(HotUpdatePanelTest, OptionalApplicationUpdateLaterInstallsThePacks) {
  std::string payload = Noise(200000);
  auto p = MakePack("p.zip", "1.0.0.1", {{"Lua/Main.lua", payload}}, server->Url("/p.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p}), AppEntry("1.1.0.0", {}, "https://example.com/app11")}));
  HotUpdatePanel* panel = ShowUpdatePanel();
  ASSERT_TRUE(panel && panel->m_nextBtn);
  ASSERT_TRUE(Frames([&] { return Active(panel->m_appUpdateDlg); }));
  EXPECT_TRUE(panel->m_nextBtn->gameObject()->activeSelf());
  panel->m_nextBtn->Press();
  EXPECT_FALSE(Active(panel->m_appUpdateDlg));
  // Declining goes straight on to the pack within the same check; the callback comes once it is
  // installed.
  ASSERT_TRUE(Frames([&] { return finished > 0; }));
  EXPECT_EQ(ReadText(UpdateRoot() / "Lua" / "Main.lua"), payload);
  EXPECT_EQ(CachedVersion(), "1.0.0.1");
  EXPECT_EQ(panel->m_progressText->text, "100.00%");
  EXPECT_FALSE(panel->gameObject()->activeSelf());
}

TEST_F(HotUpdatePanelTest, PanelManagerRootsAndScriptPanels) {
  EXPECT_TRUE(PanelMgr::instance().Init());
  EXPECT_EQ(GlobalObjs::s_canvas.Get(), canvas);
  EXPECT_EQ(GlobalObjs::s_windowPanel.Get(), window);
  ASSERT_TRUE(GlobalObjs::s_topPanel && GlobalObjs::s_gamePanel && GlobalObjs::s_bgPanel);

  engine::LuaState lua;
  auto result = lua.DoString(R"(
    calls = {}
    return {
      panelName = "ScriptPanel",
      OnShow = function(self, parent) table.insert(calls, "OnShow:" .. tostring(parent ~= nil)) end,
      RegistEvent = function(self) table.insert(calls, "RegistEvent") end,
      Update = function(self) self.frames = (self.frames or 0) + 1 end,
      OnHide = function(self) table.insert(calls, "OnHide") end,
      UnRegistEvent = function(self) table.insert(calls, "UnRegistEvent") end,
    })");
  ASSERT_TRUE(result && !result->empty());
  engine::LuaTable table = (*result)[0].AsTable();
  BasePanel* panel = PanelMgr::instance().ShowPanel(7, table, &window->transform());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->gameObject()->name, "ScriptPanel");
  // A second show under the same id hands back the existing panel and adds no second OnShow, as
  // the call list below confirms.
  EXPECT_EQ(PanelMgr::instance().ShowPanel(7, table, &window->transform()), panel);  // shown once
  for (int i = 0; i < 3; ++i) engine::Engine::Frame(1.0f / 30);
  // The script counts its frames in its own table, the one held here. Two of the three frames are
  // enough, which leaves room for a first frame without an Update.
  EXPECT_GE(table.Get("frames").AsInt(), 2);
  PanelMgr::instance().HideAllPanels();
  PanelMgr::instance().HidePanel(7);  // already hidden: nothing more
  EXPECT_EQ(panel->m_state, 0);
  auto calls = lua.GetGlobal("calls").AsTable();
  std::vector<std::string> got;
  // Lua arrays begin at 1, hence the start value and the inclusive end.
  for (size_t i = 1; i <= calls.Length(); ++i) got.push_back(calls.Get(int64_t(i)).AsString());
  // Order counts as well as number: events are registered after OnShow and unregistered after
  // OnHide. The second hide adds no entry.
  EXPECT_EQ(got, (std::vector<std::string>{"OnShow:true", "RegistEvent", "OnHide", "UnRegistEvent"}));
  EXPECT_EQ(PanelMgr::instance().GetPanelById(99), nullptr);

  // A scene without the roots is reported.
  engine::Engine::ResetForTests();
  PanelMgr::ResetForTests();
  EXPECT_FALSE(PanelMgr::instance().Init());
  EXPECT_FALSE(GlobalObjs::s_canvas);
}

TEST_F(HotUpdatePanelTest, MissingTemplateLetsTheGameGoOn) {
  // SetUp has already written the package, so it is deleted and the caches are cleared; otherwise
  // the template could still be found.
  fs::remove(content / "res" / "baseres.bundle");
  engine::Resources::ResetForTests();
  AssetBundleMgr::ResetForTests();
  HotUpdatePanel* panel = ShowUpdatePanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(Frames([&] { return finished > 0; }));
  // With no template the panel skips the check altogether and calls back, so even the list is not
  // requested.
  EXPECT_TRUE(RequestsFor(log, "/update_list.json").empty());
}

// Runs without the fixture, so no scene or server is there. The callback has to run before Show
// returns, and a null callback is accepted.
TEST(HotUpdatePanelStatic, ShowCallsBackAtOnce) {
  int called = 0;
  HotUpdatePanel::Show([&] { ++called; });
  HotUpdatePanel::Show(nullptr);
  EXPECT_EQ(called, 1);
}

#include "game/hotupdate/HotUpdateLaunch.h"
#include "game/hotupdate/PackInstaller.h"

TEST_F(HotUpdatePanelTest, LaunchWithoutAnAddressStartsAtOnce) {
  // An empty address means no update check: the game starts inside Run itself, with no frame
  // pumped, no panel made and no request sent.
  engine::Settings::Set(HotUpdater::kUrlSetting, "");
  int started = 0;
  HotUpdateLaunch::Run([&] { ++started; });
  EXPECT_EQ(started, 1);
  EXPECT_EQ(PanelMgr::instance().GetPanelById(1), nullptr);
  EXPECT_TRUE(RequestLog(log).empty());
}

TEST_F(HotUpdatePanelTest, LaunchPutsBackAnInstallCutShort) {
  // With no address there is no update to run, so the repair seen here has to belong to the launch
  // itself.
  engine::Settings::Set(HotUpdater::kUrlSetting, "");
  WriteText(UpdateRoot() / "a.txt", "new a");
  // Builds by hand what an interrupted install leaves: a staging folder whose moves file names
  // a.txt and whose old folder holds the earlier copy, while the new copy already lies in the
  // update folder.
  const fs::path staging = PackInstaller::StagingPathOf(UpdateRoot().string(), std::string(32, 'a'));
  WriteText(staging / "moves.txt", "1 a.txt\n");
  WriteText(staging / "old" / "a.txt", "installed a");
  int started = 0;
  HotUpdateLaunch::Run([&] {
    ++started;
    // Checked inside the callback, because the old file must be back before the game starts and
    // not merely by the time Run returns.
    EXPECT_EQ(ReadText(UpdateRoot() / "a.txt"), "installed a");
  });
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(fs::exists(staging));
}

TEST_F(HotUpdatePanelTest, LaunchShowsThePanelFirstAndStartsAfterIt) {
  auto p = MakePack("p.zip", "1.0.0.1", {{"a.txt", "launch"}}, server->Url("/p.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p})}));
  int started = 0;
  HotUpdateLaunch::Run([&] { ++started; });
  EXPECT_EQ(started, 0);
  auto* panel = dynamic_cast<HotUpdatePanel*>(PanelMgr::instance().GetPanelById(1));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->transform().parent(), &window->transform());  // the scene's window layer
  ASSERT_TRUE(Frames([&] { return started > 0; }));
  // Extra frames after the start would show a second call of the callback.
  for (int i = 0; i < 3; ++i) engine::Engine::Frame(1.0f / 30);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(ReadText(UpdateRoot() / "a.txt"), "launch");
  EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.1");
}

TEST_F(HotUpdatePanelTest, LaunchWithoutSceneRootsUsesItsOwnCanvas) {
  // Takes the layers below the canvas with it, so the manager finds no roots and the launch has to
  // make a canvas of its own.
  engine::DestroyImmediate(canvas);
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {})}));
  int started = 0;
  HotUpdateLaunch::Run([&] { ++started; });
  EXPECT_NE(engine::GameObject::Find("HotUpdateCanvas"), nullptr);
  ASSERT_TRUE(Frames([&] { return started > 0; }));
  // One more frame after the start, so that a canvas removed at the end of a frame is gone before
  // the lookup.
  engine::Engine::Frame(1.0f / 30);
  EXPECT_EQ(engine::GameObject::Find("HotUpdateCanvas"), nullptr);  // gone with the panel
}
