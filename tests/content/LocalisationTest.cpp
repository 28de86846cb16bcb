/*
 * Checks that texts follow the chosen language. LanguageMgr restores the language from the
 * preferences and announces changes on EventDispatcher; I18N loads its table from the
 * configuration package and picks the column for the current language at each lookup; I18NText
 * components listen for the change and update their text. The package must be loaded before
 * I18N::Init.
 */
#include <gtest/gtest.h>

#include "game/content/I18NText.h"
#include "game/shell/EventNameDef.h"
#include "tests/content/ContentFixture.h"

namespace {
// Row 1 has every language and row 2 only one, with a duplicate behind it. The row without a key
// ends up under -1, and the last element is not an item.
const char* kStrings = R"(<root>
  <item key="1" value_zh="选择" value_zh_tw="選擇" english="Choose"/>
  <item key="2" value_zh="只有中文"/>
  <item key="2" value_zh="second row of 2"/>
  <item value_zh="no key"/>
  <other key="9" value_zh="not an item"/>
</root>)";
}  // namespace

class LocalisationTest : public ContentTest {};

TEST_F(LocalisationTest, LanguageComesFromPreferencesAndIsAnnounced) {
  auto& lm = LanguageMgr::instance();
  // The fixture has deleted all preferences, so this shows the default language.
  lm.Init();
  EXPECT_EQ(lm.language, LanguageType::ZH_CN);
  engine::PlayerPrefs::SetString("LANGUAGE_TYPE", "2");
  lm.Init();
  EXPECT_EQ(lm.language, LanguageType::English);
  int announced = 0;
  MyEventHandler h(&announced, 1, [&](const MyEventHandler::Args& a) {
    EXPECT_TRUE(a.empty());
    ++announced;
  });
  EventDispatcher::instance().Regist(EventNameDef::LANGUAGE_TYPE_CHANGED, h);
  lm.ChangeLanguageType(1);
  // Handlers run inside ChangeLanguageType, so no frame has to pass.
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(lm.languageIndex(), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetString("LANGUAGE_TYPE"), "1");
}

TEST_F(LocalisationTest, TextsByKeyAndLanguage) {
  LoadCfg({{"i18nAppStrings.xml", kStrings}});
  auto& i18n = I18N::instance();
  i18n.Init();
  auto& lm = LanguageMgr::instance();
  // A missing translation gives "" and doesn't fall back to another language, but an unknown
  // language (7) uses the value_zh column.
  struct Case {
    int lang, key;
    const char* text;
  } cases[] = {{0, 1, "选择"}, {1, 1, "選擇"}, {2, 1, "Choose"}, {0, 2, "只有中文"}, {2, 2, ""}, {1, 2, ""},
               {7, 1, "选择"}, {0, 9, ""},     {0, 3, ""},       {0, -1, "no key"}};
  for (const auto& c : cases) {
    lm.language = static_cast<LanguageType>(c.lang);
    EXPECT_EQ(I18N::GetStr(c.key), c.text) << c.lang << "/" << c.key;
  }
  lm.language = LanguageType::English;
  // The prefix is the numeric value of the language.
  EXPECT_EQ(I18N::GetImg("huode"), "2huode");
  lm.language = LanguageType::ZH_CN;
  EXPECT_EQ(I18N::GetImg("huode"), "0huode");
}

TEST_F(LocalisationTest, TheTableIsReadOnceUnlessReloaded) {
  LoadCfg({{"i18nAppStrings.xml", kStrings}});
  auto& i18n = I18N::instance();
  i18n.Init();
  EXPECT_TRUE(i18n.m_isInited);
  // Marks the loaded table: the mark survives a second Init and disappears on Reload.
  i18n.m_i18nCfg[1].zhCn = "changed";
  i18n.Init();
  EXPECT_EQ(I18N::GetStr(1), "changed");
  i18n.Reload();
  EXPECT_EQ(I18N::GetStr(1), "选择");
}

TEST_F(LocalisationTest, AMissingTableLeavesEveryTextEmpty) {
  LoadCfg({{"other.xml", "<r/>"}});
  I18N::instance().Init();
  EXPECT_TRUE(I18N::instance().m_isInited);
  EXPECT_EQ(I18N::GetStr(1), "");
  EXPECT_TRUE(log.Has("getXMLFromAssetBundle textAsset == null: i18nAppStrings in " + (Internal() / "normal_cfg.bundle").string()));
}

TEST_F(LocalisationTest, TextComponentsFollowTheLanguage) {
  LoadCfg({{"i18nAppStrings.xml", kStrings}});
  I18N::instance().Init();
  LanguageMgr::instance().Init();
  auto* go = engine::GameObject::Create("Label");
  auto* keyed = go->AddComponent<I18NText>();
  keyed->i18NId = 1;
  // The id was set after the component was added, so the text has to be refreshed by hand.
  keyed->Refresh();
  auto* authored = engine::GameObject::Create("Plain")->AddComponent<I18NText>();
  authored->text = "as authored";
  EXPECT_EQ(keyed->text, "选择");
  LanguageMgr::instance().ChangeLanguageType(1);
  EXPECT_EQ(keyed->text, "選擇");
  EXPECT_EQ(authored->text, "as authored");
  LanguageMgr::instance().ChangeLanguageType(2);
  EXPECT_EQ(keyed->text, "Choose");

  // However often it is enabled, a destroyed text leaves no handler on the bus.
  for (int i = 0; i < 5; ++i) {
    go->SetActive(false);
    go->SetActive(true);
  }
  auto& bus = EventDispatcher::instance().listeners;
  // One handler for each of the two texts; the authored one listens too, though its text never
  // changes.
  EXPECT_EQ(bus[EventNameDef::LANGUAGE_TYPE_CHANGED].size(), 2u);
  engine::DestroyImmediate(go);
  EXPECT_EQ(bus[EventNameDef::LANGUAGE_TYPE_CHANGED].size(), 1u);
  LanguageMgr::instance().ChangeLanguageType(0);  // no call into the destroyed component
}
