/*
 * Resolves strikes on props and hiders, tests props against map areas, and runs the timed skills
 * and the weapon pick-up. A bullet's trigger hands the hit to the PlayerBase or Prop it touched; a
 * prop worn by a player passes it on to that player, while a scene prop lowers the battle's prop
 * count and disappears a second later. Props join the battle's PropList in Start and are removed
 * by Id in OnDestroy. Delayed effects are tween callbacks that hold Ref handles and test them
 * first, because their objects may be gone when the delay ends.
 */
#include <algorithm>

#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/render/MeshRenderer.h"
#include "engine/tween/Tween.h"
#include "game/content/ResourceManager.h"
#include "game/match/MatchObjects.h"
#include "game/match/battle/Battle.h"
#include "game/match/fx/ParticleManager.h"
#include "game/match/fx/StrikeFeedback.h"
#include "game/match/hud/BattleForm.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/props/Area.h"
#include "game/match/props/Bullet.h"
#include "game/match/props/Prop.h"
#include "game/match/props/SkillMgr.h"
#include "game/match/props/Weapon.h"
#include "game/shell/Game.h"

using namespace engine;

HS_REGISTER_COMPONENT(Prop, b.Field("Id", &Prop::Id).Field("Type", &Prop::Type).Field("AreaNum", &Prop::AreaNum).Field("Rate", &Prop::Rate));
HS_REGISTER_COMPONENT(Area, b.Field("Num", &Area::Num).Field("boxCollider", &Area::boxCollider));
HS_REGISTER_COMPONENT(Weapon);
HS_REGISTER_COMPONENT(Bullet, b.Field("speed", &Bullet::speed));

// ------------------------------------------------------------------ Prop

void Prop::FindPlayer() {
  // Both Start and Init call this, so either may run first; a search that found no player is
  // repeated on the next call.
  if (!player) player = gameObject()->GetComponentInParent<PlayerBase>();
}

void Prop::Start() {
  rigi = GetComponent<Rigidbody>();
  obj = gameObject();
  if (Battle::Instance) Rate = Battle::Instance->PropRate;
  IsArea = true;
  FindPlayer();
  if (player) {
    // A kinematic body isn't pushed by physics forces, so the disguise stays with the character
    // that carries it.
    if (rigi) rigi->isKinematic = true;
    // The player's Id must be taken before the prop enters PropList, and it is also the Id that
    // OnDestroy passes to RemoveProp.
    Id = player->Id;
  }
  if (Battle::Instance) Battle::Instance->PropList.emplace_back(this);
}

void Prop::OnDestroy() {
  if (Battle::Instance) Battle::Instance->RemoveProp(Id);
}

void Prop::Init(int area, float speed) {
  AreaNum = area;
  FindPlayer();
  if (player) {
    player->speed = speed;
    CheckArea();
  }
}

// Returns early when an area numbered AreaNum contains the prop; otherwise marks it as outside and
// sets its Rate to 70. AreaNum 0 is excluded because GetAreaNum also answers 0 for "not inside",
// which would otherwise match.
void Prop::CheckArea() {
  IsLooked = false;
  Battle* b = Battle::Instance.Get();
  if (!b) return;
  glm::vec3 pos = transform().position();
  for (auto& a : b->AreaList)
    if (a && AreaNum != 0 && a->GetAreaNum(pos) == AreaNum) return;
  Rate = 70;
  IsArea = false;
  // The warning belongs to the local player's screen, so other players' disguises don't raise it.
  if (player && b->mPlayer.Get() == player.Get() && BattleForm::Instance) BattleForm::Instance->AreaWaring(true);
}

void Prop::OnStruckBy(PlayerBase* attacker) {
  Battle* b = Battle::Instance.Get();
  if (!b || !attacker) return;
  // Outside hide mode, strikes don't count during the opening wait. With a GameTime of 180 and a
  // WaitTime of 30, they are ignored while Countdown is above 150.
  if (Game::mode != Mode::hide && b->Countdown > b->GameTime() - b->WaitTime()) return;
  if (Type == 2) return;
  if (player && player->IsSuper) return;
  if (player) {
    // A mother's hit marks the disguise at once, so a further strike stops at the Type test above
    // instead of reaching the player again.
    if (attacker->camp2Type == Camp2Type::mother) Type = 2;
    player->OnStruckBy(attacker);
  } else {
    PlayEffectUnder(49, 2, true, &transform());
    strike_feedback::Struck(gameObject(), transform().position() + glm::vec3(0, 0.5f, 0));
    b->SetPropNum(b->PropNum() - 1);
    if (attacker->camp2Type == Camp2Type::mother) b->CoseHitCount();
  }
  // A child's hit on a disguise ends here: the player has been told, but the prop is neither
  // hidden nor marked as struck.
  if (player && attacker->camp2Type == Camp2Type::child) return;
  // The routine runs on the battle: this object may be hidden before the second passes.
  Ref<Prop> self(this);
  Tweens::Sequence()->AppendInterval(1)->AppendCallback([self] {
    if (!self) return;
    self->Type = 2;
    self->gameObject()->SetActive(false);
  });
}

// ------------------------------------------------------------------ Area

void Area::Start() {
  if (!boxCollider) boxCollider = GetComponent<BoxCollider>();
}

// Both edges of the box count as inside. The collider is also looked up here, so a call made
// before Start still works; without a collider the answer is 0.
int Area::GetAreaNum(glm::vec3 pos) {
  if (!boxCollider) boxCollider = GetComponent<BoxCollider>();
  if (!boxCollider) return 0;
  glm::vec3 mn, mx;
  boxCollider->GetWorldBounds(mn, mx);
  bool inside = pos.x >= mn.x && pos.x <= mx.x && pos.y >= mn.y && pos.y <= mx.y && pos.z >= mn.z && pos.z <= mx.z;
  return inside ? Num : 0;
}

glm::vec3 Area::GetRandomPos() {
  glm::vec3 p = transform().position();
  glm::vec3 s = transform().localScale();
  // The scale is taken as the full width around the centre, hence the halving: at x 10 with scale
  // 4 the result lies between 8 and 12.
  return {p.x + Random::Range(-s.x, s.x) / 2, 0, p.z + Random::Range(-s.z, s.z) / 2};
}

// ------------------------------------------------------------------ SkillMgr

void SkillMgr::SetSpeed(float value) {
  _speed = value;
  // _speed has to be stored before this, because Speed() supplies the total that the agent is
  // given.
  if (m_player && m_player->IsAi && m_player->agent) m_player->agent->speed = m_player->Speed();
}

void SkillMgr::ReleaseSkill(int id) {
  switch (id) {
    case 1: Hide(10); break;
    case 2: SpeedUp(10); break;
    case 3: Imprison(); break;
    default: break;
  }
}

void SkillMgr::Hide(int time) {
  PlayerBase* p = m_player;
  if (!p || p->Camp == 2) return;
  p->IsHide = true;
  // The second skin, when there is one, is the body whose materials are swapped.
  GameObject* body = p->role_skin2 ? p->role_skin2.Get() : p->role_skin.Get();
  struct Saved {
    Ref<Renderer> renderer;
    std::vector<std::shared_ptr<Material>> materials;
  };
  // Shared with the callback, since the saved materials must outlive this call.
  auto saved = std::make_shared<std::vector<Saved>>();
  if (body) {
    auto alpha = Battle::Instance ? Battle::Instance->alphaMaterial : nullptr;
    for (Renderer* r : body->GetComponentsInChildren<Renderer>(true)) {
      saved->push_back({Ref<Renderer>(r), r->sharedMaterials});
      // Fills as many slots as the renderer had, and at least one: three materials become three
      // copies of the transparent one.
      if (alpha) r->SetSharedMaterials(std::vector<std::shared_ptr<Material>>(std::max<size_t>(1, r->sharedMaterials.size()), alpha));
    }
  }
  Ref<PlayerBase> self(p);
  Tweens::Sequence()->AppendInterval(static_cast<float>(time))->AppendCallback([self, saved] {
    if (self) self->IsHide = false;
    for (auto& s : *saved)
      if (s.renderer) s.renderer->SetSharedMaterials(s.materials);
  });
}

void SkillMgr::SpeedUp(int time) {
  PlayerBase* p = m_player;
  if (!p || p->Camp == 2) return;
  // The boost is half the base speed and is captured by value, so the callback subtracts exactly
  // what was added even if the base speed changes meanwhile. At base speed 6, two overlapping
  // calls raise the extra speed to 3 and then 6, and their callbacks bring it back to 3 and then
  // 0.
  float value = p->speed / 2;
  SetSpeed(_speed + value);
  Ref<PlayerBase> owner(p);  // the manager lives in its character
  Tweens::Sequence()->AppendInterval(static_cast<float>(time))->AppendCallback([owner, value] {
    if (owner) owner->skill.SetSpeed(owner->skill.speed() - value);
  });
}

void SkillMgr::Imprison() {
  PlayerBase* p = m_player;
  Battle* b = Battle::Instance.Get();
  if (!p || p->Camp == 2 || !b || b->Camp2PlayerList.empty() || !b->Camp2PlayerList[0]) return;
  // Only the first hunter in the list is held.
  PlayerBase* hunter = b->Camp2PlayerList[0].Get();
  hunter->playerState = PlayerState::immobilize;
  hunter->immobilizeTime = 10;
  if (hunter->role_skin) hunter->role_skin->SetActive(false);
  GameObject* statue = InstantiateUnder(Format("3D/Props/{0}.prefab", "zhutai"), &hunter->transform());
  auto effect = [](Transform* under) { PlayEffectUnder(26, 2, true, under); };
  effect(&hunter->transform());
  Ref<PlayerBase> h(hunter);
  Ref<GameObject> st(statue);
  // The delay is read once, when the tween is queued. The callback tests the statue and the hunter
  // separately, and restores only the visuals; it doesn't set playerState.
  Tweens::Sequence()->AppendInterval(static_cast<float>(hunter->immobilizeTime))->AppendCallback([h, st, effect] {
    if (st) Destroy(st.Get());
    if (!h) return;
    effect(&h->transform());
    if (h->role_skin) h->role_skin->SetActive(true);
  });
}

// ------------------------------------------------------------------ Weapon and Bullet

void Weapon::OnTriggerEnter(Component* other) {
  if (!other || !other->gameObject()) return;
  GameObject* go = other->gameObject();
  if (go->layer != Layers::NameToLayer("Camp1")) return;
  if (!go->GetComponent<PlayerBase>()) return;
  // Switched off before anyone is armed, so that the pick-up is used once.
  gameObject()->SetActive(false);
  if (!Battle::Instance) return;
  // Loops over a copy, which stays valid if ChangeWeapon alters the battle's list.
  auto list = Battle::Instance->PlayerList;
  for (auto& p : list)
    if (p && p->Camp == 1) p->ChangeWeapon();
}

// Limits the flight to one second, about 8 units at the default speed.
void Bullet::Start() { Destroy(gameObject(), 1); }

void Bullet::Update() { transform().Translate(-glm::vec3(0, 0, 1) * speed * Time::deltaTime, false); }

void Bullet::OnTriggerEnter(Component* other) {
  if (!other || !other->gameObject()) return;
  // PlayerBase is tried first, so an object with both components is struck once, as a player. The
  // bullet is destroyed afterwards even if it touched neither.
  if (auto* pb = other->gameObject()->GetComponent<PlayerBase>())
    pb->OnStruckBy(m_player.Get());
  else if (auto* pr = other->gameObject()->GetComponent<Prop>())
    pr->OnStruckBy(m_player.Get());
  Destroy(gameObject());
}
