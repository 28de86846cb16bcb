#pragma once
// A mixer without output that keeps real (steady-clock) time: a voice plays until its clip's
// duration has passed, or forever when looping; pausing holds the position.
#include <chrono>
#include <functional>
#include <unordered_map>

#include "engine/audio/AudioMixer.h"

namespace engine {

class NullMixer : public AudioMixer {
 public:
  using Clock = std::function<double()>;  // seconds
  // `clock` defaults to the steady clock; tests of the mixer itself may pass their own.
  explicit NullMixer(Clock clock = {});

  std::string name() const override { return "null"; }
  int Play(const std::shared_ptr<AudioClip>& clip, bool loop, float volume) override;
  void Stop(int voice) override;
  void Pause(int voice) override;
  void Resume(int voice) override;
  bool IsPlaying(int voice) override;
  bool IsPaused(int voice) override;
  void SetVolume(int voice, float volume) override;
  void SetLoop(int voice, bool loop) override;
  double Position(int voice) override;
  int ActiveVoices() override;

 protected:
  std::vector<int> VoiceIds() override { return IdsOf(m_voices); }

 public:

  float Volume(int voice) const;  // what the voice would be heard at

 private:
  struct Voice {
    double duration = 0;
    bool loop = false;
    bool paused = false;
    float volume = 1;
    double startedAt = 0;  // clock time at which position 0 would have been
    double pausedPos = 0;
  };
  double Elapsed(const Voice& v) const;
  bool Ended(const Voice& v) const { return !v.loop && Elapsed(v) >= v.duration; }
  Clock m_clock;
  std::unordered_map<int, Voice> m_voices;
  int m_next = 1;
};

}  // namespace engine
