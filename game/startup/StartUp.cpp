#include "game/startup/StartUp.h"

#include "engine/core/FrameHooks.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "game/backend/GameData.h"
#include "game/backend/HttpRequest.h"
#include "game/backend/ReplyReader.h"
#include "game/content/AssetBundleMgr.h"
#include "game/content/AudioMgr.h"
#include "game/content/I18N.h"
#include "game/content/LanguageMgr.h"
#include "game/content/PlayableContent.h"
#include "game/content/ResourceManager.h"
#include "game/content/SpriteManager.h"
#include "game/match/config/LevelCfgMgr.h"
#include "game/match/config/PropCfgMgr.h"
#include "game/screens/UiStack.h"
#include "game/shell/EventDispatcher.h"
#include "game/shell/EventNameDef.h"
#include "game/shell/Game.h"
#include "game/shell/GameLogger.h"

HS_REGISTER_COMPONENT(StartUp);

namespace {
void KeepAcrossScenes(const char* name) {
  if (engine::GameObject* go = engine::GameObject::Find(name))
    engine::DontDestroyOnLoad(go);
  else
    GameLogger::LogWarning(std::string("StartUp: no scene object named ") + name);
}
}  // namespace

void StartUp::Awake() {
  // Scene 0 is loaded again on the way back from a match: nothing to do then.
  if (Game::IsStart) return;
  DoStartUp();
}

void StartUp::DoStartUp() {
  if (Game::IsStart) return;
  InitContent();
  KeepAcrossScenes("AudioChannelRoot");
  KeepAcrossScenes("AdMgr");
  engine::Time::targetFrameRate = 30;

  // The logout is posted at quit from whichever scene is running then, so it is hooked once
  // rather than left to this component, which dies with scene 0.
  HookLogout();

  HttpRequest::LoginPost(nullptr, "yk", &StartUp::OnLoginReply);

  // The login form opens now; the login reply arrives later.
  if (UiStack* stack = UiStack::Instance.Get())
    stack->Push("LoginForm");
  else
    GameLogger::LogError("StartUp: scene 0 has no form stack for \"LoginForm\"");
}

void StartUp::InitContent() {
  if (Game::IsStart) return;
  // Each initialiser reports its own failures; the start-up carries on to the login regardless.
  AssetBundleMgr::instance().PreloadAssetBundles();
  ResourceManager::instance().Init();
  AudioMgr::instance().Init();
  LanguageMgr::instance().Init();
  // The stored choice (simplified Chinese until the player picks another).
  LanguageMgr::instance().ChangeLanguageType(LanguageMgr::instance().languageIndex());
  I18N::instance().Init();
  SpriteManager::instance().Init();
  LevelCfgMgr::Instance().Init();
  PropCfgMgr::Instance().Init();
  PlayableContent::Check();
  Game::IsStart = true;
}

void StartUp::OnLoginReply(const std::string& reply) {
  GameLogger::Log("登录信息：" + HttpRequest::ForLog(reply));
  EventDispatcher::instance().DispatchEvent(EventNameDef::Login_Success);
  try {
    auto j = reply::Parse(reply);
    const auto& data = reply::Field(j, "data");
    Game::UserId = reply::Text(reply::Field(data, "id"));
    Game::nickname = reply::Text(reply::Field(data, "nickname"));
    Game::level = reply::Int(data, "section");
    Game::SetBalance(reply::Int(data, "balance"));
  } catch (const std::exception& e) {
    GameLogger::LogError(std::string("StartUp login reply: ") + e.what());
    return;
  }
  GameData& gd = GameData::Instance();
  gd.SendTabLog(1);
  gd.SignDataPost(nullptr);
  gd.TurntableDataPost(nullptr);
  gd.OnlineRewardPost(nullptr);
}

void StartUp::HookLogout() {
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  engine::FrameHooks::Add(engine::FramePhase::Quit, [] {
    if (Game::IsStart) SendLogout();
  });
}

void StartUp::SendLogout() {
  HttpRequest::LoginOutPost([](const std::string& reply) { GameLogger::Log("退出游戏：" + reply); });
}
