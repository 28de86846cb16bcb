/*
 * Starts a match directly, without login or main screen, and can hold the camera on the player's
 * character. The start runs in a fixed order: load the content, judge it, load the scene, install
 * the bot; a failure at any step returns before the later ones.
 */
#include "app/MatchRun.h"

#include <cstdio>

#include "engine/core/Component.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "game/content/PlayableContent.h"
#include "game/startup/StartUp.h"
#include "game/match/battle/Battle.h"
#include "game/match/bot/MatchBot.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/view/CameraFollow.h"

bool ContentUnplayable() {
  if (PlayableContent::Playable()) return false;
  std::fprintf(stderr, "hideseek: the installed content cannot be played; no match is started:\n");
  for (const std::string& p : PlayableContent::Problems()) std::fprintf(stderr, "  %s\n", p.c_str());
  return true;
}

bool StartAutoplayMatch() {
  StartUp::InitContent();
  if (ContentUnplayable()) return false;
  // The sound channels outlive scene loads, as the normal start-up arranges.
  if (engine::GameObject* channels = engine::GameObject::Find("AudioChannelRoot")) engine::DontDestroyOnLoad(channels);
  engine::Time::targetFrameRate = 30;
  // Scene 1 is the one SetUpGame registers as Battle, so that has to run earlier.
  if (!engine::SceneManager::LoadSceneNow(1)) {
    std::fprintf(stderr, "hideseek: the match scene is not available\n");
    return false;
  }
  MatchBot::Install();
  return true;
}

int KeepMatchView(bool firstPerson) {
  // After Update (where the match itself moves the camera between characters), before the
  // camera rig places the camera.
  return engine::FrameHooks::Add(engine::FramePhase::AfterRoutines, [firstPerson] {
    Battle* b = Battle::Instance.Get();
    CameraFollow* cf = CameraFollow::Instance.Get();
    // Before the battle has a player, and once it has ended, the camera is left alone.
    if (!b || !cf || !b->mPlayer || b->IsEnd) return;
    // SetTarget runs only when the character or the person differs, so a steady view is not set
    // again each frame.
    if (cf->target.Get() != b->mPlayer.Get() || cf->Is1st != firstPerson) cf->SetTarget(b->mPlayer.Get(), firstPerson, false);
  });
}
