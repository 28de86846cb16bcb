// What a player sees and hears of strikes on the real match scene: a struck hider or scene prop
// flashes, sparks fly and the hit sound plays; a caught hider bursts and sounds its capture; the
// local hider's badge shows the prop it has become.
#include <map>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Graphic.h"
#include "game/match/config/PropCfgMgr.h"
#include "game/match/fx/HitFlash.h"
#include "game/match/fx/ParticleManager.h"
#include "game/match/hud/DisguiseBadge.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/props/Prop.h"
#include "tests/match/HudMatchFixture.h"

using namespace engine;

namespace {

// What every mesh material under `go` emits.
std::map<const Material*, glm::vec4> Glow(GameObject* go) {
  std::map<const Material*, glm::vec4> out;
  for (auto* r : go->GetComponentsInChildren<MeshRenderer>(true))
    for (const auto& m : r->materials()) out[m.get()] = m->GetColor("_EmissionColor", glm::vec4(0));
  return out;
}

// Effects shown now under the effect root, by name.
int ActiveEffects(const std::string& name) {
  Transform* root = ParticleManager::instance().m_particleRoot.Get();
  int n = 0;
  for (int i = 0; root && i < root->childCount(); ++i) {
    GameObject* fx = root->GetChild(i)->gameObject();
    n += fx->activeSelf() && fx->name.rfind(name, 0) == 0;
  }
  return n;
}

class StrikeFeedback : public HudMatch {
 protected:
  // Plays until the hunters are on stage; returns the first of them.
  PlayerBase* HunterOnStage() {
    auto onStage = [&] { return !battle->Camp2PlayerList.empty() && battle->Camp2PlayerList.front()->Camp == 2; };
    for (int i = 0; i < 30 * 60 && !onStage(); ++i) Frames(1);
    return onStage() ? battle->Camp2PlayerList.front().Get() : nullptr;
  }
};

}  // namespace

TEST(HitFlashPulse, RisesAndFadesWithinItsDuration) {
  HitFlash f;
  f.duration = 0.4f;
  f.pulses = 2;
  EXPECT_FLOAT_EQ(f.Strength(-0.1f), 0);
  EXPECT_FLOAT_EQ(f.Strength(0), 0);
  EXPECT_NEAR(f.Strength(0.1f), 0.875f, 1e-4);  // the top of the first pulse
  EXPECT_NEAR(f.Strength(0.2f), 0, 1e-4);       // between the pulses
  EXPECT_LT(f.Strength(0.3f), f.Strength(0.1f));  // the second pulse is weaker
  EXPECT_FLOAT_EQ(f.Strength(0.4f), 0);
}

TEST_F(StrikeFeedback, ACaughtHiderFlashesBurstsAndSoundsItsCapture) {
  ASSERT_TRUE(Load(Mode::escape));
  PlayerBase* hunter = HunterOnStage();
  ASSERT_TRUE(hunter);
  PlayerBase* hider = nullptr;
  for (auto& p : battle->PlayerList)
    if (p && p->Camp == 1 && p->hp > 0 && p.Get() != battle->mPlayer.Get()) hider = p.Get();
  ASSERT_TRUE(hider);
  hider->IsSuper = false;
  const auto before = Glow(hider->gameObject());
  ASSERT_FALSE(before.empty());
  hider->OnStruckBy(hunter);
  Frames(2);
  EXPECT_EQ(mixer->Of("hit.wav").size(), 1u);
  EXPECT_EQ(mixer->Of("capture.wav").size(), 1u) << "one point of escape-mode hp: the strike catches";
  EXPECT_EQ(ActiveEffects("fx_hit"), 1);
  EXPECT_EQ(ActiveEffects("fx_capture"), 1);
  EXPECT_NE(Glow(hider->gameObject()), before) << "the caught hider lights up";
  Frames(45);  // the flash is over before the body goes
  EXPECT_EQ(Glow(hider->gameObject()), before);
}

TEST_F(StrikeFeedback, AStruckScenePropFlashesAndSparksWithoutACapture) {
  ASSERT_TRUE(Load(Mode::escape));
  PlayerBase* hunter = HunterOnStage();
  ASSERT_TRUE(hunter);
  Frames(40);  // scene props take strikes once the wait is over
  Prop* prop = nullptr;
  for (auto* p : GameObject::Find("scenePropParent")->GetComponentsInChildren<Prop>())
    if (!p->player && p->Type == 1) prop = p;
  ASSERT_TRUE(prop);
  const auto before = Glow(prop->gameObject());
  prop->OnStruckBy(hunter);
  Frames(2);
  EXPECT_EQ(mixer->Of("hit.wav").size(), 1u);
  EXPECT_TRUE(mixer->Of("capture.wav").empty());
  EXPECT_EQ(ActiveEffects("fx_hit"), 1);
  EXPECT_NE(Glow(prop->gameObject()), before);
  // A strike on nobody's turn (the same camp) shows nothing.
  PlayerBase* other = battle->Camp2PlayerList.size() > 1 ? battle->Camp2PlayerList[1].Get() : nullptr;
  if (other) {
    other->OnStruckBy(hunter);
    EXPECT_EQ(mixer->Of("hit.wav").size(), 1u);
  }
}

TEST_F(StrikeFeedback, TheBadgeShowsTheLocalHidersDisguiseAndFollowsItsChange) {
  ASSERT_TRUE(Load(Mode::escape));
  Frames(10);
  PlayerBase* me = battle->mPlayer.Get();
  ASSERT_TRUE(me && me->propCfgItem);
  GameObject* badge = GameObject::Find("disguise");
  ASSERT_TRUE(badge && badge->GetComponent<DisguiseBadge>());
  Image* icon = badge->transform().Find("icon")->gameObject()->GetComponent<Image>();
  ASSERT_TRUE(icon->sprite);
  EXPECT_EQ(icon->sprite->name, me->propCfgItem->name);
  EXPECT_TRUE(icon->gameObject()->activeInHierarchy());
  // A new disguise (the HUD's pick is the local hider's next one): the badge follows.
  for (auto& row : PropCfgMgr::Instance().TypeAllList)
    if (row->name != me->propCfgItem->name) form->propCfgItem = row;
  me->Change(true);
  Frames(2);
  EXPECT_EQ(icon->sprite->name, form->propCfgItem->name);
}

TEST_F(StrikeFeedback, AHunterHasNoDisguiseBadge) {
  ASSERT_TRUE(Load(Mode::butcher));
  Frames(10);
  GameObject* badge = GameObject::Find("disguise");
  ASSERT_TRUE(badge);
  EXPECT_FALSE(badge->transform().Find("icon")->gameObject()->activeSelf());
}
