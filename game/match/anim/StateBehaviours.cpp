/*
 * Turns entering, running and leaving animation states into calls on the character. Each behaviour
 * reaches the body's AnimatorMono through Anis and the PlayerBase through PlayerOf. AttackState
 * does the hit detection: it stores the swing points on entry, casts lines between their
 * successive positions on each update, and strikes what they cross.
 */
#include "game/match/anim/StateBehaviours.h"

#include "engine/anim/Animator.h"
#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/content/AudioMgr.h"
#include "game/match/anim/AnimatorMono.h"
#include "game/match/battle/Battle.h"
#include "game/match/fx/ParticleManager.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/props/Prop.h"

using namespace engine;

HS_REGISTER_COMPONENT(MatchStateBehaviour);
HS_REGISTER_COMPONENT(AttackBeforeState, b.Base<MatchStateBehaviour>());
HS_REGISTER_COMPONENT(ChargeState, b.Base<MatchStateBehaviour>());
HS_REGISTER_COMPONENT(AttackState, b.Base<MatchStateBehaviour>()
                                       .Field("count", &AttackState::count)
                                       .Field("effect_hit", &AttackState::effect_hit)
                                       .Field("sound", &AttackState::sound));
HS_REGISTER_COMPONENT(IdleState, b.Base<MatchStateBehaviour>());
HS_REGISTER_COMPONENT(LaughState, b.Base<MatchStateBehaviour>().Field("sound", &LaughState::sound));
HS_REGISTER_COMPONENT(LookState, b.Base<MatchStateBehaviour>());

AnimatorMono* MatchStateBehaviour::Anis(Animator* animator) {
  // Looked up again if the cached body has been destroyed.
  if (!m_anis && animator) m_anis = animator->gameObject()->GetComponent<AnimatorMono>();
  return m_anis.Get();
}

namespace {
// A state may run before AnimatorMono::Start has found the player, so the search is repeated here
// and the result stored on the body.
PlayerBase* PlayerOf(AnimatorMono* m) {
  if (!m) return nullptr;
  if (!m->player) m->player = m->gameObject()->GetComponentInParent<PlayerBase>();
  return m->player.Get();
}
}  // namespace

void AttackBeforeState::OnStateEnter(Animator* a, const AnimatorStateInfo&, int) {
  if (PlayerBase* p = PlayerOf(Anis(a))) p->AttackStart();
}

void ChargeState::OnStateEnter(Animator* a, const AnimatorStateInfo&, int) { a->SetFloat("IsPressure", 0); }

void ChargeState::OnStateUpdate(Animator* a, const AnimatorStateInfo&, int) {
  // The parameter itself holds the charge in seconds: four frames of 0.25 s bring it to 1 and set
  // PressureEnd. OnStateEnter zeroes it, so each charge starts afresh.
  float v = a->GetFloat("IsPressure") + Time::deltaTime;
  a->SetFloat("IsPressure", v);
  if (v >= 1) a->SetBool("PressureEnd", true);
}

void AttackState::OnStateEnter(Animator* a, const AnimatorStateInfo&, int) {
  AnimatorMono* m = Anis(a);
  PlayerBase* p = PlayerOf(m);
  if (p) p->AttackStart();
  Battle* b = Battle::Instance.Get();
  // Layer to strike: Camp2 when WeaponCamp() is 1, otherwise Camp1, also when there is no Battle.
  // Map is added so that swings meet the scenery.
  int camp = (b && b->WeaponCamp() == 1) ? Layers::NameToLayer("Camp2") : Layers::NameToLayer("Camp1");
  mask = (1 << camp) | (1 << Layers::NameToLayer("Map"));
  if (m) {
    // Starts the trail at the present position. Otherwise the first line would run from where the
    // previous swing ended and could hit things far from this one.
    if (count == 1)
      for (size_t i = 0; i < m->attack_points1.size(); ++i) {
        if (m->attack_points1[i]) m->dic_lastPoints1[static_cast<int>(i)] = m->attack_points1[i]->transform().position();
      }
    if (count == 2)
      for (size_t i = 0; i < m->attack_points2.size(); ++i) {
        if (m->attack_points2[i]) m->dic_lastPoints2[static_cast<int>(i)] = m->attack_points2[i]->transform().position();
      }
  }
  hitList.clear();
  if (particle) {
    // The copy is made once and reused by later swings. It is switched off, posed and switched on
    // again, so it doesn't appear in its old place.
    if (!clone) clone = Instantiate(particle.Get());
    if (clone) {
      clone->SetActive(false);
      Transform& root = a->transform();
      if (m && m->spine) {
        glm::vec3 re = root.eulerAngles();
        glm::vec3 se = m->spine->transform().localEulerAngles();
        clone->transform().SetPosition(m->spine->transform().position());
        // The spine's local z tilt is taken off the body's pitch: body (10, 90, 0) with a spine z
        // of 30 gives (-20, 90, 0).
        clone->transform().SetRotation(EulerToQuat({re.x - se.z, re.y, re.z}));
      } else {
        clone->transform().SetPosition(root.position());
        clone->transform().SetRotation(root.rotation());
      }
      clone->SetActive(true);
    }
  }
  if (!sound.empty()) AudioMgr::instance().PlaySound(sound);
}

void AttackState::OnStateUpdate(Animator* a, const AnimatorStateInfo&, int) {
  AnimatorMono* m = Anis(a);
  if (!m) return;
  auto* points = count == 1 ? &m->attack_points1 : count == 2 ? &m->attack_points2 : nullptr;
  auto* last = count == 1 ? &m->dic_lastPoints1 : &m->dic_lastPoints2;
  if (!points) return;
  PlayerBase* attacker = PlayerOf(m);
  for (size_t i = 0; i < points->size(); ++i) {
    GameObject* pt = (*points)[i].Get();
    if (!pt) continue;
    int key = static_cast<int>(i);
    glm::vec3 now = pt->transform().position();
    auto it = last->find(key);
    // A point without a stored position gets a line of no length this frame.
    glm::vec3 before = it == last->end() ? now : it->second;
    RaycastHit hit;
    // The line covers the path the point travelled since the last update, so a fast swing doesn't
    // jump over a thin target between two frames.
    if (Physics::Linecast(now, before, hit, mask) && hit.transform) {
      int code = static_cast<int>(hit.transform->GetInstanceID());
      // One strike per object and swing, however many points or frames touch it. Map objects are
      // listed too, so each gives one impact effect at most.
      if (std::find(hitList.begin(), hitList.end(), code) == hitList.end()) {
        hitList.push_back(code);
        GameObject* go = hit.transform->gameObject();
        if (go->layer == Layers::NameToLayer("Map")) {
          if (effect_hit != 0)
            if (GameObject* fx = ParticleManager::instance().PlayParticle(effect_hit, 3, true)) {
              fx->transform().SetPosition(hit.point);
              // Aims the effect into the surface, against its normal.
              fx->transform().LookAt(hit.point - hit.normal);
            }
        } else if (auto* pb = go->GetComponent<PlayerBase>()) {
          pb->OnStruckBy(attacker);
        } else if (auto* prop = go->GetComponent<Prop>()) {
          prop->OnStruckBy(attacker);
          if (hit.rigidbody) {
            hit.rigidbody->AddExplosionForce(2000, hit.point, 0.5f);
            AudioMgr::instance().PlaySound("datie.wav");
          }
        }
      }
    }
    (*last)[key] = now;
  }
}

void AttackState::OnStateExit(Animator* a, const AnimatorStateInfo&, int) {
  hitList.clear();
  // The AttackEnd animation event also ends in PlayerBase::AttackEnd, so that method can be called
  // more than once for a swing.
  if (PlayerBase* p = PlayerOf(Anis(a))) p->AttackEnd();
}

void LaughState::OnStateEnter(Animator* a, const AnimatorStateInfo&, int) {
  if (PlayerBase* p = PlayerOf(Anis(a))) p->LaughStart();
  if (!sound.empty()) AudioMgr::instance().PlaySound(sound);
}

void LaughState::OnStateExit(Animator* a, const AnimatorStateInfo&, int) {
  if (PlayerBase* p = PlayerOf(Anis(a))) p->LaughEnd();
}

void LookState::OnStateExit(Animator* a, const AnimatorStateInfo&, int) {
  if (AnimatorMono* m = Anis(a)) m->LookEnd();
}
