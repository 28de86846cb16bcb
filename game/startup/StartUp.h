#pragma once
// Brings the game up once per process in scene 0: content, surviving objects, frame rate, the
// guest login and the login form; fills the game state from the login reply and fetches the
// shared records.  Reports the logout time when the application quits.
#include <string>

#include "engine/core/Component.h"

class StartUp : public engine::Component {
 public:
  // Runs the start-up (once per process); the launch loads scene 0 only after the hot update.
  void Awake() override;
  void DoStartUp();
  // Loads every content table and manager (once per process); also used by runs that go
  // straight into a match without the main scene.
  static void InitContent();
  bool WantsFrameCalls() const override { return false; }

  // The login reply handler (public so it can be fed a reply directly).
  static void OnLoginReply(const std::string& reply);
  // The quit post: LoginOutPost with the reply logged after "退出游戏：".
  static void SendLogout();
  // Hooks the quit post once per process (sent only when the start-up ran); the launch calls it
  // before any web request so the post runs ahead of the web client's quit shutdown.
  static void HookLogout();
};
