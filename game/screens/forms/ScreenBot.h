#pragma once
// Plays the screens without a person: answers the consent prompt, waits for the login, can try
// the sign-in, online-reward, wheel and settings screens once, chooses the mode, and on each
// settlement presses "btn_next" (or "btn_return" after the last match).  Every press is a tap
// at the control's centre through the UI raycast, as a finger would make it.  The match itself
// is played by the match's own bot.
//
// Prints one "match ..." line per settlement and a final "session balance=B level=L" line
// (balance as the backend has it), then quits the application.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "game/shell/Game.h"

namespace engine {
class Button;
}

struct ScreenBotOptions {
  Mode mode = Mode::random;
  int matches = 1;
  bool screens = false;  // also open and use sign-in, online reward, wheel and settings once
  // Game-time limits: a screen step, and one whole match.
  float stepTimeout = 30;
  float matchTimeout = 1200;
  // Where the lines go (stdout by default).
  std::function<void(const std::string&)> print;
  // Put the match bot into every match (installed as scene 1 loads); its result line is then
  // the "match ..." line printed at each settlement.
  bool matchBot = true;
  // The "match ..." line printed at each settlement; empty: the match bot's line (or, without
  // the match bot, the screens' own summary).
  std::function<std::string()> matchLine;
};

class ScreenBot : public engine::Component {
 public:
  // Creates the bot on an object that survives scene loads.  Call once before the first frame.
  static ScreenBot* Install(const ScreenBotOptions& options);
  static inline engine::Ref<ScreenBot> Instance;

  // 0 while running or after a clean session; 1 once a step timed out (the bot then quits).
  static int exitCode() { return s_exitCode; }
  bool finished() const { return m_finished; }
  int matchesPlayed() const { return m_played; }

  void Start() override;
  void OnDestroy() override;

  // Taps the centre of `button`; when another control lies on top there, the press is made on
  // the button directly (and logged).  False when the button is missing or not clickable.
  static bool Tap(engine::Button* button);

 private:
  engine::Routine Run();
  engine::Routine Wait(std::function<bool()> cond, float seconds, std::string what);
  engine::Routine TapAndWait(std::string form, std::string path, std::function<bool()> cond, std::string what);
  engine::Routine TryScreens();
  void Print(const std::string& line);
  void Fail(const std::string& what);

  ScreenBotOptions m_options;
  bool m_failed = false;
  bool m_finished = false;
  int m_played = 0;
  int m_sceneHook = 0;
  static inline int s_exitCode = 0;
};
