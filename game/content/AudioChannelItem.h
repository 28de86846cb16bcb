#pragma once
// One playback channel: a sound source on its own scene object, a base volume that fades move,
// and the clip it was last given.
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "game/content/AudioCfg.h"

class AudioChannelItem : public engine::Component {
 public:
  engine::RoutineHandle m_fadeItr = 0;  // 0: no fade in progress
  AudioType audioType = AudioType::Sound;
  float m_baseVolume = 1;
  engine::Ref<engine::AudioSource> m_source;
  std::shared_ptr<engine::AudioClip> curClip;

  void Awake() override;
  bool WantsFrameCalls() const override { return false; }

  // Sets the clip and loop flag and starts playback; with `fadeIn` the base volume rises from 0
  // to 1 in 51 steps.
  void Play(const std::shared_ptr<engine::AudioClip>& clip, bool loop, bool fadeIn);
  // Starts the clip with the loop flag left as it was.
  void PlayKeepLoop(const std::shared_ptr<engine::AudioClip>& clip);
  // At once, or after a fade-out of 51 steps.
  void Stop(bool fade = false);
  void Pause(bool fade = false);
  bool IsPlaying() const;
  bool IsPlaying(const std::shared_ptr<engine::AudioClip>& clip) const { return IsPlaying() && curClip == clip; }

  // Output volume = base volume x `factor`.
  void ApplyFactor(float factor);
  // Output volume set directly (the factor is not applied) until the next ApplyFactor.
  void SetOutputVolume(float value);
  float outputVolume() const { return m_source ? m_source->volume : 0.0f; }
  bool fading() const { return m_fadeItr != 0; }

 private:
  void EndFade();
  void FollowBase();
  engine::Routine FadeIn();
  engine::Routine FadeOut(bool stop);
  float m_factor = 1;  // the last factor applied, so a fade is heard at the right level
};
