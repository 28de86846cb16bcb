/*
 * Checks the game's stored state: first-time flags, level, balance and mode names. Preferences and
 * the in-memory caches are both reset before each test, since a flag depends on the two together.
 * The event bus is cleared afterwards because a handler captures a local counter.
 */
#include <gtest/gtest.h>

#include "engine/core/PlayerPrefs.h"
#include "game/shell/EventDispatcher.h"
#include "game/shell/Game.h"

namespace {
class GameState : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::PlayerPrefs::Open("");
    engine::PlayerPrefs::DeleteAll();
    Game::ResetForTests();
  }
  void TearDown() override { EventDispatcher::instance().listeners.clear(); }
};

struct Flag {
  bool (*get)();
  void (*set)(bool);
  const char* key;
};
const Flag kFlags[] = {{Game::Is1Camp1, Game::SetIs1Camp1, "1Camp1"},
                       {Game::Is1Camp2, Game::SetIs1Camp2, "1Camp2"},
                       {Game::Is1Zombie, Game::SetIs1Zombie, "1Zombie"},
                       {Game::Is1AttackedByZombie, Game::SetIs1AttackedByZombie, "1AttackedByZombie"}};
}  // namespace

TEST_F(GameState, FirstTimeFlagsStayClearedAcrossRestarts) {
  for (const Flag& f : kFlags) {
    EXPECT_TRUE(f.get()) << f.key;
    f.set(false);
    // The stored value is the reverse of the flag: 1 means the first time is over, and a missing
    // key leaves the flag true.
    EXPECT_EQ(engine::PlayerPrefs::GetInt(f.key), 1);
    Game::ResetForTests();  // a restart: the caches start true again
    EXPECT_FALSE(f.get()) << f.key;
    f.set(true);  // only the cache; the next read sees the stored key
    EXPECT_FALSE(f.get()) << f.key;
  }
}

TEST_F(GameState, LevelZeroReadsAsOneAndBalanceAlwaysAnnounces) {
  EXPECT_EQ(Game::Level(), 1);
  EXPECT_EQ(Game::level, 1);
  int announced = 0;
  EventDispatcher::instance().Regist("Balance_Change", MyEventHandler(&announced, 1, [&](const engine::ValueList&) { ++announced; }));
  Game::SetBalance(5);
  // Setting an unchanged balance still announces it, which gives the count of two.
  Game::SetBalance(5);
  EXPECT_EQ(announced, 2);
  EXPECT_EQ(Game::balance(), 5);
}

TEST_F(GameState, ModeNames) {
  EXPECT_EQ(ModeFromName("hide"), Mode::hide);
  // The number is pinned too, so reordering Mode breaks this test.
  EXPECT_EQ(static_cast<int>(*ModeFromName("singleton")), 4);
  EXPECT_FALSE(ModeFromName("Random"));
  EXPECT_STREQ(ModeName(Mode::butcher), "butcher");
}
