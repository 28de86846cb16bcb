#pragma once
// The launch of the game, in the order a player meets it: the hot update (when an update list is
// configured) on a screen of its own, then scene 0, whose start-up component brings the game up
// and whose main screen and script bridge are built only then, so updated content and scripts
// are used in the same launch.  The logout quit post is hooked before any web request, so it
// runs ahead of the web client's own quit shutdown.
class GameLaunch {
 public:
  // Starts the launch; scene 0 is loaded at once when no update list is configured, else when the
  // update panel finishes (or the update is skipped).  Safe to call more than once per process:
  // only the first call launches.
  static void Run();
  // Whether scene 0 has been asked for (the update settled or there was none).
  static bool launched() { return s_launched; }
  static void ResetForTests();

 private:
  static void OnUpdateSettled();
  static inline bool s_running = false;
  static inline bool s_launched = false;
  static inline bool s_inRun = false;
};
