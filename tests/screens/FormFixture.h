#pragma once
// The whole game around the screens, as the program runs it: the installed content, scene 0
// from its scene file (start-up, main screen, menu bar, stack), a real hideseek-server --api on
// loopback, and taps through the UI raycast.  Scene 1 is a stand-in with its own stack and a
// match whose result the test sets (the settlement only reads it).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Selectable.h"
#include "engine/web/WebClient.h"
#include "game/backend/GameData.h"
#include "game/backend/HttpInfo.h"
#include "game/content/AssetBundleMgr.h"
#include "game/content/AudioMgr.h"
#include "game/content/I18N.h"
#include "game/content/LanguageMgr.h"
#include "game/content/ResourceManager.h"
#include "game/content/ResourceMgr.h"
#include "game/content/SpriteManager.h"
#include "game/match/battle/Battle.h"
#include "game/match/config/LevelCfgMgr.h"
#include "game/match/config/PropCfgMgr.h"
#include "game/screens/UiModel.h"
#include "game/screens/UiStack.h"
#include "game/shell/Game.h"
#include "tests/server_api/ServerProcess.h"

// Collects log lines (any thread).
class FormLog {
 public:
  FormLog() {
    m_id = engine::Log::AddListener([this](const engine::LogMessage& m) {
      std::lock_guard lock(m_mu);
      lines.push_back(m.text);
    });
  }
  ~FormLog() { engine::Log::RemoveListener(m_id); }
  bool Has(const std::string& part) {
    std::lock_guard lock(m_mu);
    for (auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;

 private:
  std::mutex m_mu;
  int m_id;
};

class FormFixture : public ::testing::Test {
 protected:
  // Result of the stand-in match of scene 1.
  static inline bool s_win = false;
  static inline int s_camp = 1;
  static inline int s_scene1Loads = 0;

  void SetUp() override { Boot(true); }
  void TearDown() override {
    engine::Engine::ResetForTests();
    engine::WebClient::Shutdown(0);
    engine::Input::Reset();
    engine::Screen::ClearSize();
    srv.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }

  // A fresh process: state, managers, stored preferences; `withServer` starts the backend.
  void Boot(bool withServer) {
    dataDir = (std::filesystem::temp_directory_path() /
               ("hs_forms_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    engine::Application::persistentDataPath = dataDir;
    engine::Application::contentPath = HS_SHARE_DIR;
    engine::Application::ResetQuit();
    engine::PlayerPrefs::Open(dataDir + "/prefs.json");
    ResetProcess();
    engine::Screen::SetSize(1920, 1080);
    if (withServer) {
      // Matches here run faster than real time: the backend's per-match spacing is off.
      std::ofstream(dataDir + "/api.json") << R"({"min_record_seconds": 0})";
      srv = std::make_unique<ServerProcess>(
          std::vector<std::string>{"--api", "--db", dataDir + "/api.db", "--api-config", dataDir + "/api.json"});
      Game::urlPrefix = srv->Url();
    } else {
      Game::urlPrefix = "http://127.0.0.1:1";  // nothing listens there
    }
    Game::channel = "tap";
    RegisterScenes();
  }

  static void ResetProcess() {
    engine::Engine::ResetForTests();
    engine::Input::Reset();
    engine::Resources::ResetForTests();
    Game::ResetForTests();
    GameData::Instance().ResetForTests();
    HttpList::list.clear();
    AssetBundleMgr::ResetForTests();
    ResourceManager::ResetForTests();
    ResourceMgr::ResetForTests();
    AudioMgr::ResetForTests();
    LanguageMgr::ResetForTests();
    I18N::ResetForTests();
    SpriteManager::ResetForTests();
    LevelCfgMgr::ResetForTests();
    PropCfgMgr::ResetForTests();
    UiStack::Instance = nullptr;
  }

  static void RegisterScenes() {
    s_scene1Loads = 0;
    engine::SceneManager::RegisterScene(0, "Main", [] {
      std::ifstream in(std::string(HS_SHARE_DIR) + "/builtin/Scenes/Main.json");
      std::stringstream buf;
      buf << in.rdbuf();
      ASSERT_TRUE(engine::LoadSceneObjects(nlohmann::json::parse(buf.str()), "Main.json"));
    });
    engine::SceneManager::RegisterScene(1, "Battle", [] {
      ++s_scene1Loads;
      auto* canvas = engine::GameObject::Create("Canvas");
      canvas->AddComponent<engine::RectTransform>();
      auto* c = canvas->AddComponent<engine::Canvas>();
      c->scaleWithScreenSize = true;
      canvas->AddComponent<UiStack>();
      engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
      // The match's controller, set to the result the test wants; kept inactive so it does
      // not set itself up.
      auto* go = engine::GameObject::Create("Battle");
      go->SetActive(false);
      Battle* b = go->AddComponent<Battle>();
      b->WinOrFail = s_win;
      b->PlayerCamp = s_camp;
      Battle::Instance = b;
    });
  }

  // One frame, waiting briefly for backend replies when requests are out.
  static void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      engine::Engine::Frame(1.0f / 30);
      if (engine::WebClient::InFlight() > 0) engine::WebClient::WaitAndPump(3);
    }
  }
  // Frames until `cond` holds; false after `maxFrames` (or 10 s of real time).
  static bool FrameUntil(const std::function<bool()>& cond, int maxFrames = 600) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < maxFrames; ++i) {
      if (cond()) return true;
      Frame();
      if (std::chrono::steady_clock::now() > until) break;
    }
    return cond();
  }

  static UiModel* Top() {
    UiStack* s = UiStack::Instance.Get();
    return s ? s->top() : nullptr;
  }
  template <class T>
  static T* TopAs() {
    return dynamic_cast<T*>(Top());
  }
  static engine::GameObject* Find(const std::string& root, const std::string& path) {
    engine::GameObject* r = root == "top" ? (Top() ? Top()->gameObject() : nullptr) : engine::GameObject::Find(root);
    if (!r) return nullptr;
    if (path.empty()) return r;
    engine::Transform* t = r->transform().Find(path);
    return t ? t->gameObject() : nullptr;
  }
  template <class T>
  static T* Get(const std::string& root, const std::string& path) {
    engine::GameObject* go = Find(root, path);
    return go ? go->GetComponent<T>() : nullptr;
  }
  static std::string TextOf(const std::string& root, const std::string& path) {
    auto* t = Get<engine::Text>(root, path);
    return t ? t->text : std::string("<missing>");
  }

  // Screen centre of an element.
  static glm::vec2 Centre(engine::GameObject* go) {
    auto* rt = go->GetComponent<engine::RectTransform>();
    glm::vec3 c[4];
    rt->GetWorldCorners(c);
    return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
  }
  // A finger tap on the control at `path`: down and up at its centre, through the raycast.
  static void Tap(const std::string& root, const std::string& path) {
    engine::GameObject* go = Find(root, path);
    ASSERT_NE(go, nullptr) << root << "/" << path;
    engine::Input::QueueTap(Centre(go));
    Frame(2);
  }
  static void TapAt(engine::GameObject* go) {
    engine::Input::QueueTap(Centre(go));
    Frame(2);
  }
  // Presses at a fraction (0..1) along a slider's width and releases there.
  static void PressSlider(const std::string& root, const std::string& path, float fraction) {
    engine::GameObject* go = Find(root, path);
    ASSERT_NE(go, nullptr);
    glm::vec3 c[4];
    go->GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    glm::vec2 p{c[0].x + (c[2].x - c[0].x) * fraction, (c[0].y + c[2].y) / 2};
    engine::Input::QueueFrame({{engine::PointerEvent::Down, 0, p}});
    engine::Input::QueueFrame({{engine::PointerEvent::Up, 0, p}});
    Frame(2);
  }

  // Boots scene 0 and passes the login form; `consent` answers the first-run prompt.
  void StartGame(bool consent = true) {
    engine::SceneManager::LoadSceneNow(0);
    Frame();
    if (consent && Find("top", "Panel") && Find("top", "Panel")->activeInHierarchy()) Tap("top", "Panel/btn_yes");
    ASSERT_TRUE(FrameUntil([] { return Top() == nullptr && !Game::UserId.empty(); })) << "the login form stays";
    ASSERT_TRUE(FrameUntil([] {
      auto& gd = GameData::Instance();
      return gd.signData && gd.turntableData && gd.OnlineTime != -1;
    }));
  }

  // Rows of the backend's database (read while the server runs).
  long long DbInt(const std::string& sql) {
    sqlite3* db = nullptr;
    long long v = -1;
    if (sqlite3_open_v2((dataDir + "/api.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 3000);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return v;
  }
  bool DbExec(const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open((dataDir + "/api.db").c_str(), &db) == SQLITE_OK &&
              sqlite3_busy_timeout(db, 3000) == SQLITE_OK && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }

  std::string dataDir;
  std::unique_ptr<ServerProcess> srv;
};
