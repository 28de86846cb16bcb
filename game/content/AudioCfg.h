#pragma once
// The sound table "audioConfig": each sound's catalogue id and music channel.
#include <memory>
#include <string>

#include "game/content/ConfigFile.h"

enum class AudioType : int { Sound = 0, Music = 1 };

class AudioCfgItem : public ConfigItem {
 public:
  int id = 0;           // catalogue id of the clip
  std::string name;     // "btn.wav", the row key
  float volume = 1;     // carried in the table; playback does not apply it
  int channel = -1;     // music channel: -1 any idle one, 0..3 that one
  std::string GetKey() const override { return name; }
  const ConfigClass& GetClass() const override;
};

class AudioCfg {
 public:
  void Init() { m_audioCfg = std::make_unique<ConfigFile<AudioCfgItem>>("audioConfig"); }
  std::shared_ptr<AudioCfgItem> GetCfgItem(const std::string& name) const {
    return m_audioCfg ? m_audioCfg->GetItem(name) : nullptr;
  }
  std::unique_ptr<ConfigFile<AudioCfgItem>> m_audioCfg;
};
