// The whole launch as the program runs it: the real update server, the update panel, the real
// start-up in scene 0 with the installed content and scripts, the real backend, and the quit.
#include "engine/core/FrameHooks.h"
#include "engine/core/Settings.h"
#include "engine/script/ScriptLoader.h"
#include "game/hotupdate/HotUpdatePanel.h"
#include "game/hotupdate/PanelMgr.h"
#include "game/scripting/AppFacade.h"
#include "game/scripting/LuaLooper.h"
#include "game/scripting/LuaManager.h"
#include "game/scripting/ScriptBridgeStarter.h"
#include "game/startup/GameLaunch.h"
#include "tests/hotupdate/HotUpdateFixture.h"
#include "tests/screens/FormFixture.h"

namespace {

namespace fs = std::filesystem;

enum class List { None, NothingNew, ScriptPack };

class GameLaunchTest : public FormFixture, public ::testing::WithParamInterface<List> {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    CleanScripts();
    GameLaunch::ResetForTests();
    PanelMgr::ResetForTests();
    engine::Settings::Set(HotUpdater::kPublicKeySetting, "");
    engine::Settings::Set(HotUpdater::kUrlSetting, "");
    served = fs::path(dataDir) / "served";
    fs::create_directories(served);
  }
  void TearDown() override {
    engine::Settings::Set(HotUpdater::kUrlSetting, "");
    CleanScripts();
    updates.reset();
    FormFixture::TearDown();
  }
  static void CleanScripts() {
    ScriptBridgeStarter::ResetForTests();
    LuaLooper::GetInstance()->Destroy();
    LuaManager::ResetForTests();
    AppFacade::ResetForTests();
    engine::ScriptLoader::Reset();
  }
  // Serves `list` and points the game at it.
  void ServeList(const nlohmann::json& list) {
    hottest::WriteText(served / "update_list.json", list.dump());
    if (!updates) updates = std::make_unique<hottest::UpdateServerProcess>(served.string());
    engine::Settings::Set(HotUpdater::kUrlSetting, updates->Url("/update_list.json"));
  }
  std::string Lua(const std::string& expr) {
    if (!LuaManager::Exists() || !LuaManager::instance()->lua) return "<no scripts>";
    auto r = LuaManager::instance()->lua->DoString("return tostring(" + expr + ")");
    return r && !r->empty() ? (*r)[0].AsString() : "<error>";
  }
  // Frames (with real time passing for the downloads) until `cond` holds or 10 s pass.
  static bool Until(const std::function<bool()>& cond) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  int Count(FormLog& log, const std::string& part) {
    int n = 0;
    for (auto& l : log.lines) n += l.find(part) != std::string::npos;
    return n;
  }

  fs::path served;
  std::unique_ptr<hottest::UpdateServerProcess> updates;
};

// Without a list, with a list that has nothing new (the start-up used to run before the content
// was loaded), and with a pack that updates a script (used to run only on the next launch).
TEST_P(GameLaunchTest, StartsOnceAfterTheUpdateWithUpdatedScriptsAndLogsOutAtQuit) {
  const List kind = GetParam();
  {
    FormLog log;
    if (kind == List::NothingNew) {
      ServeList(nlohmann::json::array({{{"appVersion", "1.0.0.0"}, {"appUrl", ""}, {"updateList", nlohmann::json::array()}}}));
    } else if (kind == List::ScriptPack) {
      // An updated entry script: the same sample module, marked as coming from the update.
      fs::path src = fs::path(dataDir) / "pack_src";
      hottest::WriteText(src / "Lua" / "Main.lua",
                         "Main = { hellos = 0, fromUpdate = 'yes' }\n"
                         "function Main.Send() Main.hellos = Main.hellos + 1 return Network.SayHello('lua') end\n"
                         "return Main\n");
      std::string error;
      ASSERT_TRUE(mkpack::BuildPack(src.string(), (served / "p.zip").string(), &error)) << error;
      ServeList(nlohmann::json::array());  // starts the server so the pack's address is known
      auto entry = mkpack::MakeEntry((served / "p.zip").string(), "1.0.0.1", updates->Url("/p.zip"), &error);
      ASSERT_TRUE(entry) << error;
      ServeList(nlohmann::json::array(
          {{{"appVersion", "1.0.0.0"}, {"appUrl", ""}, {"updateList", nlohmann::json::array({entry->ToJson()})}}}));
    }

    GameLaunch::Run();
    if (kind != List::None) {
      // The update screen comes first; scene 0 is not built while it runs.
      EXPECT_FALSE(Game::IsStart);
      EXPECT_EQ(engine::GameObject::Find("MainForm"), nullptr);
      EXPECT_NE(PanelMgr::instance().GetPanelById(HotUpdatePanel::kPanelId), nullptr);
    }
    ASSERT_TRUE(Until([] { return !Game::UserId.empty(); })) << "no login";
    ASSERT_TRUE(Until([&] { return Lua("Main ~= nil") == "true"; })) << "the scripts did not load";
    Frame(10);
    GameLaunch::Run();  // a second launch request does nothing
    Frame(3);

    EXPECT_TRUE(Game::IsStart);
    EXPECT_EQ(Count(log, "登录信息："), 1);  // the start-up ran exactly once
    EXPECT_NE(engine::GameObject::Find("MainForm"), nullptr);
    EXPECT_EQ(Count(log, "SpriteManager GetSprite Error"), 0);
    EXPECT_EQ(Count(log, "null == audioCfg"), 0);
    EXPECT_EQ(Lua("Main.fromUpdate"), kind == List::ScriptPack ? "yes" : "nil");

    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM users WHERE last_logout IS NOT NULL"), 0);
    engine::Engine::Shutdown();
    EXPECT_EQ(Count(log, "退出游戏："), 1);
    EXPECT_EQ(DbInt("SELECT COUNT(*) FROM users WHERE last_logout IS NOT NULL"), 1) << "the logout never arrived";
  }
}

std::string ListName(const ::testing::TestParamInfo<List>& info) {
  static const char* const names[] = {"NoList", "NothingNew", "ScriptPack"};
  return names[int(info.param)];
}
INSTANTIATE_TEST_SUITE_P(Lists, GameLaunchTest, ::testing::Values(List::None, List::NothingNew, List::ScriptPack),
                         ListName);

}  // namespace
