#pragma once
// The mixer backend: plays clips on voices.  Headless runs use NullMixer, which outputs nothing
// but keeps real timing; the window platform installs a real mixer behind the same interface.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

class AudioMixer {
 public:
  virtual ~AudioMixer() = default;
  virtual std::string name() const = 0;

  // Starts `clip` from its beginning; returns a voice id (> 0), or 0 when nothing could play.
  virtual int Play(const std::shared_ptr<AudioClip>& clip, bool loop, float volume) = 0;
  // Ends the voice; its id is dead afterwards.  Unknown ids are ignored by every call.
  virtual void Stop(int voice) = 0;
  virtual void Pause(int voice) = 0;
  virtual void Resume(int voice) = 0;
  // Playing: started, not paused, not stopped, and not yet at the end of a non-looping clip.
  virtual bool IsPlaying(int voice) = 0;
  virtual bool IsPaused(int voice) = 0;
  virtual void SetVolume(int voice, float volume) = 0;  // 0..1
  virtual void SetLoop(int voice, bool loop) = 0;
  // Seconds into the clip (wrapped for loops); 0 for unknown voices.
  virtual double Position(int voice) = 0;
  // Voices currently playing (for diagnostics and tests).
  virtual int ActiveVoices() = 0;

  // The app goes to the background: every voice that plays pauses; ResumeSuspended resumes just
  // those (voices the game paused itself stay paused).
  void SuspendAll();
  void ResumeSuspended();
  bool suspended() const { return m_suspended; }

  // The installed mixer; a NullMixer until a platform installs another.
  static AudioMixer& Get();
  static void Set(std::unique_ptr<AudioMixer> mixer);

 protected:
  // Ids of every voice the mixer still knows (a mixer without any lists none).
  virtual std::vector<int> VoiceIds() { return {}; }
  template <class VoiceMap>
  static std::vector<int> IdsOf(const VoiceMap& voices) {
    std::vector<int> ids;
    for (const auto& entry : voices) ids.push_back(entry.first);
    return ids;
  }

 private:
  bool m_suspended = false;
  std::vector<int> m_pausedBySuspend;
};

}  // namespace engine
