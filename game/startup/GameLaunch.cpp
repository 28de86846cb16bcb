#include "game/startup/GameLaunch.h"

#include "engine/core/SceneManager.h"
#include "game/hotupdate/HotUpdateLaunch.h"
#include "game/startup/StartUp.h"

void GameLaunch::Run() {
  if (s_running) return;
  s_running = true;
  // Quit hooks run in the order they were added, and the web client adds its shutdown with its
  // first request (the update list, at the latest the login): the logout is hooked before both.
  StartUp::HookLogout();
  s_inRun = true;
  HotUpdateLaunch::Run(&GameLaunch::OnUpdateSettled);
  s_inRun = false;
}

void GameLaunch::OnUpdateSettled() {
  if (s_launched) return;
  s_launched = true;
  // The update has finished or was skipped: the single place where the installed content is
  // judged before the game starts on it.
  //
  // Scene 0 builds the start-up component first, then the main screen and the script bridge.
  // Called during a frame (the panel finishing), the load happens at the end of that frame.
  if (s_inRun)
    engine::SceneManager::LoadSceneNow(0);
  else
    engine::SceneManager::LoadScene(0);
}

void GameLaunch::ResetForTests() {
  s_running = false;
  s_launched = false;
}
