/*
 * Converts modes to and from their names and holds the Game accessors that do more than return a
 * field. SetBalance and SetDan store first and then send an event without arguments, so handlers
 * read the new value from Game. Each first-time flag pairs a static bool with a PlayerPrefs key
 * whose mere presence means "cleared".
 */
#include "game/shell/Game.h"

#include "engine/core/PlayerPrefs.h"
#include "game/shell/EventDispatcher.h"
#include "game/shell/EventNameDef.h"
#include "game/shell/GameLogger.h"

namespace {
// The index is the Mode value: "butcher" at 2 is Mode::butcher. A new mode needs an entry here and
// a higher limit in both functions below.
const char* kModeNames[] = {"random", "escape", "butcher", "multiplay", "singleton", "hide"};

bool ReadFlag(bool& cached, const char* key) {
  // The store is asked only while the flag is still true; its value is not read.
  if (cached && engine::PlayerPrefs::HasKey(key)) cached = false;
  return cached;
}
void WriteFlag(bool& cached, const char* key, bool value) {
  cached = value;
  // Setting true writes nothing, so a key stored earlier turns the flag false again at the next
  // read.
  if (!value) engine::PlayerPrefs::SetInt(key, 1);
}
}  // namespace

std::optional<Mode> ModeFromName(const std::string& name) {
  for (int i = 0; i < 6; ++i)
    if (name == kModeNames[i]) return static_cast<Mode>(i);
  return std::nullopt;
}

const char* ModeName(Mode mode) {
  int i = static_cast<int>(mode);
  return i >= 0 && i < 6 ? kModeNames[i] : "unknown";
}

void Game::SetBalance(int value) {
  m_balance = value;
  EventDispatcher::instance().DispatchEvent(EventNameDef::Balance_Change, {});
}

void Game::SetDan(int value) {
  m_dan = value;
  EventDispatcher::instance().DispatchEvent(EventNameDef::Paragraph_Change, {});
}

int Game::Level() {
  if (level == 0) level = 1;
  GameLogger::Log("关卡：" + std::to_string(level));
  return level;
}

bool Game::Is1Camp1() { return ReadFlag(is1Camp1, "1Camp1"); }
void Game::SetIs1Camp1(bool v) { WriteFlag(is1Camp1, "1Camp1", v); }
bool Game::Is1Camp2() { return ReadFlag(is1Camp2, "1Camp2"); }
void Game::SetIs1Camp2(bool v) { WriteFlag(is1Camp2, "1Camp2", v); }
bool Game::Is1Zombie() { return ReadFlag(is1Zombie, "1Zombie"); }
void Game::SetIs1Zombie(bool v) { WriteFlag(is1Zombie, "1Zombie", v); }
bool Game::Is1AttackedByZombie() { return ReadFlag(is1AttackedByZombie, "1AttackedByZombie"); }
void Game::SetIs1AttackedByZombie(bool v) { WriteFlag(is1AttackedByZombie, "1AttackedByZombie", v); }

// Writes the fields directly, so no events are sent, and leaves the stored flag keys in place.
void Game::ResetForTests() {
  UserId.clear();
  nickname.clear();
  integral = 0;
  integral_max = 100;
  m_balance = 0;
  m_dan = 0;
  channel = "tap";
  IsStart = false;
  level = 0;
  mode = Mode::random;
  is1Camp1 = is1Camp2 = is1Zombie = is1AttackedByZombie = true;
}
