/*
 * Checks the voice timeline of NullMixer and the way AudioSource drives a mixer, without any sound
 * device. Most tests give the mixer a clock that reads a plain variable, so time passes only when
 * the test assigns it, and engine frames do not move it. The fixture installs such a mixer
 * globally and keeps a raw pointer to inspect voices. One test uses the default clock and really
 * sleeps.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/NullMixer.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace {

std::shared_ptr<engine::AudioClip> Clip(double seconds, int rate = 1000) {
  auto c = std::make_shared<engine::AudioClip>();
  c->frequency = rate;
  c->channels = 1;
  // Silence is enough, since only the duration counts: 2.0 s at 1000 Hz gives 2000 samples.
  c->samples.assign(std::size_t(seconds * rate), 0);
  return c;
}

}  // namespace

TEST(NullMixerTest, KeepsTheClipsTimeline) {
  double now = 0;
  // The clock captures `now` by reference, so `now` is declared first and outlives the mixer.
  engine::NullMixer m([&] { return now; });
  auto clip = Clip(2.0);
  int v = m.Play(clip, false, 0.7f);
  ASSERT_GT(v, 0);
  EXPECT_TRUE(m.IsPlaying(v));
  EXPECT_FLOAT_EQ(m.Volume(v), 0.7f);
  now = 1.0;
  EXPECT_DOUBLE_EQ(m.Position(v), 1.0);
  m.Pause(v);
  EXPECT_FALSE(m.IsPlaying(v));
  EXPECT_TRUE(m.IsPaused(v));
  now = 10.0;  // paused time does not count
  EXPECT_DOUBLE_EQ(m.Position(v), 1.0);
  m.Resume(v);
  now = 10.9;
  EXPECT_TRUE(m.IsPlaying(v));
  // One second had played before the pause at 1.0. After the resume at 10.0 the second half ends
  // at 11.0, and the end point itself no longer counts as playing.
  now = 11.0;
  EXPECT_FALSE(m.IsPlaying(v));  // the clip's duration has passed
  EXPECT_EQ(m.ActiveVoices(), 0);

  int loop = m.Play(clip, true, 1);
  now = 1000;
  EXPECT_TRUE(m.IsPlaying(loop));
  EXPECT_NEAR(m.Position(loop), std::fmod(1000 - 11.0, 2.0), 1e-9);
  // The position is (1000 - 11) mod 2 = 1.0 here, so the current pass has one second left and ends
  // at 1001.
  m.SetLoop(loop, false);  // finishes the current pass
  now = 1000.9;
  EXPECT_TRUE(m.IsPlaying(loop));
  now = 1001.1;
  EXPECT_FALSE(m.IsPlaying(loop));

  int s = m.Play(clip, true, 1);
  m.Stop(s);
  EXPECT_FALSE(m.IsPlaying(s));
  // 0 is the id for "no voice"; real voices are greater than 0.
  EXPECT_EQ(m.Play(nullptr, false, 1), 0);
  m.Stop(12345);  // unknown ids are ignored
  EXPECT_FALSE(m.IsPlaying(12345));
}

TEST(NullMixerTest, RealTimeByDefault) {
  engine::NullMixer m;
  int v = m.Play(Clip(0.03), false, 1);
  EXPECT_TRUE(m.IsPlaying(v));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_FALSE(m.IsPlaying(v));
}

class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto mixer = std::make_unique<engine::NullMixer>([this] { return now; });
    // Taken before the move, because ownership then passes to AudioMixer.
    mixerPtr = mixer.get();
    engine::AudioMixer::Set(std::move(mixer));
  }
  void TearDown() override {
    // Objects go first, while the mixer their sources play through is still installed.
    engine::Engine::ResetForTests();
    engine::AudioMixer::Set(nullptr);
  }
  double now = 0;
  engine::NullMixer* mixerPtr = nullptr;
};

TEST_F(AudioSourceTest, PlayPauseStopAndVolume) {
  auto* go = engine::GameObject::Create("Speaker");
  auto* src = go->AddComponent<engine::AudioSource>();
  src->Play();  // no clip: nothing
  EXPECT_FALSE(src->isPlaying());
  src->clip = Clip(1.0);
  src->volume = 0.5f;
  src->Play();
  EXPECT_TRUE(src->isPlaying());
  EXPECT_FLOAT_EQ(mixerPtr->Volume(src->voice()), 0.5f);
  src->SetVolume(0.25f);
  EXPECT_FLOAT_EQ(mixerPtr->Volume(src->voice()), 0.25f);
  src->volume = 0.75f;  // set directly: reaches the voice at the next frame
  engine::Engine::Frame(1.0f / 30);
  EXPECT_FLOAT_EQ(mixerPtr->Volume(src->voice()), 0.75f);
  src->SetMute(true);
  EXPECT_FLOAT_EQ(mixerPtr->Volume(src->voice()), 0.0f);
  src->SetMute(false);
  src->Pause();
  EXPECT_FALSE(src->isPlaying());
  EXPECT_TRUE(src->isPaused());
  now = 5;
  src->UnPause();
  EXPECT_TRUE(src->isPlaying());
  // The clip was paused at position 0 and resumed at 5, so its one second is over at 6.
  now = 6.1;
  EXPECT_FALSE(src->isPlaying());
  src->Play();  // restarts from the beginning
  EXPECT_TRUE(src->isPlaying());
  EXPECT_NEAR(src->time(), 0.0f, 1e-6f);
  src->Stop();
  EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSourceTest, DestroyingTheObjectEndsItsVoice) {
  auto* go = engine::GameObject::Create("Speaker");
  auto* src = go->AddComponent<engine::AudioSource>();
  src->clip = Clip(1.0);
  // A looping voice on a clock that stands still cannot end by itself, so only the destruction can
  // bring the count to 0.
  src->loop = true;
  src->Play();
  EXPECT_EQ(mixerPtr->ActiveVoices(), 1);
  engine::Destroy(go);
  engine::Engine::Frame(1.0f / 30);
  EXPECT_EQ(mixerPtr->ActiveVoices(), 0);
}
