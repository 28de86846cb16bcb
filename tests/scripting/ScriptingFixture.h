/*
 * Gives each test a fresh scripting world and a private folder for its scripts. SetUp resets the
 * shared singletons, then creates the folder and registers it with the script loader. Tests write
 * scripts with Write, start the host, advance it with RunFrames and read results with Eval.
 * TearDown resets everything again before deleting the folder. A derived fixture must call the
 * base SetUp first and the base TearDown last.
 */
#pragma once
// A clean scripting world per test: the engine, the interpreter, the facade, the bridge tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/script/ScriptLoader.h"
#include "game/scripting/AppConst.h"
#include "game/scripting/AppFacade.h"
#include "game/scripting/AppQuitDefend.h"
#include "game/scripting/LuaLooper.h"
#include "game/scripting/LuaManager.h"
#include "game/scripting/NetworkManager.h"
#include "game/scripting/ScriptBridgeStarter.h"
#include "tests/script/LogCapture.h"

class ScriptingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Clean();
    // The process id and test name keep test processes running side by side out of each other's
    // folders.
    dir = std::filesystem::temp_directory_path() /
          ("hs_scripting_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::ScriptLoader::AddSearchPath(dir.string());
  }
  void TearDown() override {
    Clean();
    std::filesystem::remove_all(dir);
  }
  static void Clean() {
    if (AppQuitDefend::installed()) {
      // Leave no quit handler behind for the next test.
      AppQuitDefend::DoQuit();
    }
    // This has to follow DoQuit, which itself leaves a quit request behind.
    engine::Application::ResetQuit();
    ScriptBridgeStarter::ResetForTests();
    LuaLooper::GetInstance()->Destroy();
    LuaManager::ResetForTests();
    AppFacade::ResetForTests();
    engine::Engine::ResetForTests();
    NetworkManager::ResetForTests();
    engine::ScriptLoader::Reset();
    AppConst::UseFileList = true;
    AppConst::SocketPort = 0;
    AppConst::SocketAddress.clear();
  }
  void Write(const std::string& name, const std::string& text) {
    auto p = dir / name;
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps "\r\n" exactly as the test wrote it. The temporary stream closes at the
    // end of the statement, so the file is complete on return.
    std::ofstream(p, std::ios::binary) << text;
  }
  // Runs frames of 1/30 s until `done` (at most `frames`); the number run.
  int RunFrames(const std::function<bool()>& done, int frames = 300) {
    // The condition is checked before each frame, so 0 means it already held. If it still fails
    // after the last frame, the result is -1.
    for (int i = 0; i < frames; ++i) {
      if (done()) return i;
      engine::Engine::Frame(1.0f / 30);
    }
    return done() ? frames : -1;
  }
  // Takes a Lua expression, not a statement. An error and an expression without results both give
  // an empty value.
  engine::ScriptValue Eval(const std::string& expr) {
    auto r = LuaManager::instance()->lua->DoString("return " + expr);
    return r && !r->empty() ? (*r)[0] : engine::ScriptValue();
  }
  std::filesystem::path dir;
};
