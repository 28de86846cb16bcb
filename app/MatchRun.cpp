#include "app/MatchRun.h"

#include <cstdio>

#include "engine/core/Component.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "game/startup/StartUp.h"
#include "game/match/bot/MatchBot.h"

bool StartAutoplayMatch() {
  StartUp::InitContent();
  // The sound channels outlive scene loads, as the normal start-up arranges.
  if (engine::GameObject* channels = engine::GameObject::Find("AudioChannelRoot")) engine::DontDestroyOnLoad(channels);
  engine::Time::targetFrameRate = 30;
  if (!engine::SceneManager::LoadSceneNow(1)) {
    std::fprintf(stderr, "hideseek: the match scene is not available\n");
    return false;
  }
  MatchBot::Install();
  return true;
}
