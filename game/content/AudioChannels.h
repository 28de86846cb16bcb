#pragma once
// The fixed pool of playback channels: 8 for sounds, 4 for music, under "AudioChannelRoot".
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "game/content/AudioChannelItem.h"

class AudioChannels {
 public:
  static constexpr int SOUND_CHANNEL_CNT = 8;
  static constexpr int MUSIC_CHANNEL_CNT = 4;

  // Creates the root and the 12 channels (once; later calls keep the existing pool).
  void Initialize();

  // The first sound channel that is not playing (a paused one counts as idle); null when all are.
  AudioChannelItem* GetIdleSoundChannel() const;
  // The music channel for channel id C (see AudioMgr::PlayMusic); null when none may play.
  AudioChannelItem* GetIdleMusicChannel(int channel, bool pauseOther) const;

  void StopSound(const std::shared_ptr<engine::AudioClip>& clip) const;
  void PauseSound(const std::shared_ptr<engine::AudioClip>& clip) const;
  void StopAll() const;
  void ApplySoundFactor(float factor) const;
  void ApplyMusicFactor(float factor) const;

  std::vector<engine::Ref<AudioChannelItem>> m_soundList;
  std::vector<engine::Ref<AudioChannelItem>> m_musicList;
  engine::Ref<engine::GameObject> m_rootObj;
};
