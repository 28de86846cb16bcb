#pragma once
// Sounds and music by name ("btn.wav"): the table gives the clip's catalogue id, the cache
// loads it once, the channel pool plays it.  Two volume factors live in stored preferences.
#include <memory>
#include <string>

#include "game/content/AudioCache.h"
#include "game/content/AudioCfg.h"
#include "game/content/AudioChannels.h"

class AudioMgr {
 public:
  static AudioMgr& instance();

  // Loads "audioConfig", creates the channels, reads and applies (and stores) both factors.
  void Init();

  void PlaySound(const std::string& audioName);
  void PlaySoundEx(const std::string& audioName, bool loop, bool fadeIn);
  // Plays with the channel's output volume set to `value` (no factor, loop flag unchanged).
  void PlaySoundSize(const std::string& audioName, float value);
  void PlayMusic(const std::string& audioName, bool loop, bool fadeIn, bool pauseOther);
  void StopSound(const std::string& audioName);
  void PauseSound(const std::string& audioName);
  void StopAll();
  std::shared_ptr<AudioCfgItem> GetCfgItem(const std::string& audioName) const { return m_cfg.GetCfgItem(audioName); }
  void UpdateSoundVolume(float factor);
  void UpdateMusicVolume(float factor);

  AudioCfg m_cfg;
  AudioChannels m_channalMgr;
  AudioCache m_cache{m_cfg};
  float m_soundVolumeFactor = 1;
  float m_musicVolumeFactor = 1;

  static void ResetForTests();

 private:
  AudioMgr() = default;
  static inline AudioMgr* s_instance = nullptr;
};
