/*
 * Starts the script facade once per process and ties it to the engine's frame loop. StartScripts
 * takes the server address from the settings, installs the frame hooks and starts the facade last;
 * the hook handles are kept so that they can be removed again.
 */
#include "game/scripting/ScriptBridgeStarter.h"

#include "engine/core/FrameHooks.h"
#include "engine/core/Settings.h"
#include "game/scripting/AppConst.h"
#include "game/scripting/AppFacade.h"

void ScriptBridgeStarter::Start() {
  if (startScripts) StartScripts();
}

void ScriptBridgeStarter::StartScripts(std::function<void()> okCb) {
  if (s_started) return;
  // Set before the work, so a nested or later call returns at once; its okCb is then dropped, not
  // called.
  s_started = true;
  // The game server the sample scripts connect to: setting "game_server" ("host:port").
  std::string server = engine::Settings::Get("game_server");
  // Splitting at the last colon keeps colons in the host: "::1:7000" gives "::1" and 7000. A port
  // that is already set wins over the setting.
  if (size_t colon = server.rfind(':'); colon != std::string::npos && AppConst::SocketPort == 0) {
    AppConst::SocketAddress = server.substr(0, colon);
    try {
      AppConst::SocketPort = std::stoi(server.substr(colon + 1));
    } catch (...) {
      AppConst::SocketPort = 0;
    }
  }
  using engine::FramePhase;
  using engine::FrameHooks;
  s_hooks[0] = FrameHooks::Add(FramePhase::FixedStep, [] { AppFacade::Instance()->FixedUpdateEx(); });
  s_hooks[1] = FrameHooks::Add(FramePhase::AfterRoutines, [] { AppFacade::Instance()->UpdateEx(); });
  s_hooks[2] = FrameHooks::Add(FramePhase::PostLateUpdate, [] { AppFacade::Instance()->LateUpdateEx(); });
  s_hooks[3] = FrameHooks::Add(FramePhase::Quit, [] { AppFacade::Instance()->Close(); });
  AppFacade::Instance()->StartUp(std::move(okCb));
}

void ScriptBridgeStarter::ResetForTests() {
  for (int& h : s_hooks) {
    // 0 marks a slot without a hook.
    if (h) engine::FrameHooks::Remove(h);
    h = 0;
  }
  s_started = false;
}
