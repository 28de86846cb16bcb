#pragma once
// A modal yes/no question drawn above everything: the screen under it is dimmed and takes no
// touches, and play is paused while it is open.  Also answers the back key (Escape, Android's
// Back): a screen that has its own question for it (a match: "leave the match?") says so through
// SetBackHandler; elsewhere the key asks whether to quit the game.
#include <functional>
#include <string>

#include "engine/core/Component.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

class ConfirmDialog : public engine::Component {
 public:
  // Opens the question (closing one that is open); `onYes` runs after OK closes it.
  static ConfirmDialog* Open(const std::string& question, std::function<void()> onYes);
  static ConfirmDialog* Current();
  // The game answers the back key itself from now on (the engine no longer quits at once).
  static void TakeBackKey();
  // Runs on the back key while no question is open; true when it handled the key.
  static void SetBackHandler(std::function<bool()> handler) { s_backHandler = std::move(handler); }
  static bool RunBackHandler() { return s_backHandler && s_backHandler(); }
  // The texts of the questions and answers in the current language.
  static std::string QuitQuestion();
  static std::string LeaveMatchQuestion();

  void Answer(bool yes);
  engine::Ref<engine::Button> btn_yes, btn_no;
  engine::Ref<engine::Text> txt_question;

  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }

 private:
  void Build(const std::string& question);
  std::function<void()> m_onYes;
  float m_timeScale = 1;
  static inline std::function<bool()> s_backHandler;
};
