/*
 * Follows content from a resource id or path to a loaded asset. A table maps ids to paths, the
 * first folder of a path selects the package, and a single-asset package in the update root takes
 * precedence. Templates are copied into the world on request, while assets such as clips are
 * shared. Packages and tables must be written before the managers read them, so each test lays out
 * its files first. The builtin loader and the playable-content gate are checked separately.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/core/GameObject.h"
#include <fstream>

#include "game/content/PlayableContent.h"
#include "game/content/XMLUtil.h"
#include "tests/content/ContentFixture.h"

using testsupport::MakeZip;
using testsupport::ToneWav;

namespace {
// Rows 2 and 7 share a path on purpose, to test what the reverse lookup does with duplicates.
const char* kResources = R"(<root>
  <item id="1" editorPath="3D/Roles/1.prefab" desc="hunter"/>
  <item id="2" editorPath="3D/Roles/2.prefab" desc="hider"/>
  <item id="7" editorPath="3D/Roles/2.prefab" desc="same path again"/>
  <item id="201" editorPath="Audio/btn.wav" desc="click"/>
</root>)";
}  // namespace

class CatalogueTest : public ContentTest {
 protected:
  // The files have to exist before Init reads the table. This is not in SetUp because several
  // tests lay out different packages.
  void Standard() {
    LoadCfg({{"resources.xml", kResources}});
    WritePackage("3d.bundle", {{"3D/Roles/1.prefab", R"({"name":"Hunter","children":[{"name":"Body"}]})"},
                               {"3D/Roles/2.prefab", R"({"name":"Hider"})"}});
    WritePackage("audio.bundle", {{"Audio/btn.wav", ToneWav(0.1)}});
    ResourceManager::instance().Init();
  }
};

TEST(ResourceConfigItemTest, NameDerivation) {
  // The name is the part after the last slash, cut at its last dot. So "top.level.prefab" gives
  // "top.level", while the dot in "a/b.c/d" belongs to a folder and must not cut anything.
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"3D/Roles/2.prefab", "2"},        {"3D/Roles/noext", "noext"}, {"top.level.prefab", "top.level"},
               {"3D.v2/Roles/file", "file"},      {"a/b.c/d", "d"},           {"", ""},
               {"UI/Atlas/ui_zh.spriteatlas", "ui_zh"}};
  for (const auto& c : cases) EXPECT_EQ(ResourceConfigItem::NameOf(c.path), c.name) << c.path;
  ResourceConfigItem row;
  row.id = 3;
  row.editorPath = "BaseRes/HotUpdatePanel.prefab";
  row.desc = "panel";
  EXPECT_EQ(row.ToString(), "id = 3,path = BaseRes/HotUpdatePanel.prefab,description = panel");
}

TEST_F(CatalogueTest, LookupsBothWays) {
  Standard();
  auto& rm = ResourceManager::instance();
  // The duplicate path is reported while the table loads, so this check must come before the log
  // is cleared.
  EXPECT_TRUE(log.Has("name not be same, 3D/Roles/2.prefab"));
  EXPECT_EQ(rm.GetResourceItem(2)->name, "2");
  EXPECT_EQ(rm.GetResourceItem(7)->editorPath, "3D/Roles/2.prefab");  // still reachable by id
  EXPECT_EQ(rm.Uri2Id("3D/Roles/2.prefab"), 2);                    // the first row of the path
  // A path that is not listed gives -1, so callers can tell it from a real id.
  EXPECT_EQ(rm.Uri2Id("3D/Roles/9.prefab"), -1);
  EXPECT_EQ(rm.Id2Uri(201), "Audio/btn.wav");
  log.Clear();
  EXPECT_EQ(rm.Id2Uri(99), "");
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"getResourceItem error, not contain id: 99"}));
  EXPECT_FALSE(rm.GetResourceItem(std::string("Audio/none.wav")));
}

TEST_F(CatalogueTest, InstantiateCopiesTemplatesButSharesAssets) {
  Standard();
  auto& rm = ResourceManager::instance();
  // One call goes by path and the other by id, yet both name the same template; each must give its
  // own object in the world.
  engine::GameObject* a = rm.Instantiate<engine::GameObject>("3D/Roles/1.prefab");
  engine::GameObject* b = rm.InstantiateGameObject(1);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->name, "Hunter");
  EXPECT_TRUE(a->inWorld());
  EXPECT_EQ(a->transform().childCount(), 1);
  // Id 201 maps to the path used on the next line, so both calls must return the same clip
  // pointer.
  auto c1 = rm.Instantiate<engine::AudioClip>(201);
  auto c2 = rm.Instantiate<engine::AudioClip>("Audio/btn.wav");
  ASSERT_TRUE(c1);
  EXPECT_EQ(c1, c2);
  EXPECT_FALSE(rm.Instantiate<engine::AudioClip>("3D/Roles/1.prefab"));  // not a clip
  EXPECT_FALSE(rm.Instantiate<engine::GameObject>("Audio/btn.wav"));    // not a template

  log.Clear();
  EXPECT_FALSE(rm.InstantiateGameObject(555));
  // Two errors are expected in this order: the id lookup fails first, then the load reports the
  // path it was given, which is blank.
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"getResourceItem error, not contain id: 555", "Instantiate Error, uri:"}));
  log.Clear();
  EXPECT_FALSE(rm.Instantiate<engine::GameObject>("3D/Roles/3.prefab"));
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Instantiate Error, uri:3D/Roles/3.prefab"}));
  rm.FreeResource(1);
  rm.FreeResource("Audio/btn.wav", true);
  EXPECT_EQ(rm.Instantiate<engine::AudioClip>(201), c1);  // nothing is ever released
}

TEST_F(CatalogueTest, PackagesOpenOnceFromTheRightRoot) {
  auto& mgr = AssetBundleMgr::instance();
  // The same table goes into both roots with different paths, so the value read back shows which
  // root was used. The update root must win.
  WriteCfg({{"resources.xml", "<r><item id='1' editorPath='internal'/></r>"}});
  WriteCfg({{"resources.xml", "<r><item id='1' editorPath='update'/></r>"}}, Update());
  mgr.PreloadAssetBundles();
  EXPECT_EQ(mgr.m_normalCfgBundle->path(), (Update() / "normal_cfg.bundle").lexically_normal().string());
  EXPECT_TRUE(log.Has("LoadAssetBundle Ok, abName: normal_cfg.bundle"));
  ResourceManager::instance().Init();
  EXPECT_EQ(ResourceManager::instance().Id2Uri(1), "update");

  WritePackage("3d.bundle", {{"3D/Roles/2.prefab", R"({"name":"FromFolder"})"}});
  // The counter is shared by all packages and keeps running, so only the difference from here on
  // says how often this one was opened.
  const int opened = engine::AssetPackage::openCount();
  auto t1 = mgr.LoadAsset("3D/Roles/2.prefab");
  auto t2 = mgr.LoadAsset("3D/Roles/2.prefab");
  ASSERT_TRUE(t1);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(engine::AssetPackage::openCount() - opened, 1);
  EXPECT_EQ(mgr.m_bundles.count("3d.bundle"), 1u);
  EXPECT_FALSE(mgr.LoadAsset("3D/Roles/none.prefab"));
  // A failed asset load leaves no entry here, unlike the audio cache and the builtin loader, which
  // remember a miss.
  EXPECT_EQ(mgr.m_assets.count("3D/Roles/none.prefab"), 0u);
  // Without a folder there is nothing to select a package by, so the load gives null. The paths
  // with ".." below must give null too.
  EXPECT_FALSE(mgr.LoadAsset("nofolder.prefab"));
  EXPECT_FALSE(mgr.LoadAsset("../res/3d.bundle"));
  EXPECT_FALSE(mgr.LoadAssetBundle("../../etc/passwd"));
  EXPECT_FALSE(mgr.LoadAssetBundle("missing.bundle"));
  EXPECT_EQ(mgr.m_bundles.count("missing.bundle"), 0u);
}

TEST_F(CatalogueTest, AHotUpdatedSingleAssetBypassesItsFolderPackage) {
  WritePackage("3d.bundle", {{"3D/Roles/2.prefab", R"({"name":"Old"})"}});
  // A single-asset package is named after the asset's file and sits directly in the update root.
  // MakeZip writes entry names as given, so the full path with its Assets/GameRes/ prefix is
  // spelled out.
  MakeZip(Update() / "2.prefab", {{"Assets/GameRes/3D/Roles/2.prefab", R"({"name":"New"})"}});
  auto& mgr = AssetBundleMgr::instance();
  auto t = std::dynamic_pointer_cast<engine::ObjectTemplate>(mgr.LoadAsset("3D/Roles/2.prefab"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->root()->name, "New");
  // The folder package must not even be opened when the single asset is found; the bundle is kept
  // under the asset's file name instead.
  EXPECT_EQ(mgr.m_bundles.count("3d.bundle"), 0u);
  EXPECT_EQ(mgr.m_bundles.count("2.prefab"), 1u);
}

TEST_F(CatalogueTest, AssetKinds) {
  auto& mgr = AssetBundleMgr::instance();
  using K = engine::AssetKind;
  // The kind is chosen by file extension, and extensions without a kind of their own, such as .png
  // and .lua, fall back to Generic.
  EXPECT_EQ(mgr.GetAssetType("3D/Roles/2.prefab"), K::Template);
  EXPECT_EQ(mgr.GetAssetType("Audio/a.ogg"), K::AudioClip);
  EXPECT_EQ(mgr.GetAssetType("Audio/a.wav"), K::AudioClip);
  EXPECT_EQ(mgr.GetAssetType("UI/a.spriteatlas"), K::SpriteAtlas);
  EXPECT_EQ(mgr.GetAssetType("3D/a.mat"), K::Material);
  EXPECT_EQ(mgr.GetAssetType("3D/a.anim"), K::AnimationClip);
  EXPECT_EQ(mgr.GetAssetType("UI/a.png"), K::Generic);
  EXPECT_EQ(mgr.GetAssetType("Lua/a.lua"), K::Generic);
  EXPECT_EQ(mgr.updatePath(), engine::Application::persistentDataPath + "/update/");
  EXPECT_EQ(mgr.extPath(), engine::Application::persistentDataPath + "/ext/");
  EXPECT_EQ(mgr.internalPath(), engine::Application::contentPath + "/res/");
}

// The template stores its clip as a path. Loading the template must also load that clip through
// the same manager, so the component ends up with the very pointer held in m_assets.
TEST_F(CatalogueTest, TemplateAssetReferencesGoThroughThePackageManager) {
  WritePackage("audio.bundle", {{"Audio/btn.wav", ToneWav(0.1)}});
  WritePackage("3d.bundle", {{"3D/Props/radio.prefab",
                              R"({"name":"Radio","components":[{"type":"AudioSource","clip":"Audio/btn.wav"}]})"}});
  auto& mgr = AssetBundleMgr::instance();
  auto t = std::dynamic_pointer_cast<engine::ObjectTemplate>(mgr.LoadAsset("3D/Props/radio.prefab"));
  ASSERT_TRUE(t);
  EXPECT_EQ(mgr.m_assets.count("Audio/btn.wav"), 1u);
  EXPECT_EQ(t->root()->GetComponent<engine::AudioSource>()->clip, mgr.m_assets["Audio/btn.wav"]);
}

TEST_F(CatalogueTest, BuiltinLoaderRemembersEverything) {
  // The file on disk has an extension, but LoadRes is called without one.
  testsupport::WriteFile(dir.path() / "content/builtin/UIForms/LoginForm.prefab", R"({"name":"LoginForm"})");
  auto& rm = ResourceMgr::Instance();
  auto form = rm.LoadRes<engine::ObjectTemplate>("UIForms/LoginForm");
  ASSERT_TRUE(form);
  EXPECT_EQ(rm.LoadRes<engine::ObjectTemplate>("UIForms/LoginForm"), form);
  EXPECT_FALSE(rm.LoadRes<engine::TextAsset>("UIForms/LoginForm"));  // there, but not a text
  EXPECT_FALSE(rm.LoadRes<engine::ObjectTemplate>("UIForms/Nope"));
  // A miss is remembered as a null entry. The count proves the loader stored it, since the lookup
  // on the next line would create one anyway.
  EXPECT_EQ(rm.resDic.count("UIForms/Nope"), 1u);
  EXPECT_FALSE(rm.resDic["UIForms/Nope"]);
}

// Every content error names its file, and a package that keeps failing is reported once.
TEST_F(CatalogueTest, BrokenPackagesAndTablesAreNamedOnce) {
  testsupport::fs::create_directories(Internal());
  { std::ofstream(Internal() / "baseres.bundle") << "not a zip at all"; }
  auto& mgr = AssetBundleMgr::instance();
  // The package file exists but is not an archive. Three attempts must all fail, yet leave a
  // single error in the log.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(mgr.LoadAsset("BaseRes/HotUpdatePanel.prefab"));
  auto errors = log.Errors();
  ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
  EXPECT_NE(errors[0].find("baseres.bundle"), std::string::npos) << errors[0];

  // No configuration package: the table error says which package and which table.
  log.Clear();
  // This test wrote no configuration package, so the bundle passed to GetXmlContent is null, and
  // the message still has to name both the package and the table.
  mgr.PreloadAssetBundles();
  EXPECT_FALSE(XMLUtil::GetXmlContent(mgr.m_normalCfgBundle, "levelConfig"));
  errors = log.Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("normal_cfg.bundle"), std::string::npos) << errors.back();
  EXPECT_NE(errors.back().find("levelConfig"), std::string::npos) << errors.back();
  // rfind with position 0 matches only at the very start, so this checks the message's prefix.
  EXPECT_EQ(errors.back().rfind("getXMLFromAssetBundle assetBundle == null", 0), 0u) << errors.back();

  // The gate lists each package a match needs that does not open, and the match scene file.
  EXPECT_FALSE(PlayableContent::Check());
  EXPECT_FALSE(PlayableContent::Playable());
  // Printing the whole list to one string lets each expected name be searched for without relying
  // on the order or wording of the entries.
  std::string all = testing::PrintToString(PlayableContent::Problems());
  for (const std::string& p : PlayableContent::MatchPackages()) EXPECT_NE(all.find(p), std::string::npos) << p;
  EXPECT_NE(all.find("Battle.json"), std::string::npos) << all;
  // The gate keeps its result between calls. Resetting it makes content count as playable again,
  // so the failure here does not carry over to later tests.
  PlayableContent::ResetForTests();
  EXPECT_TRUE(PlayableContent::Playable());
}
