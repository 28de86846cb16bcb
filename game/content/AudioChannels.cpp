/*
 * Builds two fixed lists of channel items under one root object and picks among them for the
 * caller. The getters hand out a bare pointer and reserve nothing, so a channel counts as taken
 * only once its own IsPlaying says so. Stop, pause and volume calls walk a whole list; before
 * Initialize the lists are empty and these calls do nothing.
 */
#include "game/content/AudioChannels.h"

#include "game/shell/GameLogger.h"

void AudioChannels::Initialize() {
  if (m_rootObj) return;
  // Refilling from empty keeps list positions equal to channel ids, 0 to 3 for music.
  m_soundList.clear();
  m_musicList.clear();
  engine::GameObject* root = engine::GameObject::Create("AudioChannelRoot");
  m_rootObj = engine::Ref<engine::GameObject>(root);
  for (int i = 0; i < SOUND_CHANNEL_CNT; ++i) {
    auto* go = engine::GameObject::Create("SoundChannel_" + std::to_string(i), &root->transform());
    m_soundList.emplace_back(go->AddComponent<AudioChannelItem>());
  }
  for (int i = 0; i < MUSIC_CHANNEL_CNT; ++i) {
    auto* go = engine::GameObject::Create("MusicChannel_" + std::to_string(i), &root->transform());
    m_musicList.emplace_back(go->AddComponent<AudioChannelItem>());
  }
}

AudioChannelItem* AudioChannels::GetIdleSoundChannel() const {
  for (const auto& c : m_soundList)
    if (c && !c->IsPlaying()) return c.Get();
  return nullptr;
}

// Stopping comes before the id is checked: with pauseOther and channel -1 every music channel is
// stopped, since no position equals -1. An id of 4 logs an error and gives null; -2 gives null
// without a log.
AudioChannelItem* AudioChannels::GetIdleMusicChannel(int channel, bool pauseOther) const {
  if (pauseOther)
    for (int i = 0; i < int(m_musicList.size()); ++i)
      if (i != channel && m_musicList[std::size_t(i)]) m_musicList[std::size_t(i)]->Stop();
  if (channel == -1) {
    for (const auto& c : m_musicList)
      if (c && !c->IsPlaying()) return c.Get();
    return nullptr;
  }
  // A channel asked for by id is returned even while it plays; the size test gives null for a pool
  // not yet built.
  if (channel >= 0 && channel < MUSIC_CHANNEL_CNT) return m_musicList.size() > std::size_t(channel) ? m_musicList[std::size_t(channel)].Get() : nullptr;
  if (channel > MUSIC_CHANNEL_CNT - 1) GameLogger::LogError("GetIdleMusicChannel Error, channel: " + std::to_string(channel));
  return nullptr;
}

void AudioChannels::StopSound(const std::shared_ptr<engine::AudioClip>& clip) const {
  for (const auto& c : m_soundList)
    if (c && c->IsPlaying(clip)) c->Stop();
}

void AudioChannels::PauseSound(const std::shared_ptr<engine::AudioClip>& clip) const {
  for (const auto& c : m_soundList)
    if (c && c->IsPlaying(clip)) c->Pause();
}

void AudioChannels::StopAll() const {
  for (const auto& c : m_soundList)
    if (c) c->Stop();
  for (const auto& c : m_musicList)
    if (c) c->Stop();
}

void AudioChannels::ApplySoundFactor(float factor) const {
  for (const auto& c : m_soundList)
    if (c) c->ApplyFactor(factor);
}

void AudioChannels::ApplyMusicFactor(float factor) const {
  for (const auto& c : m_musicList)
    if (c) c->ApplyFactor(factor);
}
