/*
 * Plays clips through SDL_mixer, whose library is loaded at run time into a table of function
 * pointers. Each clip is encoded as WAV once, converted to a chunk and cached; a voice ties a clip
 * to a channel and measures its position by the steady clock. The mixer thread reports finished
 * channels by raising a counter per channel, which voices compare with the value seen at their
 * start. Ended voices stay in the table until they are stopped or their channel is reused, and
 * Poll restarts those that should loop.
 */
#include "engine/audio/SdlMixer.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "engine/core/Log.h"

namespace engine {
namespace {
// SDL_mixer is loaded when a mixer is first opened, not at start-up: a run without a window
// (the bot's headless matches) never plays a sound and need not map the library and the dozens
// of codec libraries it pulls in.  These are the functions the mixer calls.
#define HS_MIX_FUNCTIONS(X) \
  X(OpenAudio) \
  X(AllocateChannels) \
  X(ChannelFinished) \
  X(HaltChannel) \
  X(FreeChunk) \
  X(CloseAudio) \
  X(LoadWAV_RW) \
  X(PlayChannelTimed) \
  X(Volume) \
  X(Playing) \
  X(Pause) \
  X(Resume) \
  X(ExpireChannel)

// One pointer per listed function, typed from the SDL_mixer header. An empty error means that the
// library and every function were found.
struct MixApi {
#define HS_MIX_POINTER(name) decltype(&::Mix_##name) name = nullptr;
  HS_MIX_FUNCTIONS(HS_MIX_POINTER)
#undef HS_MIX_POINTER
  std::string error;
};

// The static is built on the first call and kept, so a failed load is remembered and not tried
// again.
const MixApi& Mix() {
  static const MixApi api = [] {
    MixApi a;
    // Debian's soname first, then the plain name an app bundle (Android) ships it under.
    void* lib = nullptr;
    for (const char* name : {"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so"})
      if (!lib) lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      a.error = std::string("cannot load SDL_mixer: ") + (why ? why : "unknown error");
      return a;
    }
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      // Only the first missing function is named; later ones do not overwrite the message.
      if (!fn && a.error.empty()) a.error = std::string("SDL_mixer has no ") + name;
    };
#define HS_MIX_BIND(name) bind(a.name, "Mix_" #name);
    HS_MIX_FUNCTIONS(HS_MIX_BIND)
#undef HS_MIX_BIND
    return a;
  }();
  return api;
}

// Bumped by the mixer thread whenever a channel stops (end of clip or halt).
std::atomic<unsigned> g_channelEnds[SdlMixer::kChannels];
// Runs on SDL's audio side, so it touches nothing but an atomic. A count, unlike a flag, needs no
// reset between voices.
void OnChannelFinished(int channel) {
  if (channel >= 0 && channel < SdlMixer::kChannels) g_channelEnds[channel].fetch_add(1);
}
// Scales to SDL_mixer's range of 0 to 128: 0.5 becomes 64.
int MixVolume(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }
}  // namespace

std::unique_ptr<SdlMixer> SdlMixer::Open(std::string* error) {
  if (!Mix().error.empty()) {
    if (error) *error = Mix().error;
    return nullptr;
  }
  if (Mix().OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    // Mix_GetError is a macro for SDL_GetError, so it needs no entry in the table.
    if (error) *error = std::string("Mix_OpenAudio: ") + Mix_GetError();
    return nullptr;
  }
  Mix().AllocateChannels(kChannels);
  Mix().ChannelFinished(OnChannelFinished);
  return std::unique_ptr<SdlMixer>(new SdlMixer());
}

SdlMixer::~SdlMixer() {
  // Every channel is halted before its chunk is freed, and the callback is removed before the
  // device closes.
  Mix().HaltChannel(-1);
  Mix().ChannelFinished(nullptr);
  for (auto& [k, c] : m_chunks)
    if (c.chunk) Mix().FreeChunk(c.chunk);
  Mix().CloseAudio();
}

Mix_Chunk* SdlMixer::ChunkFor(const std::shared_ptr<AudioClip>& clip) {
  auto it = m_chunks.find(clip.get());
  if (it != m_chunks.end()) {
    // The key is a bare address, which a new clip may reuse after the old one dies. The weak
    // pointer tells the two apart.
    if (!it->second.clip.expired()) return it->second.chunk;
    if (it->second.chunk) Mix().FreeChunk(it->second.chunk);  // a new clip at an old address
    m_chunks.erase(it);
  }
  // The clip as a WAV file in memory: SDL_mixer converts it to the device's format.
  std::string wav = clip->EncodeWav();
  // The WAV text has to live only through this call, since the chunk holds its own converted
  // samples. The final 1 lets SDL_mixer close the stream.
  Mix_Chunk* chunk = Mix().LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1);
  if (!chunk) Log::Error("audio: cannot convert clip " + clip->name + ": " + Mix_GetError());
  // A failed conversion is cached as null too, so it is logged once and not repeated while the
  // clip lives.
  m_chunks[clip.get()] = {clip, chunk};
  return chunk;
}

int SdlMixer::Play(const std::shared_ptr<AudioClip>& clip, bool loop, float volume) {
  if (!clip || clip->frames() == 0) return 0;
  Mix_Chunk* chunk = ChunkFor(clip);
  if (!chunk) return 0;
  // Loops waiting for a restart take their channels back first; otherwise the search for a free
  // channel could hand one of them to the new voice.
  Poll();
  int ch = Mix().PlayChannelTimed(-1, chunk, loop ? -1 : 0, -1);
  if (ch < 0 || ch >= kChannels) {
    if (ch >= 0) Mix().HaltChannel(ch);
    return 0;  // every channel is busy
  }
  // The channel was free, so a voice still listed on it has ended and can be dropped.
  if (int old = m_channelVoice[ch]) Forget(old);
  Mix().Volume(ch, MixVolume(volume));
  Voice v;
  v.channel = ch;
  v.clip = clip;
  v.loop = v.playedLooping = loop;
  v.volume = volume;
  v.started = std::chrono::steady_clock::now();
  // Read after the start, so ends counted for earlier users of the channel are not taken for this
  // voice's end.
  v.endSeen = g_channelEnds[ch].load();
  int id = m_next++;
  m_voices[id] = std::move(v);
  m_channelVoice[ch] = id;
  return id;
}

void SdlMixer::Forget(int voice) {
  auto it = m_voices.find(voice);
  if (it == m_voices.end()) return;
  // The slot is cleared only while it still names this voice.
  if (it->second.channel >= 0 && m_channelVoice[it->second.channel] == voice) m_channelVoice[it->second.channel] = 0;
  m_voices.erase(it);
}

double SdlMixer::Elapsed(const Voice& v) const {
  if (v.paused) return v.pausedAt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - v.started).count();
}

bool SdlMixer::Ended(Voice& v) {
  if (v.ended) return true;
  if (v.paused) return false;
  // Either sign is enough: the counter has moved since the start, or the channel is silent. The
  // result is latched until Poll restarts the voice.
  if (g_channelEnds[v.channel].load() != v.endSeen || !Mix().Playing(v.channel)) v.ended = true;
  return v.ended;
}

void SdlMixer::Stop(int voice) {
  auto it = m_voices.find(voice);
  if (it == m_voices.end()) return;
  if (!Ended(it->second)) Mix().HaltChannel(it->second.channel);
  Forget(voice);
}

void SdlMixer::Pause(int voice) {
  auto it = m_voices.find(voice);
  if (it == m_voices.end() || it->second.paused || Ended(it->second)) return;
  it->second.pausedAt = Elapsed(it->second);
  it->second.paused = true;
  Mix().Pause(it->second.channel);
}

void SdlMixer::Resume(int voice) {
  auto it = m_voices.find(voice);
  if (it == m_voices.end() || !it->second.paused) return;
  Voice& v = it->second;
  v.paused = false;
  // Moves the start back by the held position, so a voice paused at 1.5 seconds continues from
  // 1.5.
  v.started = std::chrono::steady_clock::now() -
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(v.pausedAt));
  Mix().Resume(v.channel);
}

bool SdlMixer::IsPlaying(int voice) {
  auto it = m_voices.find(voice);
  if (it == m_voices.end()) return false;
  // A loop may have run out since the last Poll; restarting it here avoids reporting it as stopped
  // in between.
  if (it->second.loop && !it->second.paused) Poll();
  return !it->second.paused && !Ended(it->second);
}

bool SdlMixer::IsPaused(int voice) {
  auto it = m_voices.find(voice);
  return it != m_voices.end() && it->second.paused;
}

void SdlMixer::SetVolume(int voice, float volume) {
  auto it = m_voices.find(voice);
  if (it == m_voices.end()) return;
  it->second.volume = std::clamp(volume, 0.0f, 1.0f);
  if (!Ended(it->second)) Mix().Volume(it->second.channel, MixVolume(volume));
}

float SdlMixer::Volume(int voice) const {
  auto it = m_voices.find(voice);
  return it == m_voices.end() ? 0.0f : it->second.volume;
}

void SdlMixer::SetLoop(int voice, bool loop) {
  auto it = m_voices.find(voice);
  if (it == m_voices.end()) return;
  Voice& v = it->second;
  if (v.loop == loop) return;
  v.loop = loop;
  // A channel started as a loop never ends by itself, so it gets a time limit. At 5.5 seconds into
  // a 2-second clip the position is 1.5, leaving 500 ms. A channel started without looping already
  // stops at the end of its pass.
  if (!loop && v.playedLooping && !Ended(v)) {
    // Let the current pass finish, then stop.
    double d = v.clip->duration();
    double pos = d > 0 ? std::fmod(Elapsed(v), d) : 0;
    int ms = std::max(1, int((d - pos) * 1000));
    Mix().ExpireChannel(v.channel, ms);
  }
}

double SdlMixer::Position(int voice) {
  auto it = m_voices.find(voice);
  if (it == m_voices.end()) return 0;
  Voice& v = it->second;
  double d = v.clip->duration(), e = Elapsed(v);
  if (d <= 0) return 0;
  // A voice started as a loop keeps counting across passes even after its loop is switched off, so
  // its time still needs wrapping.
  if (v.loop || v.playedLooping) return std::fmod(e, d);
  // The device may drain its buffer a little before the wall clock gets there.
  if (Ended(v)) return d;
  return std::min(e, d);
}

int SdlMixer::ActiveVoices() {
  int n = 0;
  for (auto& [id, v] : m_voices)
    if (!v.paused && !Ended(v)) ++n;
  return n;
}

void SdlMixer::Poll() {
  for (auto& [id, v] : m_voices) {
    if (v.paused || !v.loop || !Ended(v)) continue;
    Mix_Chunk* chunk = ChunkFor(v.clip);
    // When the restart fails the voice stays ended, and the next Poll tries again.
    if (!chunk || Mix().PlayChannelTimed(v.channel, chunk, -1, -1) < 0) continue;
    Mix().Volume(v.channel, MixVolume(v.volume));
    v.ended = false;
    v.playedLooping = true;
    v.started = std::chrono::steady_clock::now();
    // Without a fresh count the end of the previous pass would at once be taken for the end of
    // this one.
    v.endSeen = g_channelEnds[v.channel].load();
  }
}

}  // namespace engine
