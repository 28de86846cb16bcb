/*
 * Checks how version strings are compared and turned into numbers, and which resource version wins
 * at run time. The comparison and the code are static functions tested on plain strings. The rest
 * goes through the single VersionMgr instance, which reads the built-in version file and a cached
 * version.txt and reports the newer resource version. As that instance outlives a test, its state
 * has to be loaded again with Init after a file changes underneath it.
 */
#include <gtest/gtest.h>

#include "tests/hotupdate/HotUpdateFixture.h"

using namespace hottest;

// `expected` is the result for a against b: 1 if a is newer, -1 if older, 0 if equal.
struct CompareCase {
  const char* a;
  const char* b;
  int expected;
};

TEST(VersionCompare, ComparesPartsAsNumbers) {
  const CompareCase cases[] = {
      {"1.0.0.0", "1.0.0.0", 0},   {"1.0.0.10", "1.0.0.9", 1}, {"1.2.0.0", "1.10.0.0", -1},
      {"1.0", "1.00", 0},          {"2.0.0.0", "1.9.9.9", 1},  {"0.0.0.1", "0.0.0.2", -1},
      // A part one side lacks counts as 0.
      {"1.0.0.0", "1.0", 0},       {"1.0", "1.0.0.1", -1},     {"1.0.0.1", "1.0", 1},
      {"10.0.0.0", "9.99.99.99", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionMgr::CompareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the sides must flip the sign, which also tests a missing part on both sides.
    EXPECT_EQ(VersionMgr::CompareVersion(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(VersionCompare, NonDecimalPartIsAFormatError) {
  // The whole part must be digits: an empty part, a sign, a leading space and trailing letters
  // after a valid number are all errors.
  for (const char* bad : {"1.a.0.0", "1..0", "", "1.0.-1", "1.0.0.0x", " 1.0"})
    EXPECT_THROW(VersionMgr::CompareVersion(bad, "1.0.0.1"), std::invalid_argument) << bad;
}

TEST(VersionCode, PadsLaterPartsToTwoDigits) {
  // The first part is written as it is and the later ones get at least two digits: 1, 02, 03, 04
  // make 1020304.
  EXPECT_EQ(VersionMgr::VersionCode("1.2.3.4"), 1020304);
  EXPECT_EQ(VersionMgr::VersionCode("2.10.0.1"), 2100001);
  // Two digits are a minimum, so 345 stays whole: 1, 02, 345.
  EXPECT_EQ(VersionMgr::VersionCode("1.2.345"), 102345);
  EXPECT_EQ(VersionMgr::VersionCode("0.0.0.0"), 0);
  EXPECT_THROW(VersionMgr::VersionCode("1.x"), std::invalid_argument);
  EXPECT_THROW(VersionMgr::VersionCode("99.99.99.99.99"), std::invalid_argument);  // too big for an int
}

class VersionMgrTest : public HotUpdateTest {};

TEST_F(VersionMgrTest, BuiltinAndCachedVersions) {
  // No cache: the built-in values.
  SetBuiltinVersion("1.0.0.0", "1.0.0.9");
  EXPECT_EQ(VersionMgr::instance().appVersion(), "1.0.0.0");
  EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.9");

  // A newer cache wins.
  WriteText(data / "update" / "version.txt", "1.0.0.10");
  VersionMgr::instance().Init();
  EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.10");

  // An older cache is ignored (a new package with newer built-in resources wins).
  SetBuiltinVersion("1.1.0.0", "1.1.0.0");
  EXPECT_EQ(VersionMgr::instance().resVersion(), "1.1.0.0");
}

TEST_F(VersionMgrTest, UpdateAndDeleteCache) {
  VersionMgr::instance().UpdateResVersion("1.0.0.10");
  VersionMgr::instance().UpdateResVersion("1.0.1.0");
  EXPECT_EQ(ReadText(data / "update" / "version.txt"), "1.0.1.0");
  // No partial file may be left beside the finished one after an update.
  EXPECT_FALSE(fs::exists(data / "update" / "version.txt.part"));
  EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.1.0");
  VersionMgr::instance().DeleteCacheResVersion();
  EXPECT_FALSE(fs::exists(data / "update" / "version.txt"));
  VersionMgr::instance().DeleteCacheResVersion();  // no file: nothing happens
}

TEST_F(VersionMgrTest, BrokenBuiltinFileIsAPackagingError) {
  // Besides text that is not JSON, this covers a missing res_version, an array instead of an
  // object, and numbers where strings are needed.
  for (const char* text : {"not json", "{\"app_version\": \"1.0\"}", "[]", "{\"app_version\":1,\"res_version\":2}"}) {
    WriteText(content / "builtin" / "version.json", text);
    // Resets the resource state after the file is rewritten, so Init works from the new text and
    // not from an earlier case.
    engine::Resources::ResetForTests();
    EXPECT_THROW(VersionMgr::instance().Init(), std::runtime_error) << text;
  }
  // A missing file must raise the same exception type as a broken one.
  fs::remove(content / "builtin" / "version.json");
  engine::Resources::ResetForTests();
  EXPECT_THROW(VersionMgr::instance().Init(), std::runtime_error);
}
