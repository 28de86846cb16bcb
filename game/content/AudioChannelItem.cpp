/*
 * Drives one sound source and its fades. Output volume is a base volume, which the fades move
 * between 0 and 1, times a factor set from outside. Play, PlayKeepLoop, Stop and Pause each end a
 * running fade first, so at most one fade routine moves the base volume at a time.
 */
#include "game/content/AudioChannelItem.h"

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"

namespace {
constexpr int kFadeSteps = 50;        // 51 values: 0, 0.02, ..., 1
// With 51 steps, a fade takes at least about 0.51 s.
constexpr float kFadeStepPause = 0.01f;
}  // namespace

void AudioChannelItem::Awake() {
  m_baseVolume = 1;
  // A source that is already set is kept; otherwise one is added to the same object.
  if (!m_source) m_source = engine::Ref<engine::AudioSource>(gameObject()->AddComponent<engine::AudioSource>());
}

void AudioChannelItem::EndFade() {
  if (m_fadeItr) StopCoroutine(m_fadeItr);
  m_fadeItr = 0;
}

void AudioChannelItem::FollowBase() {
  // For example, base 0.5 with factor 0.4 plays at 0.2.
  if (m_source) m_source->SetVolume(m_baseVolume * m_factor);
}

void AudioChannelItem::Play(const std::shared_ptr<engine::AudioClip>& clip, bool loop, bool fadeIn) {
  if (!m_source) return;
  // A fade-out still running would stop or pause the new clip: a new play always ends it.
  EndFade();
  m_source->clip = clip;
  curClip = clip;
  m_source->SetLoop(loop);
  if (fadeIn) {
    // Silenced before playback starts, so the clip is not heard at the old level ahead of the
    // first fade step.
    m_baseVolume = 0;
    FollowBase();
  }
  m_source->Play();
  if (fadeIn) m_fadeItr = StartCoroutine(FadeIn());
}

void AudioChannelItem::PlayKeepLoop(const std::shared_ptr<engine::AudioClip>& clip) {
  if (!m_source) return;
  EndFade();
  m_source->clip = clip;
  curClip = clip;
  m_source->Play();
}

void AudioChannelItem::Stop(bool fade) {
  if (!m_source) return;
  EndFade();
  if (fade) {
    // The source is stopped only at the end of the routine; until then the clip goes on, getting
    // quieter.
    m_fadeItr = StartCoroutine(FadeOut(true));
    return;
  }
  m_source->Stop();
}

void AudioChannelItem::Pause(bool fade) {
  if (!m_source) return;
  EndFade();
  if (fade) {
    m_fadeItr = StartCoroutine(FadeOut(false));
    return;
  }
  m_source->Pause();
}

bool AudioChannelItem::IsPlaying() const { return m_source && m_source->isPlaying(); }

void AudioChannelItem::ApplyFactor(float factor) {
  m_factor = factor;
  FollowBase();
}

void AudioChannelItem::SetOutputVolume(float value) {
  // Base volume and factor stay unchanged, so a running fade replaces this value at its next step.
  if (m_source) m_source->SetVolume(value);
}

engine::Routine AudioChannelItem::FadeIn() {
  for (int i = 0; i <= kFadeSteps; ++i) {
    m_baseVolume = float(i) * 0.02f;
    FollowBase();
    co_await engine::WaitForSeconds{kFadeStepPause};
  }
  // Clears the handle so that fading() turns false and EndFade does not stop a finished routine.
  m_fadeItr = 0;
}

engine::Routine AudioChannelItem::FadeOut(bool stop) {
  for (int i = kFadeSteps; i >= 0; --i) {
    m_baseVolume = float(i) * 0.02f;
    FollowBase();
    co_await engine::WaitForSeconds{kFadeStepPause};
  }
  // Checked again because the source may have gone during the waits.
  if (m_source) {
    if (stop) m_source->Stop();
    else m_source->Pause();
  }
  m_fadeItr = 0;
}

HS_REGISTER_COMPONENT(AudioChannelItem, b.Field("m_baseVolume", &AudioChannelItem::m_baseVolume)
                                            .Field("audioType", &AudioChannelItem::audioType)
                                            .Field("m_source", &AudioChannelItem::m_source)
                                            .Field("curClip", &AudioChannelItem::curClip));
