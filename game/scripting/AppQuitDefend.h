#pragma once
// Lets scripts intercept the application's quit request: after Init every request asks
// DontQuit, which hands the decision to the script function "AppQuitLogic.Defend" and refuses;
// DoQuit lets the application go.
class AppQuitDefend {
 public:
  static void Init();
  static bool DontQuit();
  static void DoQuit();
  static bool installed() { return s_handler != 0; }

 private:
  static inline int s_handler = 0;
};
