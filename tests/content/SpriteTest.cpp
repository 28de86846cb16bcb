/*
 * Checks the path from a sprite name to a picture on screen: the name's row in sprite2atlas.bytes
 * gives a resource id, the id's row in resources.xml gives an atlas path, and the atlas comes out
 * of ui.bundle. The fixture writes the tables and the package first and then initialises the
 * managers, so the tests can look up names at once. They cover shared atlases, the two ways a
 * lookup fails, and what each kind of UI component receives.
 */
#include <gtest/gtest.h>

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "tests/content/ContentFixture.h"

using testsupport::GradientPng;

class SpriteTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    // Id 309 names an atlas that ui.bundle does not hold, so "lost" has a row but no picture
    // behind it.
    LoadCfg({{"resources.xml", R"(<r><item id="301" editorPath="UI/Atlas/icons.spriteatlas"/>
                                     <item id="302" editorPath="UI/Atlas/ui_zh.spriteatlas"/>
                                     <item id="303" editorPath="UI/Atlas/ui_en.spriteatlas"/>
                                     <item id="309" editorPath="UI/Atlas/gone.spriteatlas"/></r>)"},
             {"sprite2atlas.bytes", R"(<r><item name="gold" resId="301"/><item name="chest" resId="301"/>
                                         <item name="0huode" resId="302"/><item name="2huode" resId="303"/>
                                         <item name="lost" resId="309"/></r>)"}});
    // The three textures are 32, 8 and 4 pixels wide, so a width tells which atlas a sprite came
    // from.
    WritePackage("ui.bundle",
                 {{"UI/Atlas/icons.png", GradientPng(32, 16)},
                  {"UI/Atlas/icons.spriteatlas", R"({"texture":"icons.png","sprites":[{"name":"gold","rect":[2.9,3.7,5.8,4.2]},{"name":"chest","rect":[16,0,16,16]}]})"},
                  {"UI/Atlas/zh.png", GradientPng(8, 8)},
                  {"UI/Atlas/ui_zh.spriteatlas", R"({"texture":"zh.png","sprites":[{"name":"0huode","rect":[0,0,8,8]}]})"},
                  {"UI/Atlas/en.png", GradientPng(4, 4)},
                  {"UI/Atlas/ui_en.spriteatlas", R"({"texture":"en.png","sprites":[{"name":"2huode","rect":[0,0,4,4]}]})"}});
    ResourceManager::instance().Init();
    SpriteManager::instance().Init();
  }
};

TEST_F(SpriteTest, SpritesByNameLoadTheirAtlasOnce) {
  auto& sm = SpriteManager::instance();
  auto gold = sm.GetSprite("gold");
  auto chest = sm.GetSprite("chest");
  ASSERT_TRUE(gold && chest);
  EXPECT_EQ(gold->texture, chest->texture);
  auto pkg = AssetBundleMgr::instance().m_bundles.at("ui.bundle");
  EXPECT_EQ(pkg->decodeCount(), 1);  // one atlas decode for both sprites
  // Language variants are separate rows that may live in separate atlases.
  EXPECT_EQ(sm.GetSprite("0huode")->texture->width, 8);
  EXPECT_EQ(sm.GetSprite("2huode")->texture->width, 4);
  // Checked before the failing lookups below, which log errors of their own.
  EXPECT_TRUE(log.Errors().empty());

  // "1huode" has no row at all and fails at the first step; "lost" has one and fails when its
  // atlas is loaded. The separate messages tell the two apart.
  EXPECT_FALSE(sm.GetSprite("1huode"));
  EXPECT_TRUE(log.Has("SpriteManager GetSprite Error, null == cfgItem, name: 1huode"));
  EXPECT_FALSE(sm.GetSprite("lost"));
  EXPECT_TRUE(log.Has("SpriteManager GetSprite Error, null == atlas, name: lost"));
}

TEST_F(SpriteTest, SetSpriteOnImagesButtonsAndRawImages) {
  auto& sm = SpriteManager::instance();
  auto* go = engine::GameObject::Create("Icon");
  auto* image = go->AddComponent<engine::Image>();
  sm.SetSprite(image, "gold");
  EXPECT_EQ(image->sprite, sm.GetSprite("gold"));
  sm.SetSprite(image, "missing");
  EXPECT_FALSE(image->sprite);  // a missing sprite clears the image

  auto* btnObj = engine::GameObject::Create("Button");
  auto* btnImage = btnObj->AddComponent<engine::Image>();
  auto* btn = btnObj->AddComponent<engine::Button>();
  // Given a button, the sprite lands on the Image of the same object.
  sm.SetSprite(btn, "chest");
  EXPECT_EQ(btnImage->sprite, sm.GetSprite("chest"));

  auto* raw = engine::GameObject::Create("Raw")->AddComponent<engine::RawImage>();
  sm.SetSprite(raw, "gold");
  ASSERT_TRUE(raw->texture);
  // The rectangle (2.9, 3.7, 5.8, 4.2) is cut to whole pixels: 5 x 4 from (2, 3).
  EXPECT_EQ(raw->texture->width, 5);
  EXPECT_EQ(raw->texture->height, 4);
  // The first two bytes follow the source column and row: (0, 0) comes from (2, 3), and (4, 3)
  // below from (2 + 4, 3 + 3) = (6, 6).
  EXPECT_EQ(raw->texture->GetPixel(0, 0), 0x020307ffu);
  EXPECT_EQ(raw->texture->GetPixel(4, 3), 0x060607ffu);
  auto first = raw->texture;
  sm.SetSprite(raw, "gold");
  EXPECT_NE(raw->texture, first);  // a new texture each call
  sm.SetSprite(raw, "missing");
  EXPECT_TRUE(raw->texture);  // unchanged when the sprite is missing
}
