// hideseek: the game.  In a window by default; --headless runs at a fixed 1/30 s frame time
// without one.  Without a display the game says so and plays headless with the bot.
#include <malloc.h>

#include <cstdio>
#include <string>

#include "app/FormShot.h"
#include "app/GameSetup.h"
#include "app/MatchRun.h"
#include "app/Options.h"
#include "engine/assets/Texture.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/platform/WindowPlatform.h"
#include "engine/ui/UiSystem.h"
#include "game/match/bot/MatchBot.h"
#include "game/match/bot/MatchTrace.h"
#include "game/screens/forms/ScreenBot.h"
#include "game/shell/Game.h"
#include "game/startup/GameLaunch.h"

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

  if (options.headless) {
    // Loading inflates and decodes many buffers of a few hundred kilobytes, each freed soon
    // after: kept in the heap rather than mapped and unmapped one by one, they are reused without
    // fresh page faults.  The peak stays the same.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 8 << 20);
  }
  engine::GamePlatformRequest request;
  request.headless = options.headless;
  request.screenshot = options.screenshot;
  request.frames = options.frames;
  if (options.width > 0) {
    request.window.width = options.width;
    request.window.height = options.height;
  }
  engine::GamePlatform gp = engine::OpenGamePlatform(request);
  if (!gp.message.empty()) std::fprintf(stderr, "%s\n", gp.message.c_str());
  if (!gp.platform) return 1;
  if (gp.fellBackToHeadless) options.autoplay = true;  // no display: the bot plays
  if (!gp.window) {
    // Nothing is drawn: image sizes are enough, and no canvas needs laying out for a picture
    // (a raycast or a draw list still lays one out when asked).
    engine::Texture::decodePixels = false;
    engine::UiSystem::SetCanvasDrawing(false);
  }
  engine::Platform* platform = gp.platform.get();
  engine::Platform::SetCurrent(platform);
  if (!SetUpGame(options)) return 1;
  if (!options.form.empty()) {
    if (std::string why = FormProblem(options.form); !why.empty()) {
      std::fprintf(stderr, "hideseek: %s\n", why.c_str());
      TearDownGame();
      platform->Shutdown();
      return 2;
    }
    OpenFormOnMainScreen(options.form);
  }
  if (!options.view.empty()) KeepMatchView(options.view == "first");
  if (!options.trace.empty() && !MatchTrace::Open(options.trace)) return 1;

  if (options.autoplay && options.screenshot.empty()) {
    // The whole loop as a player meets it: consent, login, the main screen, K matches of the
    // mode (the match bot plays each), then back to the main screen and quit.
    ScreenBotOptions bot;
    bot.mode = options.mode.empty() ? Mode::random : Game::mode;
    bot.matches = options.matches;
    bot.screens = options.screens;
    if (options.seedGiven) MatchBot::SetSeed(options.seed);
    ScreenBot::Install(bot);
    GameLaunch::Run();
    // Without an update list scene 0 is up now and the content has been judged; after an update
    // the main screen itself refuses unplayable content.
    if (GameLaunch::launched() && ContentUnplayable()) {
      TearDownGame();
      platform->Shutdown();
      return 1;
    }
    engine::RunFrames(*platform, options.frames);  // the bot quits when it is done
    TearDownGame();
    MatchTrace::Close();
    platform->Shutdown();
    return ScreenBot::exitCode();
  }
  if (options.autoplay && !options.mode.empty()) {
    // A screenshot of a match: straight into the match scene with the bot playing.
    if (!StartAutoplayMatch()) return 1;
  } else {
    GameLaunch::Run();
  }
  long long frames = engine::RunFrames(*platform, gp.frames);
  TearDownGame();
  bool screenshotMissing = !options.screenshot.empty() && !(gp.window && gp.window->screenshotWritten());
  platform->Shutdown();
  std::printf("hideseek: %lld frames, %.2f s of game time, platform %s\n", frames, engine::Time::unscaledTime,
              platform->Name());
  if (screenshotMissing) {
    std::fprintf(stderr, "hideseek: the screenshot %s was not written\n", options.screenshot.c_str());
    return 1;
  }
  return 0;
}
