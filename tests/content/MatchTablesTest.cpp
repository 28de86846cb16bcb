/*
 * Checks the level and prop tables of a match, each loaded from the configuration package by its
 * manager's Init. Levels are looked up by number and props are sorted into lists by type.
 */
#include <gtest/gtest.h>

#include "game/match/config/LevelCfgMgr.h"
#include "game/match/config/PropCfgMgr.h"
#include "tests/content/ContentFixture.h"

class MatchTablesTest : public ContentTest {
 protected:
  // The base fixture doesn't reset these two singletons; without this, rows would carry over into
  // the next test.
  void TearDown() override {
    LevelCfgMgr::ResetForTests();
    PropCfgMgr::ResetForTests();
    ContentTest::TearDown();
  }
};

TEST_F(MatchTablesTest, LevelsClampToTheLastRow) {
  LoadCfg({{"levelConfig.xml", R"(<r><item id="1" num="4" num2="1" rate="20"/><item id="2" num="5" rate="25"/>
      <item id="3" num="5" rate="30"/><item id="4" num="6" rate="35"/><item id="5" num="7" num2="2" rate="40"/></r>)"}});
  auto& lv = LevelCfgMgr::Instance();
  EXPECT_FALSE(lv.GetLevelCfg(1));  // before Init
  lv.Init();
  EXPECT_EQ(lv.GetLevelCfg(1)->num, 4);
  // Only five rows exist, so level 7 gets the last one. There is no clamping at the low end: 0 and
  // negative levels find nothing.
  EXPECT_EQ(lv.GetLevelCfg(7)->id, "5");
  EXPECT_EQ(lv.GetLevelCfg(7)->rate, 40);
  EXPECT_EQ(lv.GetLevelCfg(5)->num2, 2);
  EXPECT_FALSE(lv.GetLevelCfg(0));
  EXPECT_FALSE(lv.GetLevelCfg(-3));
}

TEST_F(MatchTablesTest, PropsByGroup) {
  // "cup" has area 2 but type 1, which shows that type decides the list. Type 4 has no list of its
  // own, so "odd" appears only in TypeAllList.
  LoadCfg({{"propConfig.xml", R"(<r><item name="box" area="1" type="1" speed="3"/><item name="pot" area="2" type="2" speed="3.5"/>
      <item name="lamp" area="3" type="3" speed="2.5"/><item name="odd" area="4" type="4" speed="1"/>
      <item name="cup" area="2" type="1" speed="4"/></r>)"}});
  auto& p = PropCfgMgr::Instance();
  EXPECT_TRUE(p.TypeAllList.empty());  // the lists exist before Init
  p.Init();
  auto names = [](const auto& list) {
    std::vector<std::string> out;
    for (auto& r : list) out.push_back(r->name);
    return out;
  };
  EXPECT_EQ(names(p.TypeAllList), (std::vector<std::string>{"box", "pot", "lamp", "odd", "cup"}));
  EXPECT_EQ(names(p.Type1List), (std::vector<std::string>{"box", "cup"}));
  EXPECT_EQ(names(p.Type2List), (std::vector<std::string>{"pot"}));
  EXPECT_EQ(names(p.Type3List), (std::vector<std::string>{"lamp"}));
  EXPECT_FLOAT_EQ(p.m_items->Get("pot")->speed, 3.5f);
  p.Init();  // a second Init appends again
  EXPECT_EQ(p.TypeAllList.size(), 10u);
}
