#pragma once
// The window's mixer: SDL2_mixer with 12 channels.  Clips are converted once to the device's
// format (cached per clip); voices map onto channels.  A finished voice frees its channel; a
// loop switched on while playing restarts the clip when it ends, one switched off lets the
// current pass finish.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/audio/AudioMixer.h"

struct Mix_Chunk;

namespace engine {

class SdlMixer : public AudioMixer {
 public:
  static constexpr int kChannels = 12;

  // Opens the audio device (SDL's audio subsystem must be initialised); null with `error` when
  // there is no device.
  static std::unique_ptr<SdlMixer> Open(std::string* error);
  ~SdlMixer() override;

  std::string name() const override { return "sdl"; }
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

  // Restarts looping voices whose pass ended; run once per frame.
  void Poll();
  float Volume(int voice) const;

 private:
  SdlMixer() = default;
  struct Voice {
    int channel = -1;
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    bool playedLooping = false;  // how the channel was started
    bool paused = false;
    float volume = 1;
    std::chrono::steady_clock::time_point started;
    double pausedAt = 0;     // position when paused
    unsigned endSeen = 0;    // the channel's end counter when this pass began
    bool ended = false;
  };
  Mix_Chunk* ChunkFor(const std::shared_ptr<AudioClip>& clip);
  bool Ended(Voice& v);
  double Elapsed(const Voice& v) const;
  void Forget(int voice);

  struct Cached {
    std::weak_ptr<AudioClip> clip;
    Mix_Chunk* chunk = nullptr;
  };
  std::map<const AudioClip*, Cached> m_chunks;
  std::unordered_map<int, Voice> m_voices;
  int m_channelVoice[kChannels] = {0};
  int m_next = 1;
};

}  // namespace engine
