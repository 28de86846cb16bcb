#include "app/MatchRun.h"

#include <cstdio>

#include "engine/core/Application.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "game/backend/StartUp.h"
#include "game/match/bot/MatchBot.h"
#include "game/shell/Game.h"

int RunAutoplayMatch(engine::Platform& platform, const Options& options) {
  StartUp::InitContent();
  engine::Time::targetFrameRate = 30;
  if (!engine::SceneManager::LoadSceneNow(1)) {
    std::fprintf(stderr, "hideseek: the match scene is not available\n");
    return 1;
  }
  MatchBot::Install();
  // The longest match: three hide-mode rounds of 70 s plus staged entrances; a run that has not
  // ended well past that is stuck, and says so instead of hanging.
  const long long limit = options.frames > 0 ? options.frames : 30LL * 400;
  long long frames = 0;
  while (!MatchBot::LastReport().ended && frames < limit && !engine::Application::quitRequested()) {
    frames += engine::RunFrames(platform, 1);
  }
  if (!MatchBot::LastReport().ended) {
    std::fprintf(stderr, "hideseek: the match did not end within %lld frames\n", frames);
    return 1;
  }
  std::printf("%s\n", MatchBot::LastReport().Line(ModeName(Game::mode)).c_str());
  std::fflush(stdout);
  return 0;
}
