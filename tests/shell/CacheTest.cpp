/*
 * Checks a string cache kept in PlayerPrefs, both as plain values and as a JSON list of one-key
 * objects stored under a single cache key. The preferences are emptied before each test, so no key
 * carries over.
 */
#include <gtest/gtest.h>

#include "engine/core/PlayerPrefs.h"
#include "game/shell/Cache.h"

namespace {
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::PlayerPrefs::Open("");
    engine::PlayerPrefs::DeleteAll();
  }
};
}  // namespace

TEST_F(CacheTest, PlainValues) {
  EXPECT_EQ(Cache::Get("k", "def"), "def");
  Cache::Set("k", "v");
  EXPECT_EQ(Cache::Get("k", "def"), "v");
}

TEST_F(CacheTest, JsonEntriesKeepFirstSetOrderAndOneObjectPerKey) {
  Cache::JsonSet("c", "a", "1");
  Cache::JsonSet("c", "b", "2");
  // Setting a again replaces its value in place, so it stays ahead of b.
  Cache::JsonSet("c", "a", "3");
  EXPECT_EQ(engine::PlayerPrefs::GetString("c"), R"([{"a":"3"},{"b":"2"}])");
  EXPECT_EQ(Cache::JsonGet("c", "a", "x"), "3");
  EXPECT_EQ(Cache::JsonGet("c", "zz", "x"), "x");
  Cache::JsonClear("c");
  EXPECT_EQ(engine::PlayerPrefs::GetString("c"), "[]");
}

TEST_F(CacheTest, NonListTextsAreResetOrReadAsEmpty) {
  struct Case {
    const char* stored;
    const char* afterGet;  // what stays stored after JsonGet
  };
  // Reading abc overwrites it with an empty list, while an empty text and a broken list stay as
  // stored. In the last case the elements that aren't objects are passed over and the number 5
  // comes back as text.
  const Case cases[] = {{"abc", "[]"}, {"", ""}, {"[broken", "[broken"}, {R"([1, "s", {"a": 5}])", R"([1, "s", {"a": 5}])"}};
  for (auto& c : cases) {
    engine::PlayerPrefs::SetString("c", c.stored);
    std::string got = Cache::JsonGet("c", "a", "def");
    EXPECT_EQ(engine::PlayerPrefs::GetString("c"), c.afterGet) << c.stored;
    if (std::string(c.stored).find("{\"a\": 5}") != std::string::npos)
      EXPECT_EQ(got, "5");
    else
      EXPECT_EQ(got, "def") << c.stored;
  }
  engine::PlayerPrefs::SetString("c", "abc");
  Cache::JsonSet("c", "a", "v");
  EXPECT_EQ(engine::PlayerPrefs::GetString("c"), R"([{"a":"v"}])");
}
