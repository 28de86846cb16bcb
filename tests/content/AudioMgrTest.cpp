/*
 * Checks the audio manager from name lookup to the voices of a silent mixer. SetUp writes a
 * resource table, an audio table and a package of generated tones, then starts the resource
 * manager; Mgr() starts the audio manager. Names resolve to table rows, clips come from a cache,
 * and playback lands on a fixed pool of sound and music channels. Clips end only when a test moves
 * the clock, while fades advance with engine frames.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "tests/content/ContentFixture.h"

using testsupport::ToneWav;

class AudioMgrTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    // The mixer asks this fixture for the time, so a test ends sounds by setting now. The raw
    // pointer is taken before the move because ownership passes to AudioMixer.
    auto mixer = std::make_unique<engine::NullMixer>([this] { return now; });
    mixerPtr = mixer.get();
    engine::AudioMixer::Set(std::move(mixer));
    // Three rows set up special cases: bg2.wav asks for music channel 2, run.wav for channel 7,
    // which does not exist among the four, and lost.wav is listed in both tables but left out of
    // the package below.
    LoadCfg({{"resources.xml", R"(<r><item id="201" editorPath="Audio/btn.wav"/><item id="202" editorPath="Audio/bg1.wav"/>
                                     <item id="203" editorPath="Audio/bg2.wav"/><item id="204" editorPath="Audio/run.wav"/>
                                     <item id="205" editorPath="Audio/lost.wav"/></r>)"},
             {"audioConfig.xml", R"(<r><item id="201" name="btn.wav" volume="1" channel="-1"/>
                                       <item id="202" name="bg1.wav" volume="1" channel="-1"/>
                                       <item id="203" name="bg2.wav" volume="0.5" channel="2"/>
                                       <item id="204" name="run.wav" volume="1" channel="7"/>
                                       <item id="205" name="lost.wav" volume="1" channel="-1"/></r>)"}});
    WritePackage("audio.bundle", {{"Audio/btn.wav", ToneWav(1.0)}, {"Audio/bg1.wav", ToneWav(8.0)},
                                  {"Audio/bg2.wav", ToneWav(8.0)}, {"Audio/run.wav", ToneWav(0.5)}});
    ResourceManager::instance().Init();
  }
  void TearDown() override {
    ContentTest::TearDown();
    // The mixer's clock reads a member of this fixture, so it must be unset before the fixture is
    // destroyed.
    engine::AudioMixer::Set(nullptr);
  }
  // Init runs here and not in SetUp, so a test can store preferences first and see them picked up.
  AudioMgr& Mgr() {
    auto& m = AudioMgr::instance();
    m.Init();
    return m;
  }
  // Counts sound channels only; music channels are checked one by one where they matter.
  int PlayingSounds() {
    int n = 0;
    for (auto& c : AudioMgr::instance().m_channalMgr.m_soundList) n += c->IsPlaying();
    return n;
  }
  double now = 0;
  engine::NullMixer* mixerPtr = nullptr;
};

TEST_F(AudioMgrTest, InitCreatesTheChannelPoolAndStoresTheFactors) {
  auto& m = Mgr();
  auto* root = engine::GameObject::Find("AudioChannelRoot");
  ASSERT_TRUE(root);
  // Eight sound channels come first and four music channels follow, so children 8 to 11 are music.
  ASSERT_EQ(root->transform().childCount(), 12);
  EXPECT_EQ(root->transform().GetChild(0)->gameObject()->name, "SoundChannel_0");
  EXPECT_EQ(root->transform().GetChild(7)->gameObject()->name, "SoundChannel_7");
  EXPECT_EQ(root->transform().GetChild(8)->gameObject()->name, "MusicChannel_0");
  EXPECT_EQ(root->transform().GetChild(11)->gameObject()->name, "MusicChannel_3");
  EXPECT_EQ(m.m_channalMgr.m_soundList.size(), 8u);
  EXPECT_EQ(m.m_channalMgr.m_musicList.size(), 4u);
  // Nothing stored these keys beforehand, so Init itself must write the factors it uses.
  EXPECT_TRUE(engine::PlayerPrefs::HasKey("SOUND_VOLUME_FACTOR"));
  EXPECT_TRUE(engine::PlayerPrefs::HasKey("MUSIC_VOLUME_FACTOR"));
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("SOUND_VOLUME_FACTOR"), 1.0f);
  for (auto& c : m.m_channalMgr.m_soundList) {
    EXPECT_FLOAT_EQ(c->m_baseVolume, 1.0f);
    EXPECT_EQ(c->audioType, AudioType::Sound);
    EXPECT_TRUE(c->m_source);
  }
  m.Init();  // a second Init keeps the one pool
  EXPECT_EQ(root->transform().childCount(), 12);
}

TEST_F(AudioMgrTest, StoredFactorsAreAppliedAtInit) {
  // This must come before Mgr(), since Init is what reads the stored factor. With a base volume of
  // 1 the output is 1 * 0.25; sound keeps its own factor.
  engine::PlayerPrefs::SetFloat("MUSIC_VOLUME_FACTOR", 0.25f);
  auto& m = Mgr();
  EXPECT_FLOAT_EQ(m.m_musicVolumeFactor, 0.25f);
  EXPECT_FLOAT_EQ(m.m_channalMgr.m_musicList[0]->outputVolume(), 0.25f);
  EXPECT_FLOAT_EQ(m.m_channalMgr.m_soundList[0]->outputVolume(), 1.0f);
}

TEST_F(AudioMgrTest, NineSoundsInOneFramePlayEight) {
  auto& m = Mgr();
  // The clock stands still, so no channel frees up and the ninth sound is dropped without an
  // error.
  for (int i = 0; i < 9; ++i) m.PlaySound("btn.wav");
  EXPECT_EQ(PlayingSounds(), 8);
  EXPECT_EQ(mixerPtr->ActiveVoices(), 8);
  EXPECT_TRUE(log.Errors().empty());
  // The clip was loaded once and is shared by every channel.
  auto clip = m.m_cache.GetExistAudioClip("btn.wav");
  for (auto& c : m.m_channalMgr.m_soundList) EXPECT_EQ(c->curClip, clip);
  // A paused channel counts as idle and is taken first.
  m.m_channalMgr.m_soundList[3]->Pause();
  // The other seven channels are still busy, so channel 3 is the only place this sound can go.
  m.PlaySound("run.wav");
  EXPECT_EQ(m.m_channalMgr.m_soundList[3]->curClip, m.m_cache.GetExistAudioClip("run.wav"));
  // Sounds end when their clip has played through.
  now = 0.6;
  EXPECT_EQ(PlayingSounds(), 7);  // run.wav (0.5 s) has ended
  // All remaining btn.wav sounds started at time 0 and last 1.0 s, so just past that mark nothing
  // is left.
  now = 1.01;
  EXPECT_EQ(PlayingSounds(), 0);
}

TEST_F(AudioMgrTest, MusicChannels) {
  auto& m = Mgr();
  auto& music = m.m_channalMgr.m_musicList;
  m.PlayMusic("bg2.wav", true, false, false);  // row channel 2
  EXPECT_TRUE(music[2]->IsPlaying());
  EXPECT_TRUE(music[2]->m_source->loop);
  // Channel 0 is started directly, to show that replaying channel 2 without pauseOther leaves its
  // neighbours alone.
  music[0]->Play(m.m_cache.GetAudioClip("btn.wav"), true, false);
  m.PlayMusic("bg2.wav", true, false, false);  // replaces whatever channel 2 plays
  EXPECT_TRUE(music[2]->IsPlaying());
  EXPECT_TRUE(music[0]->IsPlaying());

  // Channel 0 was busy until now. That bg1.wav lands there shows the others are stopped before an
  // idle channel is searched for.
  m.PlayMusic("bg1.wav", true, false, true);  // channel -1 with pauseOther: all stop, then 0
  EXPECT_TRUE(music[0]->IsPlaying());
  EXPECT_EQ(music[0]->curClip, m.m_cache.GetExistAudioClip("bg1.wav"));
  EXPECT_FALSE(music[1]->IsPlaying());
  EXPECT_FALSE(music[2]->IsPlaying());
  EXPECT_FALSE(music[3]->IsPlaying());

  m.PlayMusic("bg2.wav", true, false, true);  // channel 2 with pauseOther: the others stop
  EXPECT_FALSE(music[0]->IsPlaying());
  EXPECT_TRUE(music[2]->IsPlaying());

  for (int i = 0; i < 4; ++i) music[std::size_t(i)]->Play(m.m_cache.GetAudioClip("bg1.wav"), true, false);
  m.PlayMusic("bg1.wav", true, false, false);  // all four busy: dropped
  // Clearing the log here leaves the dropped play above unchecked for errors, so the next
  // comparison covers run.wav alone.
  log.Clear();
  m.PlayMusic("run.wav", false, false, false);  // row channel 7
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"GetIdleMusicChannel Error, channel: 7"}));
  m.StopAll();
  for (auto& c : music) EXPECT_FALSE(c->IsPlaying());
}

TEST_F(AudioMgrTest, UnknownNamesAndUnloadableClips) {
  auto& m = Mgr();
  // A name without a table row is reported and gets no cache entry, unlike lost.wav below, which
  // has a row and gets an empty one.
  m.PlaySound("nope.wav");
  m.PlayMusic("nope2.wav", true, false, true);
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"null == audioCfg, name: nope.wav", "null == audioCfg, name: nope2.wav"}));
  EXPECT_EQ(m.m_cache.m_name2Clip.count("nope.wav"), 0u);
  log.Clear();
  m.PlaySound("lost.wav");  // a row whose clip is missing from its package: remembered as nothing
  EXPECT_EQ(PlayingSounds(), 0);
  // The count has to be checked before the next line, because operator[] would add the missing
  // entry itself.
  EXPECT_EQ(m.m_cache.m_name2Clip.count("lost.wav"), 1u);
  EXPECT_FALSE(m.m_cache.m_name2Clip["lost.wav"]);
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Instantiate Error, uri:Audio/lost.wav"}));
  log.Clear();
  m.PlaySound("lost.wav");
  EXPECT_TRUE(log.Errors().empty());  // not tried again

  // StopSound of a name never played does nothing and loads nothing.
  m.StopSound("run.wav");
  m.PauseSound("run.wav");
  EXPECT_EQ(m.m_cache.m_name2Clip.count("run.wav"), 0u);
  EXPECT_EQ(AssetBundleMgr::instance().m_assets.count("Audio/run.wav"), 0u);
}

TEST_F(AudioMgrTest, StopAndPauseByName) {
  auto& m = Mgr();
  m.PlaySound("btn.wav");
  m.PlaySound("run.wav");
  m.PlaySound("btn.wav");
  // The sounds took channels 0, 1 and 2 in order. Stopping by name must reach both btn.wav
  // channels and leave run.wav on channel 1.
  m.StopSound("btn.wav");
  EXPECT_EQ(PlayingSounds(), 1);
  EXPECT_TRUE(m.m_channalMgr.m_soundList[1]->IsPlaying());
  m.PauseSound("run.wav");
  EXPECT_EQ(PlayingSounds(), 0);
  // Pausing and stopping both make IsPlaying false, so the source is asked directly which of the
  // two happened.
  EXPECT_TRUE(m.m_channalMgr.m_soundList[1]->m_source->isPaused());
}

TEST_F(AudioMgrTest, VolumeFactorsAndDirectVolumes) {
  auto& m = Mgr();
  m.UpdateSoundVolume(0);
  // The default of 1 matters: a key that was never written would read 1 and fail the check.
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("SOUND_VOLUME_FACTOR", 1), 0.0f);
  m.PlaySoundSize("run.wav", 0.8f);
  auto* ch = m.m_channalMgr.m_soundList[0].Get();
  EXPECT_TRUE(ch->IsPlaying());
  // The sound factor is 0 at this point, so 0.8 can only be heard if the given size bypasses the
  // factor.
  EXPECT_FLOAT_EQ(ch->outputVolume(), 0.8f);
  EXPECT_FLOAT_EQ(mixerPtr->Volume(ch->m_source->voice()), 0.8f);
  EXPECT_FALSE(ch->m_source->loop);  // loop flag left as it was
  engine::Engine::Frame(1.0f / 30);
  EXPECT_FLOAT_EQ(ch->outputVolume(), 0.8f);  // kept until the next factor update
  // A factor update recomputes the output as base times factor, 1 * 0.5, and so overwrites the 0.8
  // set directly.
  m.UpdateSoundVolume(0.5f);
  EXPECT_FLOAT_EQ(ch->outputVolume(), 0.5f);
  m.UpdateMusicVolume(0.3f);
  EXPECT_FLOAT_EQ(m.m_channalMgr.m_musicList[3]->outputVolume(), 0.3f);
  EXPECT_FLOAT_EQ(ch->outputVolume(), 0.5f);
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("MUSIC_VOLUME_FACTOR", 1), 0.3f);

  // PlaySoundSize keeps a loop flag set earlier on that channel.
  m.StopAll();
  // With everything stopped, channel 0 is taken each time, so ch is the channel whose loop flag is
  // set here and read at the end.
  m.PlaySoundEx("btn.wav", true, false);
  m.StopAll();
  m.PlaySoundSize("run.wav", 0.4f);
  EXPECT_TRUE(ch->m_source->loop);
}

TEST_F(AudioMgrTest, FadesStepTheBaseVolumeOncePerFrame) {
  auto& m = Mgr();
  m.PlaySoundEx("bg1.wav", true, true);
  auto* ch = m.m_channalMgr.m_soundList[0].Get();
  EXPECT_TRUE(ch->fading());
  EXPECT_FLOAT_EQ(ch->m_baseVolume, 0.0f);
  std::vector<float> seen{ch->m_baseVolume};
  // The base volume rises by 0.02 a frame: 0.02 after one, 0.5 after 25 and 1 after 50. With the
  // starting value that makes at least 51 entries. The limit of 60 keeps a fade that never ends
  // from hanging the test.
  for (int i = 0; i < 60 && ch->fading(); ++i) {
    engine::Engine::Frame(1.0f / 30);
    seen.push_back(ch->m_baseVolume);
  }
  EXPECT_FALSE(ch->fading());
  ASSERT_GE(seen.size(), 51u);
  EXPECT_NEAR(seen[1], 0.02f, 1e-6f);
  EXPECT_NEAR(seen[25], 0.5f, 1e-6f);
  EXPECT_NEAR(ch->m_baseVolume, 1.0f, 1e-6f);
  EXPECT_NEAR(ch->outputVolume(), 1.0f, 1e-6f);  // the output follows the fade

  ch->Stop(true);  // fading stop
  // A fading stop keeps the clip playing until the base volume has reached 0; only then does the
  // channel go idle.
  EXPECT_TRUE(ch->IsPlaying());
  for (int i = 0; i < 60 && ch->fading(); ++i) engine::Engine::Frame(1.0f / 30);
  EXPECT_FALSE(ch->IsPlaying());
  EXPECT_NEAR(ch->m_baseVolume, 0.0f, 1e-6f);

  // A new play ends a fade-out still running, so it cannot stop the new clip.
  ch->Play(m.m_cache.GetAudioClip("bg1.wav"), true, false);
  ch->Pause(true);
  engine::Engine::Frame(1.0f / 30);
  ch->Play(m.m_cache.GetAudioClip("bg2.wav"), true, false);
  // These frames outlast the old fade-out, which would silence the channel if it were still
  // running. The clock stays at 0, so the clip cannot end by itself.
  for (int i = 0; i < 60; ++i) engine::Engine::Frame(1.0f / 30);
  EXPECT_TRUE(ch->IsPlaying());
}
