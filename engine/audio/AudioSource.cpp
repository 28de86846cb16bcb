/*
 * Drives one mixer voice on behalf of a scene component. Play asks the installed mixer for a voice
 * and keeps its id, and the other calls pass that id on; an id of 0 means there is no voice and
 * makes them do nothing. Volume, mute and loop are compared with what was last sent, so the mixer
 * hears only about changes, either from a setter or from the next Update.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Registry.h"

namespace engine {

void AudioSource::Play() {
  auto& mixer = AudioMixer::Get();
  if (m_voice) mixer.Stop(m_voice);
  m_voice = 0;
  if (!clip) return;
  // Recorded as sent before the voice starts, so the next Sync does not repeat values the mixer
  // already has.
  m_sentVolume = outputVolume();
  m_sentLoop = loop;
  m_voice = mixer.Play(clip, loop, m_sentVolume);
}

void AudioSource::Stop() {
  if (m_voice) AudioMixer::Get().Stop(m_voice);
  m_voice = 0;
}

void AudioSource::Pause() {
  if (m_voice) AudioMixer::Get().Pause(m_voice);
}

void AudioSource::UnPause() {
  if (m_voice) AudioMixer::Get().Resume(m_voice);
}

bool AudioSource::isPlaying() const { return m_voice && AudioMixer::Get().IsPlaying(m_voice); }
bool AudioSource::isPaused() const { return m_voice && AudioMixer::Get().IsPaused(m_voice); }
float AudioSource::time() const { return m_voice ? float(AudioMixer::Get().Position(m_voice)) : 0.0f; }

void AudioSource::SetVolume(float v) {
  // Only the setter clamps; a volume written straight to the field reaches the mixer as it is.
  volume = std::clamp(v, 0.0f, 1.0f);
  Sync();
}

void AudioSource::SetLoop(bool on) {
  loop = on;
  Sync();
}

void AudioSource::SetMute(bool on) {
  mute = on;
  Sync();
}

// Muting travels as a volume of 0 while the volume field keeps its value, so unmuting sends the
// old level again.
void AudioSource::Sync() {
  if (!m_voice) return;
  auto& mixer = AudioMixer::Get();
  if (outputVolume() != m_sentVolume) {
    m_sentVolume = outputVolume();
    mixer.SetVolume(m_voice, m_sentVolume);
  }
  if (loop != m_sentLoop) {
    m_sentLoop = loop;
    mixer.SetLoop(m_voice, loop);
  }
}

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Update() { Sync(); }

// Disabling ends the voice rather than pausing it, so a later Play starts from the beginning.
void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

HS_REGISTER_COMPONENT(AudioSource, b.Field("clip", &AudioSource::clip)
                                       .Field("volume", &AudioSource::volume)
                                       .Field("loop", &AudioSource::loop)
                                       .Field("mute", &AudioSource::mute)
                                       .Field("playOnAwake", &AudioSource::playOnAwake)
                                       .Method("Play", &AudioSource::Play)
                                       .Method("Stop", &AudioSource::Stop)
                                       .Method("Pause", &AudioSource::Pause)
                                       .Method("UnPause", &AudioSource::UnPause));

}  // namespace engine
