// The SDL_mixer backend on SDL's dummy audio driver: voices, pause, volume, loops, 12 channels.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/audio/SdlMixer.h"

using namespace engine;

namespace {
// Plays generated clips through SdlMixer and watches their voices by the number that Play returns,
// where 0 means that nothing was started. The suite starts SDL's audio subsystem once, and each
// test opens a mixer of its own and destroys it before the subsystem is shut down. Playback runs
// in real time, so the tests sleep or use WaitFor, and they call Poll on the mixer before checking
// whether a clip has ended or gone round.
std::shared_ptr<AudioClip> Tone(float seconds) {
  auto c = std::make_shared<AudioClip>();
  c->name = "tone";
  c->frequency = 22050;
  c->channels = 1;
  c->samples.resize(size_t(seconds * c->frequency));
  // A sawtooth of 50 samples, from -10000 up to 49 * 400 - 10000 = 9600, which stays inside the
  // 16-bit range.
  for (size_t i = 0; i < c->samples.size(); ++i) c->samples[i] = std::int16_t((i % 50) * 400 - 10000);
  return c;
}

class Mixer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The driver has to be chosen before SDL starts its audio. The last argument, 0, keeps a
    // driver that the environment already names.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
  void SetUp() override {
    std::string err;
    mixer = SdlMixer::Open(&err);
    ASSERT_TRUE(mixer) << err;
  }
  void TearDown() override { mixer.reset(); }
  template <class F>
  bool WaitFor(F f, double seconds = 2) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      mixer->Poll();
      if (f()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look, in case the condition came true during the final sleep.
    return f();
  }
  std::unique_ptr<SdlMixer> mixer;
};
}  // namespace

TEST_F(Mixer, AShortClipPlaysThenEnds) {
  auto clip = Tone(0.05f);
  int v = mixer->Play(clip, false, 1);
  ASSERT_GT(v, 0);
  EXPECT_TRUE(mixer->IsPlaying(v));
  EXPECT_EQ(mixer->ActiveVoices(), 1);
  EXPECT_TRUE(WaitFor([&] { return !mixer->IsPlaying(v); }));
  EXPECT_EQ(mixer->ActiveVoices(), 0);
  EXPECT_DOUBLE_EQ(mixer->Position(v), clip->duration()) << "an ended clip rests at its end";
}

TEST_F(Mixer, PauseHoldsThePositionAndResumeGoesOn) {
  int v = mixer->Play(Tone(2), false, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  mixer->Pause(v);
  EXPECT_TRUE(mixer->IsPaused(v));
  EXPECT_FALSE(mixer->IsPlaying(v));
  double p = mixer->Position(v);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Exact equality is right here, since a paused voice must not advance at all.
  EXPECT_DOUBLE_EQ(mixer->Position(v), p);
  mixer->Resume(v);
  EXPECT_TRUE(mixer->IsPlaying(v));
  // Hardly any time has passed since Resume, so the position may still equal p; it must only not
  // fall back.
  EXPECT_GE(mixer->Position(v), p);
  mixer->Stop(v);
  EXPECT_FALSE(mixer->IsPlaying(v));
  EXPECT_EQ(mixer->Position(v), 0) << "a stopped voice is dead";
}

TEST_F(Mixer, VolumeIsKeptAndClamped) {
  int v = mixer->Play(Tone(1), false, 0.5f);
  EXPECT_FLOAT_EQ(mixer->Volume(v), 0.5f);
  // Volume runs from 0 to 1: 3 is stored as 1, and -1 as 0.
  mixer->SetVolume(v, 3);
  EXPECT_FLOAT_EQ(mixer->Volume(v), 1);
  mixer->SetVolume(v, -1);
  EXPECT_FLOAT_EQ(mixer->Volume(v), 0);
}

TEST_F(Mixer, LoopsRunOnUntilTheLoopIsSwitchedOff) {
  int v = mixer->Play(Tone(0.03f), true, 1);
  // 120 ms is about four rounds of a 0.03 s clip, so a voice that did not loop would have ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  mixer->Poll();
  EXPECT_TRUE(mixer->IsPlaying(v));
  // The position counts within the current round and does not add up over the rounds.
  EXPECT_LT(mixer->Position(v), 0.03 + 1e-6);
  mixer->SetLoop(v, false);
  EXPECT_TRUE(WaitFor([&] { return !mixer->IsPlaying(v); }));
  // Switching a loop on while a clip plays makes it go round again when it ends.
  int w = mixer->Play(Tone(0.03f), false, 1);
  mixer->SetLoop(w, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  mixer->Poll();
  EXPECT_TRUE(mixer->IsPlaying(w));
}

TEST_F(Mixer, TwelveChannelsAtMostAndUnknownVoicesAreIgnored) {
  // Two seconds is long enough that no voice should end by itself and free a channel during the
  // test.
  auto clip = Tone(2);
  std::vector<int> voices;
  for (int i = 0; i < SdlMixer::kChannels; ++i) voices.push_back(mixer->Play(clip, false, 1));
  for (int v : voices) EXPECT_GT(v, 0);
  EXPECT_EQ(mixer->ActiveVoices(), 12);
  EXPECT_EQ(mixer->Play(clip, false, 1), 0) << "every channel is busy";
  mixer->Stop(voices[3]);
  EXPECT_GT(mixer->Play(clip, false, 1), 0) << "a stopped voice frees its channel";
  mixer->Stop(12345);
  mixer->Pause(12345);
  EXPECT_FALSE(mixer->IsPlaying(12345));
  EXPECT_EQ(mixer->Play(nullptr, false, 1), 0);
  EXPECT_EQ(mixer->Play(std::make_shared<AudioClip>(), false, 1), 0);
}
