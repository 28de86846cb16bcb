/*
 * Checks the life of effects shown by ParticleManager. PlayParticle takes a catalogue id, a
 * duration and whether to cache; a cached effect carries a ParticleTimer that hides it and returns
 * it to the cache, while an uncached one is destroyed. Time moves only when a test steps engine
 * frames.
 */
#include <gtest/gtest.h>

#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/fx/ParticleSystem.h"
#include "game/match/fx/ParticleManager.h"
#include "tests/content/ContentFixture.h"

class ParticleTest : public ContentTest {
 protected:
  // The base SetUp resets the singletons, so it has to run before anything is loaded.
  void SetUp() override {
    ContentTest::SetUp();
    LoadCfg({{"resources.xml", R"(<r><item id="26" editorPath="3D/Effects/fx_change.prefab"/>
                                     <item id="49" editorPath="3D/Effects/fx_prop_hit.prefab"/>
                                     <item id="85" editorPath="3D/Effects/fx_warning.prefab"/></r>)"}});
    WritePackage("3d.bundle",
                 {{"3D/Effects/fx_change.prefab", R"({"name":"fx_change","position":[1,2,3]})"},
                  {"3D/Effects/fx_prop_hit.prefab", R"({"name":"fx_prop_hit"})"},
                  {"3D/Effects/fx_warning.prefab",
                   R"({"name":"fx_warning","components":[{"type":"ParticleSystem","rateOverTime":100,"playOnAwake":true}],
                       "children":[{"name":"sparks","components":[{"type":"ParticleSystem","rateOverTime":50}]}]})"}});
    ResourceManager::instance().Init();
  }
  void TearDown() override {
    // The time scale is global and one test sets it to 0.
    engine::Time::timeScale = 1;
    ContentTest::TearDown();  // effects still showing end here and return to the cache
    // Must come after the base TearDown, since effects that end there still use the manager's
    // cache.
    ParticleManager::ResetForTests();
  }
  static void Frames(float seconds) {
    // Adding 0.5 rounds to the nearest frame: 1.9 s gives 57 frames, 0.2 s gives 6.
    for (int i = 0; i < int(seconds * 30 + 0.5f); ++i) engine::Engine::Frame(1.0f / 30);
  }
};

TEST_F(ParticleTest, CachedEffectsAreReusedInTheOrderTheyEnded) {
  auto& pm = ParticleManager::instance();
  engine::GameObject* a = pm.PlayParticle(26, 2, true);
  Frames(0.5f);
  engine::GameObject* b = pm.PlayParticle(26, 2, true);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->transform().parent()->gameObject()->name, "ParticleRoot");
  EXPECT_EQ(a->transform().localPosition(), glm::vec3(1, 2, 3));  // local placement carried over
  // a has now run 3.1 s and b 2.6 s, so both passed their 2 s, a first.
  Frames(2.6f);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_FALSE(b->activeSelf());
  EXPECT_EQ(pm.m_particleCache.Count(26), 2u);
  EXPECT_EQ(pm.PlayParticle(26, 2, true), a);  // the first to end comes back first
  EXPECT_EQ(pm.PlayParticle(26, 2, true), b);
  EXPECT_TRUE(a->activeSelf());
  auto* timer = a->GetComponent<ParticleTimer>();
  EXPECT_EQ(timer->id(), 26);
  // Reuse must reset the timer, or the effect would end at once.
  EXPECT_FLOAT_EQ(timer->m_runTime, 0.0f);
  EXPECT_FALSE(timer->isAlreadyCall);
}

TEST_F(ParticleTest, UncachedEffectsAreDestroyedAfterTheirDuration) {
  auto& pm = ParticleManager::instance();
  // The Ref turns false once the object is destroyed, which a plain pointer could not show.
  engine::Ref<engine::GameObject> fx(pm.PlayParticle(49, 2, false));
  ASSERT_TRUE(fx);
  EXPECT_FALSE(fx->GetComponent<ParticleTimer>());
  Frames(1.9f);
  EXPECT_TRUE(fx);
  Frames(0.2f);
  EXPECT_FALSE(fx);
  EXPECT_EQ(pm.m_particleCache.Count(49), 0u);
  engine::Ref<engine::GameObject> forever(pm.PlayParticle(49, 0, true));  // duration 0: stays
  Frames(3);
  EXPECT_TRUE(forever);
  EXPECT_FALSE(pm.PlayParticle(999, 2, true));  // not in the catalogue
}

TEST_F(ParticleTest, HidingEarlyEndsTheShowingAndShowingAgainRestartsIt) {
  auto& pm = ParticleManager::instance();
  engine::GameObject* fx = pm.PlayParticle(26, 2, true);
  Frames(1);
  pm.m_particleRoot->gameObject()->SetActive(false);  // hidden through its parent
  // Hiding the root counts as the end of the showing: the effect is cached and switched off
  // itself, so showing the root again doesn't bring it back.
  EXPECT_EQ(pm.m_particleCache.Count(26), 1u);
  EXPECT_FALSE(fx->activeSelf());
  pm.m_particleRoot->gameObject()->SetActive(true);
  EXPECT_EQ(pm.PlayParticle(26, 2, true), fx);
  // The first showing already used 1 s; had that carried over, the effect would be gone by now.
  Frames(1.9f);
  EXPECT_TRUE(fx->activeSelf());  // a fresh 2 s lifetime
  Frames(0.2f);
  EXPECT_FALSE(fx->activeSelf());
  EXPECT_EQ(pm.m_particleCache.Count(26), 1u);
}

TEST_F(ParticleTest, EffectsThatVanishedWithTheirSceneAreReplaced) {
  auto& pm = ParticleManager::instance();
  engine::Ref<engine::GameObject> a(pm.PlayParticle(26, 2, true));
  engine::Ref<engine::GameObject> b(pm.PlayParticle(26, 2, true));
  // Ids are kept because a new object may get the address of a destroyed one.
  const auto idA = a->GetInstanceID(), idB = b->GetInstanceID();
  Frames(2.2f);
  ASSERT_EQ(pm.m_particleCache.Count(26), 2u);
  // Leaving the match: the root and its effects are destroyed.
  engine::Destroy(pm.m_particleRoot->gameObject());
  // Destroy takes effect as frames run, so a few are stepped before looking.
  Frames(0.1f);
  EXPECT_FALSE(pm.m_particleRoot);
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  engine::GameObject* c = pm.PlayParticle(26, 2, true);
  ASSERT_TRUE(c);
  EXPECT_NE(c->GetInstanceID(), idA);
  EXPECT_NE(c->GetInstanceID(), idB);
  EXPECT_EQ(pm.m_particleCache.Count(26), 0u);  // both vanished entries discarded
  EXPECT_TRUE(pm.m_particleRoot);               // a new root
  EXPECT_EQ(c->transform().parent(), pm.m_particleRoot.Get());
}

TEST_F(ParticleTest, UnscaledEffectsStepTheirParticleSystemsByHand) {
  auto& pm = ParticleManager::instance();
  engine::GameObject* fx = pm.PlayParticle(85, 5, true);
  auto* timer = fx->GetComponent<ParticleTimer>();
  // One system on the prefab's root and one on its child.
  ASSERT_EQ(timer->allPS.size(), 2u);
  timer->Simulate(true);
  engine::Time::timeScale = 0;
  // With the time scale at 0, progress can come only from the timer's own unscaled stepping.
  Frames(1);
  EXPECT_GT(timer->allPS[0]->time(), 0.9f);
  EXPECT_GT(timer->allPS[0]->particleCount(), 0);
  EXPECT_NEAR(timer->m_runTime, 1.0f, 0.05f);
  // 1 s plus 4.1 s passes the 5 s duration.
  Frames(4.1f);
  EXPECT_FALSE(fx->activeSelf());  // unscaled lifetime ran out while the game was frozen
  // Cleared at the end, so the next use of the cached effect starts with scaled time.
  EXPECT_FALSE(timer->IgnoreTimeScale);
}

TEST_F(ParticleTest, ClearCacheDestroysEverything) {
  auto& pm = ParticleManager::instance();
  engine::Ref<engine::GameObject> a(pm.PlayParticle(26, 2, true));
  Frames(2.2f);
  engine::Ref<engine::GameObject> b(pm.PlayParticle(49, 0, false));
  // a waits in the cache and b is still showing without being cached, yet both must go.
  pm.ClearCache();
  Frames(0.1f);
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_EQ(pm.m_particleCache.Count(26), 0u);
}
