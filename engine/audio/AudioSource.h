#pragma once
// A sound player on a scene object: one clip, one voice of the installed mixer at a time.
// The fields may be set directly (templates, scripts); changes reach the voice at once through
// the setters, or at the next Update otherwise.
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSource : public Component {
 public:
  std::shared_ptr<AudioClip> clip;
  float volume = 1;  // 0..1
  bool loop = false;
  bool mute = false;
  bool playOnAwake = false;

  // Starts the clip from its beginning (restarting a voice already playing).
  void Play();
  void Stop();
  // Holds the position; UnPause (or Play) continues / restarts.
  void Pause();
  void UnPause();
  bool isPlaying() const;
  bool isPaused() const;
  float time() const;  // seconds into the clip

  void SetVolume(float v);
  void SetLoop(bool on);
  void SetMute(bool on);
  // The volume the mixer was given (0 while muted).
  float outputVolume() const { return mute ? 0.0f : volume; }
  int voice() const { return m_voice; }

  void Awake() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Sync();
  int m_voice = 0;
  float m_sentVolume = -1;
  bool m_sentLoop = false;
};

}  // namespace engine
