#pragma once
// A clean process state for the content managers: scratch data and content folders, fresh
// singletons and preferences, and helpers that write fixture packages.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/NullMixer.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/PlayerPrefs.h"
#include "game/content/AssetBundleMgr.h"
#include "game/content/AudioMgr.h"
#include "game/content/I18N.h"
#include "game/content/LanguageMgr.h"
#include "game/content/ResourceManager.h"
#include "game/content/ResourceMgr.h"
#include "game/content/SpriteManager.h"
#include "game/shell/EventDispatcher.h"
#include "tests/assets/TestSupport.h"

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::persistentDataPath = (dir.path() / "data").string();
    engine::Application::contentPath = (dir.path() / "content").string();
    engine::PlayerPrefs::Open((dir.path() / "data/prefs.json").string());
    engine::PlayerPrefs::DeleteAll();
    ResetAll();
  }
  void TearDown() override {
    ResetAll();
    engine::Engine::ResetForTests();
  }
  static void ResetAll() {
    AssetBundleMgr::ResetForTests();
    ResourceManager::ResetForTests();
    ResourceMgr::ResetForTests();
    SpriteManager::ResetForTests();
    LanguageMgr::ResetForTests();
    I18N::ResetForTests();
    AudioMgr::ResetForTests();
    engine::Resources::ResetForTests();
    EventDispatcher::instance().listeners.clear();
  }

  testsupport::fs::path Internal() const { return dir.path() / "content/res"; }
  testsupport::fs::path Update() const { return dir.path() / "data/update"; }

  // normal_cfg.bundle in the internal root with the given tables (file name -> text).
  void WriteCfg(const std::map<std::string, std::string>& tables, const testsupport::fs::path& root = {}) {
    testsupport::Entries e;
    for (auto& [name, text] : tables) e.emplace_back("Assets/GameRes/Config/" + name, text);
    testsupport::MakeZip((root.empty() ? Internal() : root) / "normal_cfg.bundle", e);
  }
  // WriteCfg, then the start-up's first step.
  void LoadCfg(const std::map<std::string, std::string>& tables) {
    WriteCfg(tables);
    AssetBundleMgr::instance().PreloadAssetBundles();
  }
  // A package of the internal root with entries under "Assets/GameRes/".
  void WritePackage(const std::string& file, const std::map<std::string, std::string>& assets) {
    testsupport::Entries e;
    for (auto& [uri, bytes] : assets) e.emplace_back("Assets/GameRes/" + uri, bytes);
    testsupport::MakeZip(Internal() / file, e);
  }

  testsupport::ScratchDir dir;
  testsupport::LogRecorder log;
};
