/*
 * Resolves a sound name through the table row to a catalogue id, has ResourceManager load that
 * clip, and keeps the result under the name.
 */
#include "game/content/AudioCache.h"

#include "game/content/ResourceManager.h"
#include "game/shell/GameLogger.h"

std::shared_ptr<engine::AudioClip> AudioCache::GetAudioClip(const std::string& audioName) {
  if (auto it = m_name2Clip.find(audioName); it != m_name2Clip.end()) return it->second;
  auto row = m_cfg.GetCfgItem(audioName);
  if (!row) {
    GameLogger::LogError("null == audioCfg, name: " + audioName);
    return nullptr;
  }
  auto clip = ResourceManager::instance().Instantiate<engine::AudioClip>(row->id);
  // A null clip is stored too, so a failed load is not tried again.
  m_name2Clip.emplace(audioName, clip);
  return clip;
}

std::shared_ptr<engine::AudioClip> AudioCache::GetExistAudioClip(const std::string& audioName) const {
  auto it = m_name2Clip.find(audioName);
  return it == m_name2Clip.end() ? nullptr : it->second;
}
