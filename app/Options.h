#pragma once
// The game's command line.
#include <string>

struct Options {
  bool headless = false;
  bool autoplay = false;
  bool screens = false;
  std::string mode;  // empty: the player chooses
  unsigned long long seed = 0;
  bool seedGiven = false;
  long long frames = 0;  // 0: until the game quits
  int matches = 1;
  std::string dataDir;
  std::string contentDir;
  std::string configFile;
  std::string backend;
  std::string updateUrl;
  std::string screenshot;
  std::string trace;  // a match trace file (JSON lines)
  int width = 0, height = 0;  // --size WxH of the window; 0: the default
  int lang = -1;
  std::string form;  // --form NAME: opened over the main screen
  std::string view;  // --view first|third of a match; empty: as the match chooses
  std::string quality;  // "low" | "high": stored as the graphics preference; empty keeps it
  float renderScale = 0;  // --render-scale: stored for the quality in force; 0 keeps the stored one

  // Parses argv; on a bad command line returns false with a message in `error`.
  bool Parse(int argc, char** argv, std::string& error);
  static const char* Usage();
};
