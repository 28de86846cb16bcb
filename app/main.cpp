// hideseek: the game.  Headless (--headless) runs at a fixed 1/30 s frame time without a window.
#include <cstdio>
#include <string>

#include "app/GameSetup.h"
#include "app/MatchRun.h"
#include "engine/core/SceneManager.h"
#include "app/Options.h"
#include "engine/core/Time.h"
#include "engine/platform/HeadlessPlatform.h"

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!options.Parse(argc, argv, error)) {
    if (error == "help") {
      std::fputs(Options::Usage(), stdout);
      return 0;
    }
    std::fprintf(stderr, "hideseek: %s\n%s", error.c_str(), Options::Usage());
    return 2;
  }

  engine::HeadlessPlatform headless;
  engine::Platform* platform = &headless;
  engine::Platform::SetCurrent(platform);
  if (!platform->Init()) return 1;
  if (!SetUpGame(options)) return 1;

  if (options.autoplay && !options.mode.empty()) {
    int code = RunAutoplayMatch(*platform, options);
    TearDownGame();
    platform->Shutdown();
    return code;
  }
  engine::SceneManager::LoadSceneNow(0);
  long long frames = engine::RunFrames(*platform, options.frames);
  TearDownGame();
  platform->Shutdown();
  std::printf("hideseek: %lld frames, %.2f s of game time, platform %s\n", frames, engine::Time::unscaledTime,
              platform->Name());
  return 0;
}
