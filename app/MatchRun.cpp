#include "app/MatchRun.h"

#include <cstdio>

#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "game/backend/StartUp.h"
#include "game/content/PlayableContent.h"
#include "game/match/bot/MatchBot.h"
#include "game/shell/Game.h"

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
  if (!engine::SceneManager::LoadSceneNow(1)) {
    std::fprintf(stderr, "hideseek: the match scene is not available\n");
    return false;
  }
  MatchBot::Install();
  return true;
}

int RunAutoplayMatch(engine::Platform& platform, const Options& options) {
  if (options.seedGiven) MatchBot::SetSeed(options.seed);
  if (!StartAutoplayMatch()) return 1;
  // The longest match: three hide-mode rounds of 70 s plus staged entrances; a run that has not
  // ended well past that is stuck, and says so instead of hanging.
  const long long limit = options.frames > 0 ? options.frames : 30LL * 400;
  long long frames = 0;
  while (!MatchBot::LastReport().ended && frames < limit && !engine::Application::quitRequested()) {
    frames += engine::RunFrames(platform, 1);
  }
  if (!MatchBot::LastReport().ended) {
    if (options.frames > 0) {  // the run was asked to stop there
      std::printf("hideseek: %lld frames of a %s match played\n", frames, ModeName(Game::mode));
      return 0;
    }
    std::fprintf(stderr, "hideseek: the match did not end within %lld frames\n", frames);
    return 1;
  }
  std::printf("%s\n", MatchBot::LastReport().Line(ModeName(Game::mode)).c_str());
  std::fflush(stdout);
  return 0;
}
