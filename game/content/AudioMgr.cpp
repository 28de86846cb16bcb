/*
 * Takes a name to a clip, the clip to a channel, and keeps two volume factors in stored
 * preferences. Each play call fetches the clip first and asks for a channel only when there is
 * one; music also needs its table row, which says which channel to use. Init must run before
 * anything can play, as the pool starts empty.
 */
#include "game/content/AudioMgr.h"

#include "engine/core/PlayerPrefs.h"
#include "game/shell/GameLogger.h"

AudioMgr& AudioMgr::instance() {
  if (!s_instance) s_instance = new AudioMgr();
  return *s_instance;
}

void AudioMgr::ResetForTests() {
  delete s_instance;
  s_instance = nullptr;
}

void AudioMgr::Init() {
  m_cfg.Init();
  // The pool must exist before the factors are applied, since they are pushed only into channels
  // already in the lists.
  m_channalMgr.Initialize();
  UpdateSoundVolume(engine::PlayerPrefs::GetFloat("SOUND_VOLUME_FACTOR", 1));
  UpdateMusicVolume(engine::PlayerPrefs::GetFloat("MUSIC_VOLUME_FACTOR", 1));
}

void AudioMgr::PlaySound(const std::string& audioName) { PlaySoundEx(audioName, false, false); }

void AudioMgr::PlaySoundEx(const std::string& audioName, bool loop, bool fadeIn) {
  auto clip = m_cache.GetAudioClip(audioName);
  if (!clip) return;
  // With all eight sound channels busy the sound is dropped: nothing is queued or cut off.
  if (AudioChannelItem* ch = m_channalMgr.GetIdleSoundChannel()) ch->Play(clip, loop, fadeIn);
}

void AudioMgr::PlaySoundSize(const std::string& audioName, float value) {
  auto clip = m_cache.GetAudioClip(audioName);
  if (!clip) return;
  AudioChannelItem* ch = m_channalMgr.GetIdleSoundChannel();
  if (!ch) return;
  ch->PlayKeepLoop(clip);
  ch->SetOutputVolume(value);
}

void AudioMgr::PlayMusic(const std::string& audioName, bool loop, bool fadeIn, bool pauseOther) {
  auto row = m_cfg.GetCfgItem(audioName);
  if (!row) {
    GameLogger::LogError("null == audioCfg, name: " + audioName);
    return;
  }
  auto clip = m_cache.GetAudioClip(audioName);
  // Leaving before the channel lookup keeps the other music playing when there is no clip, as that
  // lookup is what stops it.
  if (!clip) return;
  if (AudioChannelItem* ch = m_channalMgr.GetIdleMusicChannel(row->channel, pauseOther)) ch->Play(clip, loop, fadeIn);
}

void AudioMgr::StopSound(const std::string& audioName) {
  if (auto clip = m_cache.GetExistAudioClip(audioName)) m_channalMgr.StopSound(clip);
}

void AudioMgr::PauseSound(const std::string& audioName) {
  if (auto clip = m_cache.GetExistAudioClip(audioName)) m_channalMgr.PauseSound(clip);
}

void AudioMgr::StopAll() { m_channalMgr.StopAll(); }

void AudioMgr::UpdateSoundVolume(float factor) {
  m_soundVolumeFactor = factor;
  m_channalMgr.ApplySoundFactor(factor);
  engine::PlayerPrefs::SetFloat("SOUND_VOLUME_FACTOR", factor);
}

void AudioMgr::UpdateMusicVolume(float factor) {
  m_musicVolumeFactor = factor;
  m_channalMgr.ApplyMusicFactor(factor);
  engine::PlayerPrefs::SetFloat("MUSIC_VOLUME_FACTOR", factor);
}
