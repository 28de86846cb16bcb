/*
 * Keeps one quit handler registered, which refuses every request until DoQuit removes it.
 */
#include "game/scripting/AppQuitDefend.h"

#include "engine/core/Application.h"
#include "game/scripting/LuaCall.h"

void AppQuitDefend::Init() {
  if (s_handler) return;  // one registration, however often scripts call Init
  s_handler = engine::Application::AddWantsToQuit([] { return DontQuit(); });
}

bool AppQuitDefend::DontQuit() {
  LuaCall::CallFunc("AppQuitLogic.Defend");
  return false;
}

void AppQuitDefend::DoQuit() {
  // The handler goes first; left in place, it would refuse this very Quit.
  if (s_handler) engine::Application::RemoveWantsToQuit(s_handler);
  s_handler = 0;
  engine::Application::Quit();
}
