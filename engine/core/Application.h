#pragma once
// Where the game's files are, and quitting.
#include <functional>
#include <string>

namespace engine {

class Application {
 public:
  // Per-device data: stored preferences, update/, ext/, gamelog/, the embedded backend's database.
  static inline std::string persistentDataPath;
  // Installed content: res/ (asset packages) and builtin/ (built-in resources).
  static inline std::string contentPath;
  static inline std::string platform = "desktop";
  static inline bool isMobilePlatform = false;

  // Asks to quit; handlers of wantsToQuit may refuse (return false).  The frame loop ends when
  // quitRequested() turns true.
  static void Quit();
  // Quit without asking the handlers (after a handler allowed it later).
  static void ForceQuit();
  static bool quitRequested();
  static int AddWantsToQuit(std::function<bool()> handler);
  static void RemoveWantsToQuit(int id);
  static void ResetQuit();

  // The app is in the background (a phone's home button, a call): the frame loop runs no frames
  // until it is back, so the clock, the game and every pump driven by frames stand still.  Going
  // to the background writes pending stored preferences (a phone may end a background app without
  // a word).  Listeners hear every change, in the order they were added.
  static void SetPaused(bool paused);
  static bool isPaused();
  static int AddPauseListener(std::function<void(bool paused)> listener);
  static void RemovePauseListener(int id);
};

}  // namespace engine
