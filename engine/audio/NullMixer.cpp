/*
 * Simulates playback by arithmetic on a clock: a voice stores when its position 0 would have been,
 * and position and end are worked out from that on request, with no thread or timer. Pausing
 * freezes the position, and resuming moves the start time. The code also holds the installed
 * mixer, creating a silent one on first use, and the suspend and resume logic shared by all
 * mixers.
 */
#include "engine/audio/NullMixer.h"

#include <cmath>

namespace engine {

NullMixer::NullMixer(Clock clock) : m_clock(std::move(clock)) {
  if (!m_clock) {
    const auto origin = std::chrono::steady_clock::now();
    m_clock = [origin] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count(); };
  }
}

// A voice started at clock 10 is at 2.5 seconds when the clock reads 12.5.
double NullMixer::Elapsed(const Voice& v) const { return v.paused ? v.pausedPos : m_clock() - v.startedAt; }

int NullMixer::Play(const std::shared_ptr<AudioClip>& clip, bool loop, float volume) {
  if (!clip) return 0;
  // Ended voices are forgotten lazily so the table does not grow without bound.
  for (auto it = m_voices.begin(); it != m_voices.end();) it = Ended(it->second) ? m_voices.erase(it) : std::next(it);
  Voice v;
  v.duration = clip->duration();
  v.loop = loop;
  v.volume = volume;
  v.startedAt = m_clock();
  int id = m_next++;
  if (m_next <= 0) m_next = 1;
  m_voices[id] = v;
  return id;
}

void NullMixer::Stop(int voice) { m_voices.erase(voice); }

void NullMixer::Pause(int voice) {
  auto it = m_voices.find(voice);
  if (it == m_voices.end() || it->second.paused || Ended(it->second)) return;
  // Must be read before the flag is set, since Elapsed returns pausedPos for a paused voice.
  it->second.pausedPos = Elapsed(it->second);
  it->second.paused = true;
}

void NullMixer::Resume(int voice) {
  auto it = m_voices.find(voice);
  if (it == m_voices.end() || !it->second.paused) return;
  // Shifts the start so that the pause does not count: resumed at clock 20 from position 3, the
  // voice gets start 17 and continues at 3.
  it->second.startedAt = m_clock() - it->second.pausedPos;
  it->second.paused = false;
}

bool NullMixer::IsPlaying(int voice) {
  auto it = m_voices.find(voice);
  return it != m_voices.end() && !it->second.paused && !Ended(it->second);
}

bool NullMixer::IsPaused(int voice) {
  auto it = m_voices.find(voice);
  return it != m_voices.end() && it->second.paused;
}

void NullMixer::SetVolume(int voice, float volume) {
  if (auto it = m_voices.find(voice); it != m_voices.end()) it->second.volume = volume;
}

void NullMixer::SetLoop(int voice, bool loop) {
  auto it = m_voices.find(voice);
  // An ended voice is left alone, because switching its loop on would bring it back to life.
  if (it == m_voices.end() || Ended(it->second) || it->second.loop == loop) return;
  // A 2-second clip looping for 7 seconds is 1 second into its pass. Without the wrap it would
  // count as long past its end and stop at once.
  if (!loop && it->second.duration > 0) {
    // Leaving a loop: keep the position within the current pass so it ends at the pass's end.
    double pos = std::fmod(Elapsed(it->second), it->second.duration);
    if (it->second.paused) it->second.pausedPos = pos;
    else it->second.startedAt = m_clock() - pos;
  }
  it->second.loop = loop;
}

double NullMixer::Position(int voice) {
  auto it = m_voices.find(voice);
  if (it == m_voices.end()) return 0;
  double e = Elapsed(it->second);
  // Also keeps fmod below from dividing by zero, which would give NaN.
  if (it->second.duration <= 0) return 0;
  if (it->second.loop) return std::fmod(e, it->second.duration);
  return e < it->second.duration ? e : it->second.duration;
}

int NullMixer::ActiveVoices() {
  int n = 0;
  for (auto& [id, v] : m_voices)
    if (!v.paused && !Ended(v)) ++n;
  return n;
}

float NullMixer::Volume(int voice) const {
  auto it = m_voices.find(voice);
  return it == m_voices.end() ? 0.0f : it->second.volume;
}

namespace {
std::unique_ptr<AudioMixer>& Installed() {
  static std::unique_ptr<AudioMixer> m;
  return m;
}
}  // namespace

AudioMixer& AudioMixer::Get() {
  auto& m = Installed();
  if (!m) m = std::make_unique<NullMixer>();
  return *m;
}

// The previous mixer is destroyed here. Installing null makes the next Get create a NullMixer.
void AudioMixer::Set(std::unique_ptr<AudioMixer> mixer) { Installed() = std::move(mixer); }

}  // namespace engine

namespace engine {

void AudioMixer::SuspendAll() {
  // A second call would clear the list and find the voices already paused, so none of them would
  // be resumed.
  if (m_suspended) return;
  m_suspended = true;
  m_pausedBySuspend.clear();
  for (int id : VoiceIds())
    if (IsPlaying(id)) {
      Pause(id);
      m_pausedBySuspend.push_back(id);
    }
}

void AudioMixer::ResumeSuspended() {
  if (!m_suspended) return;
  m_suspended = false;
  for (int id : m_pausedBySuspend) Resume(id);
  m_pausedBySuspend.clear();
}

}  // namespace engine
