// The installed content's script package, with the update folder taking precedence.
#include "engine/core/Settings.h"
#include "engine/script/ScriptCipher.h"
#include "tests/scripting/ScriptingFixture.h"

namespace {

class PackagedScriptsTest : public ScriptingFixture {
 protected:
  void SetUp() override {
    ScriptingFixture::SetUp();
    // This removes the temporary folder that the base setup added, so a script found there must
    // come through the update path.
    engine::ScriptLoader::Reset();  // no extra folders: content and update only
    // Both paths are static and shared by the whole test program, so they are saved here and put
    // back in TearDown.
    m_content = engine::Application::contentPath;
    m_data = engine::Application::persistentDataPath;
    engine::Application::contentPath = HS_SHARE_DIR;
    engine::Application::persistentDataPath = dir.string();
  }
  void TearDown() override {
    engine::Application::contentPath = m_content;
    engine::Application::persistentDataPath = m_data;
    engine::Settings::Set("lua_secret_key", "");
    ScriptingFixture::TearDown();
  }
  bool StartAndWait() {
    bool done = false;
    ScriptBridgeStarter::StartScripts([&] { done = true; });
    return RunFrames([&] { return done; }) >= 0;
  }
  std::string m_content, m_data;
};

}  // namespace

TEST_F(PackagedScriptsTest, SampleScriptsLoadFromTheInstalledPackage) {
  LogCapture log;
  ASSERT_TRUE(StartAndWait()) << log.All();
  EXPECT_TRUE(LuaManager::instance()->lua->HasFunction("Main.Send"));
  EXPECT_TRUE(LuaManager::instance()->lua->HasFunction("AppQuitLogic.Defend"));
  EXPECT_FALSE(log.Has("LuaException")) << log.All();
}

TEST_F(PackagedScriptsTest, UpdateFolderOverridesThePackageAndMayBeEnciphered) {
  const std::string key = "Zm9vYmFyYmF6cXV4MTIzNA";
  // The loader reads the key from the settings, so it must match the one used to encipher and be
  // set before the start.
  engine::Settings::Set("lua_secret_key", key);
  // The replacement still defines Send, and its updated flag shows which copy was loaded.
  Write("update/Lua/Main.lua", engine::ScriptCipher::Encipher("Main = { updated = true, Send = function() end }", key));
  LogCapture log;
  ASSERT_TRUE(StartAndWait()) << log.All();
  EXPECT_TRUE(Eval("Main.updated").Truthy());
  EXPECT_FALSE(log.Has(key));  // the key never reaches the log
}
