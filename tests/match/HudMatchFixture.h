#pragma once
// The real match scene, loaded the way the game loads it, with a mixer that records every sound
// the match plays instead of timing silent voices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Random.h"
#include "engine/core/SceneFile.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/tween/Tween.h"
#include "game/startup/StartUp.h"
#include "game/content/AudioMgr.h"
#include "game/match/battle/Battle.h"
#include "game/match/hud/BattleForm.h"
#include "game/shell/Game.h"

// Every clip started, in order, with the volume it ends up at and what the match clock read.
class RecordingMixer : public engine::AudioMixer {
 public:
  struct Played {
    std::string clip;
    float volume;
    int countdown;
  };
  std::vector<Played> played;

  std::string name() const override { return "recording"; }
  int Play(const std::shared_ptr<engine::AudioClip>& clip, bool, float volume) override {
    Battle* b = Battle::Instance.Get();
    played.push_back({clip ? clip->name : "", volume, b ? b->Countdown : -1});
    m_index[m_next] = played.size() - 1;
    return m_next++;
  }
  // Voices end at once: every channel is free for the next sound.
  void Stop(int) override {}
  void Pause(int) override {}
  void Resume(int) override {}
  bool IsPlaying(int) override { return false; }
  bool IsPaused(int) override { return false; }
  void SetVolume(int voice, float volume) override {
    if (auto it = m_index.find(voice); it != m_index.end()) played[it->second].volume = volume;
  }
  void SetLoop(int, bool) override {}
  double Position(int) override { return 0; }
  int ActiveVoices() override { return 0; }

  // The plays of a sound by its table name ("xintiao.wav"; clips are named without the extension).
  std::vector<Played> Of(const std::string& sound) const {
    std::string stem = sound.substr(0, sound.rfind('.'));
    std::vector<Played> out;
    for (const auto& p : played)
      if (p.clip == sound || p.clip == stem) out.push_back(p);
    return out;
  }

 private:
  int m_next = 1;
  std::unordered_map<int, size_t> m_index;
};

class HudMatch : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 30;

  void TearDown() override {
    engine::Tweens::KillAll();  // a staged entrance left running would play on in the next test's match
    engine::Engine::ResetForTests();
    engine::Time::timeScale = 1;
    Game::ResetForTests();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  // Loads scene 1 in `mode`.  Returns false (after a test failure) when the scene did not load.
  bool Load(Mode mode, bool firstTime = false, unsigned long long seed = 1) {
    engine::Engine::ResetForTests();
    Game::ResetForTests();
    engine::Time::timeScale = 1;
    m_dir = (std::filesystem::temp_directory_path() / ("hs_hud_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(m_dir);
    engine::Application::persistentDataPath = m_dir;
    engine::Application::contentPath = HS_SHARE_DIR;
    engine::PlayerPrefs::Open(m_dir + "/prefs.json");
    engine::Random::InitState(seed);
    engine::RegisterSceneFile(1, "Battle");
    AudioMgr::ResetForTests();  // its channels went with the last scene
    StartUp::InitContent();
    // The start-up scene keeps the sound channels across scene loads; so does this fixture.
    if (engine::GameObject* root = engine::GameObject::Find("AudioChannelRoot")) engine::DontDestroyOnLoad(root);
    Game::mode = mode;
    Game::level = 1;
    Game::SetIs1Camp1(firstTime);
    Game::SetIs1Camp2(firstTime);
    auto rec = std::make_unique<RecordingMixer>();
    mixer = rec.get();
    engine::AudioMixer::Set(std::move(rec));
    engine::Time::targetFrameRate = 30;
    EXPECT_TRUE(engine::SceneManager::LoadSceneNow(1));
    Frames(3);  // first frames: the HUD binds its controls, the match sets up
    battle = Battle::Instance.Get();
    form = BattleForm::Instance.Get();
    EXPECT_NE(battle, nullptr);
    EXPECT_NE(form, nullptr);
    return battle && form;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Frame(kDt);
  }

  Battle* battle = nullptr;
  BattleForm* form = nullptr;
  RecordingMixer* mixer = nullptr;

 private:
  std::string m_dir;
};
