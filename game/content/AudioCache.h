#pragma once
// Loaded clips by sound name: each clip is loaded once through the catalogue and then shared.
#include <map>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "game/content/AudioCfg.h"

class AudioCache {
 public:
  explicit AudioCache(const AudioCfg& cfg) : m_cfg(cfg) {}
  // The cached clip, else the table row's clip loaded by catalogue id and remembered (also when
  // loading failed).  Null (with an error line) for a name the table lacks.
  std::shared_ptr<engine::AudioClip> GetAudioClip(const std::string& audioName);
  // The cached clip or null, without loading.
  std::shared_ptr<engine::AudioClip> GetExistAudioClip(const std::string& audioName) const;

  std::map<std::string, std::shared_ptr<engine::AudioClip>> m_name2Clip;

 private:
  const AudioCfg& m_cfg;
};
