/*
 * Checks how a downloaded update list becomes a choice of packs. ParseUpdateList takes JSON text
 * and gives back the entries, or nothing plus an error message; CalculateUpdatePackList then
 * compares those entries with the installed versions and sets the flags, the address and the pack
 * list that the tests read. The lists are built as JSON values and dumped to text, so the choice
 * tests pass through the real parser too. Parsing needs no set-up, while the choice depends on an
 * installed version and uses the shared fixture.
 */
#include <gtest/gtest.h>

#include "tests/hotupdate/HotUpdateFixture.h"

using namespace hottest;

namespace {
// 32 lower-case hex digits, the form the parser accepts; the same digits in upper case are refused
// below.
const std::string kMd5 = "0123456789abcdef0123456789abcdef";
nlohmann::json Pack(const std::string& res, const std::string& md5 = kMd5) {
  return {{"resVersion", res}, {"md5", md5}, {"size", 10}, {"url", "http://127.0.0.1/p"}};
}
}  // namespace

TEST(UpdateList, ParsesEntriesAndPacks) {
  nlohmann::json j = nlohmann::json::array(
      {{{"appVersion", "1.0.0.0"}, {"appUrl", "https://a"}, {"updateList", {Pack("1.0.0.1"), Pack("1.0.0.2")}}}});
  std::string error;
  auto list = HotUpdater::ParseUpdateList(j.dump(), &error);
  ASSERT_TRUE(list) << error;
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].appUrl, "https://a");
  ASSERT_EQ((*list)[0].updateList.size(), 2u);
  EXPECT_EQ((*list)[0].updateList[1].ToString(),
            "resVersion: 1.0.0.2, md5: " + kMd5 + ", size: 10, url: http://127.0.0.1/p");
}

TEST(UpdateList, RejectsMalformedLists) {
  // Wraps the packs in an otherwise complete entry, so a refusal comes from the pack and not from
  // its surroundings.
  auto entry = [](nlohmann::json packs) {
    return nlohmann::json::array({{{"appVersion", "1.0.0.0"}, {"appUrl", "u"}, {"updateList", packs}}}).dump();
  };
  nlohmann::json sizeAsText = Pack("1.0.0.1");
  // A number written as text is refused, not converted.
  sizeAsText["size"] = "10";
  nlohmann::json negative = Pack("1.0.0.1");
  negative["size"] = -1;
  // The first four texts are wrong outside the packs: no JSON, an object instead of an array,
  // elements that are not objects, and an entry without appUrl. The rest go through `entry` and
  // are wrong inside a pack.
  const std::string cases[] = {
      "not json",
      "{\"appVersion\": \"1.0\"}",
      "[1, 2]",
      "[{\"appVersion\": \"1.0\", \"updateList\": []}]",
      entry({nlohmann::json{{"resVersion", "1.0.0.1"}}}),
      entry({sizeAsText}),
      entry({negative}),
      entry({Pack("1.0.0.1", "../../../etc/passwd")}),  // the md5 names a file: no paths
      entry({Pack("1.0.0.1", "0123456789ABCDEF0123456789ABCDEF")}),
      entry({Pack("1.0.x.1")}),
  };
  for (const auto& text : cases) {
    std::string error;
    EXPECT_FALSE(HotUpdater::ParseUpdateList(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

class PackChoiceTest : public HotUpdateTest {};

TEST_F(PackChoiceTest, ChoosesPacksOfTheInstalledApplicationOnly) {
  SetBuiltinVersion("1.0.0.0", "1.0.0.1");
  auto list = HotUpdater::ParseUpdateList(
      nlohmann::json::array(
          {{{"appVersion", "1.2.0.0"}, {"appUrl", "https://new12"}, {"updateList", {Pack("1.2.0.1")}}},
           {{"appVersion", "1.0.0.0"},
            {"appUrl", "https://same"},
            {"updateList", {Pack("1.0.0.3"), Pack("1.0.0.1"), Pack("1.0.0.0"), Pack("1.0.0.2")}}},
           {{"appVersion", "1.10.0.0"}, {"appUrl", "https://new110"}, {"updateList", nlohmann::json::array()}},
           {{"appVersion", "0.9.0.0"}, {"appUrl", "https://old"}, {"updateList", {Pack("0.9.0.5")}}}})
          .dump(),
      nullptr);
  ASSERT_TRUE(list);
  HotUpdater u;
  u.CalculateUpdatePackList(*list);
  // A newer application does not hide the packs for the installed one: both kinds of update are
  // reported together.
  EXPECT_TRUE(u.needFullAppUpdate());
  EXPECT_TRUE(u.hasNextUpdateBtn());
  EXPECT_EQ(u.fullAppUpdateUrl(), "https://new110");  // the newest newer application
  EXPECT_TRUE(u.sameAppVerResUpdate());
  std::vector<std::string> chosen;
  for (auto& p : u.packList()) chosen.push_back(p.resVersion);
  EXPECT_EQ(chosen, (std::vector<std::string>{"1.0.0.3", "1.0.0.2"}));  // only newer than 1.0.0.1
}

TEST_F(PackChoiceTest, NoEntryForTheInstalledVersion) {
  auto list = HotUpdater::ParseUpdateList(
      nlohmann::json::array({{{"appVersion", "2.0.0.0"}, {"appUrl", "https://two"}, {"updateList", {Pack("2.0.0.1")}}}})
          .dump(),
      nullptr);
  HotUpdater u;
  u.CalculateUpdatePackList(*list);
  EXPECT_TRUE(u.needFullAppUpdate());
  // Unlike in the test above, there are no packs for the installed application, so the new
  // application is all there is to offer.
  EXPECT_FALSE(u.hasNextUpdateBtn());
  EXPECT_FALSE(u.sameAppVerResUpdate());
  EXPECT_TRUE(u.packList().empty());
}
