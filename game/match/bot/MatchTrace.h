#pragma once
// A record of a match outside the game: one JSON line per second of match clock per character
// (time, id, local, camp, state, position, target character, target prop by instance id, frozen,
// phase), a line when a match starts and
// one with its result, so stalls and balance can be measured over many runs.
#include <cstdio>
#include <string>

#include "engine/core/Component.h"

struct MatchReport;

class MatchTrace : public engine::Component {
 public:
  // Starts writing to `path` (truncated); false with a message on stderr when it cannot be opened.
  static bool Open(const std::string& path);
  static bool IsOpen() { return s_file != nullptr; }
  static void Close();
  // Puts a recorder into the running match scene; `seed` and `match` name the run in the file.
  static void Install(unsigned long long seed, unsigned long long match);
  // The result line of the match that just ended.
  static void Result(const MatchReport& report);

  void Update() override;

 private:
  void Sample();
  int m_lastClock = -1;
  static inline std::FILE* s_file = nullptr;
};
