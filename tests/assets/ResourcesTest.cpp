/*
 * Checks how Resources turns a uri into a package, an entry and a decoded asset. The fixture
 * points the application's data and content paths into a scratch folder, then resets Resources and
 * installs its resolver. Tests place zip packages under the update, ext and internal roots, or
 * plain files under builtin, and load them by uri. Loads leave cached state behind, so a test that
 * changes files between loads has to reset or expect the earlier answer.
 */
#include <gtest/gtest.h>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "tests/assets/TestSupport.h"

using namespace testsupport;
using engine::Resources;

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::persistentDataPath = (dir.path() / "data").string();
    engine::Application::contentPath = (dir.path() / "content").string();
    Resources::ResetForTests();
    Resources::InstallResolver();
  }
  void TearDown() override {
    engine::Engine::ResetForTests();
    Resources::ResetForTests();
  }
  fs::path Internal() const { return dir.path() / "content/res"; }
  fs::path Update() const { return dir.path() / "data/update"; }
  fs::path Ext() const { return dir.path() / "data/ext"; }
  fs::path Builtin() const { return dir.path() / "content/builtin"; }
  ScratchDir dir;
};

TEST_F(ResourcesTest, PathRules) {
  struct Case {
    const char* uri;
    // The check works on whole segments: empty, "." and ".." segments are refused, while
    // "..hidden" passes because it merely starts with dots. A safe path may still have no package,
    // as a uri without a folder gives an empty package name.
    bool safe;
  } cases[] = {{"3D/Roles/2.prefab", true}, {"a", true},           {"", false},          {"/etc/passwd", false},
               {"../x/y", false},           {"3D/../../y", false}, {"3D/./y", false},    {"3D//y", false},
               {"3D\\y", false},            {"3D/y/", false},      {"..hidden/x", true}, {"3D/..", false}};
  for (const auto& c : cases) EXPECT_EQ(Resources::IsSafePath(c.uri), c.safe) << c.uri;
  EXPECT_EQ(Resources::PackageNameOf("3D/Roles/2.prefab"), "3d.bundle");
  EXPECT_EQ(Resources::PackageNameOf("UIPrefabs/Emoji/emoji0.prefab"), "uiprefabs.bundle");
  EXPECT_EQ(Resources::PackageNameOf("nofolder.prefab"), "");
  EXPECT_EQ(Resources::EntryName("3D/x.txt"), "Assets/GameRes/3D/x.txt");
  EXPECT_EQ(Resources::UpdateRoot(), engine::Application::persistentDataPath + "/update/");
  EXPECT_EQ(Resources::InternalRoot(), engine::Application::contentPath + "/res/");
}

TEST_F(ResourcesTest, RootsAreSearchedUpdateThenExtThenInternal) {
  MakeZip(Internal() / "pkg.bundle", {{"Assets/GameRes/Pkg/v.txt", "internal"}});
  MakeZip(Ext() / "pkg.bundle", {{"Assets/GameRes/Pkg/v.txt", "ext"}});
  EXPECT_EQ(Resources::LoadText("Pkg/v.txt")->text, "ext");
  // Drops what the first load left behind, so the second one searches the roots again and can see
  // the new update package.
  Resources::ResetForTests();
  MakeZip(Update() / "pkg.bundle", {{"Assets/GameRes/Pkg/v.txt", "update"}});
  EXPECT_EQ(Resources::LoadText("Pkg/v.txt")->text, "update");
}

TEST_F(ResourcesTest, ASingleUpdatedAssetComesFromItsOwnPackage) {
  MakeZip(Internal() / "3d.bundle", {{"Assets/GameRes/3D/Roles/2.prefab", R"({"name":"old"})"}});
  // The package is named after the asset's file, 2.prefab, not after its folder, and sits in the
  // update root. It has to win over the 3d.bundle that holds the same entry.
  MakeZip(Update() / "2.prefab", {{"Assets/GameRes/3D/Roles/2.prefab", R"({"name":"new"})"}});
  // The counter is static, so the test compares a difference rather than a total that may include
  // earlier opens.
  const int before = engine::AssetPackage::openCount();
  auto t = Resources::LoadTemplate("3D/Roles/2.prefab");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->root()->name, "new");
  EXPECT_EQ(engine::AssetPackage::openCount() - before, 1);  // 3d.bundle never opened
}

TEST_F(ResourcesTest, UnsafeOrMissingUrisGiveNull) {
  LogRecorder log;
  MakeZip(Internal() / "pkg.bundle", {{"Assets/GameRes/Pkg/v.txt", "x"}});
  EXPECT_FALSE(Resources::Load("../pkg.bundle/x"));
  EXPECT_TRUE(log.Has("Refused asset uri outside the content root: ../pkg.bundle/x"));
  // From content/res this path leads back to the package just made, so null here means the path
  // was refused and not that the file was absent.
  EXPECT_FALSE(Resources::LoadPackage("../res/pkg.bundle"));
  EXPECT_FALSE(Resources::Load("Pkg/missing.txt"));
  EXPECT_FALSE(Resources::Load("Nothing/here.txt"));
  EXPECT_FALSE(Resources::Load("nofolder.txt"));
  // A good uri still loads after the failures, which shows the package itself was readable.
  EXPECT_TRUE(Resources::Load("Pkg/v.txt"));
}

TEST_F(ResourcesTest, BuiltinResourcesByPathOrStem) {
  WriteFile(Builtin() / "UIForms/LoginForm.prefab", R"({"name":"LoginForm"})");
  // Shares its stem with the prefab. The uri without an extension has to give the template, the
  // one with .txt the note.
  WriteFile(Builtin() / "UIForms/LoginForm.txt", "a note");
  WriteFile(Builtin() / "version.txt", R"({"app_version":"1.0.0.0","res_version":"1.0.0.0"})");
  auto form = Resources::LoadBuiltin<engine::ObjectTemplate>("UIForms/LoginForm");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->root()->name, "LoginForm");
  EXPECT_EQ(Resources::LoadBuiltin("UIForms/LoginForm"), form);  // cached
  EXPECT_EQ(Resources::LoadBuiltin<engine::TextAsset>("UIForms/LoginForm.txt")->text, "a note");
  auto version = Resources::LoadBuiltin<engine::TextAsset>("version");
  ASSERT_TRUE(version);
  EXPECT_NE(version->text.find("app_version"), std::string::npos);

  // Missing stays missing for the process; unsafe paths are refused.
  EXPECT_FALSE(Resources::LoadBuiltin("UIForms/Later"));
  // The file now exists, yet the load still gives null because the first miss was remembered.
  WriteFile(Builtin() / "UIForms/Later.prefab", R"({"name":"Later"})");
  EXPECT_FALSE(Resources::LoadBuiltin("UIForms/Later"));
  // Placed one level above builtin, so the refused path names a real file.
  WriteFile(dir.path() / "content/secret.txt", "secret");
  EXPECT_FALSE(Resources::LoadBuiltin("../secret.txt"));
}

TEST_F(ResourcesTest, TemplateFieldsResolveAssetsByUri) {
  // A quarter second at the default 8000 Hz is 2000 samples, which gives the length checked below.
  MakeZip(Internal() / "audio.bundle", {{"Assets/GameRes/Audio/btn.wav", ToneWav(0.25)}});
  WriteFile(Builtin() / "Test/Speaker.prefab",
            R"({"name":"Speaker","components":[{"type":"AudioSource","clip":{"asset":"Audio/btn.wav"},"volume":0.5}]})");
  // Decoding the template turns the clip's {"asset": uri} field into a loaded AudioClip, drawn
  // from a package although the template is a builtin file.
  auto t = Resources::LoadBuiltin<engine::ObjectTemplate>("Test/Speaker");
  ASSERT_TRUE(t);
  auto* src = t->root()->GetComponent<engine::AudioSource>();
  ASSERT_TRUE(src);
  ASSERT_TRUE(src->clip);
  EXPECT_EQ(src->clip, Resources::Load<engine::AudioClip>("Audio/btn.wav"));  // one shared clip
  EXPECT_NEAR(src->clip->length(), 0.25f, 1e-3f);
  EXPECT_FLOAT_EQ(src->volume, 0.5f);
}
