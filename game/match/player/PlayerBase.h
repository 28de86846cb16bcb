#pragma once
// A character of the match, the local player's and the computer-controlled ones alike: its
// camps and states, movement, target finding, strikes, death and mutation.
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "game/match/props/SkillMgr.h"

namespace engine {
class Animator;
class NavMeshAgent;
class CapsuleCollider;
}  // namespace engine
class AnimatorMono;
class Prop;
class PropCfgItem;

enum class PlayerState : int { idle = 0, run = 1, immobilize = 2, look = 3, attack = 4, laugh = 5, death = 6 };
enum class Camp2Type : int { mother = 0, child = 1 };

class PlayerBase : public engine::Component {
 public:
  PlayerBase();

  int Id = 0;
  int Camp = 0;
  bool IsAttackType = false;
  Camp2Type camp2Type = Camp2Type::mother;
  bool IsAi = true;
  PlayerState playerState = PlayerState::idle;
  engine::Ref<engine::NavMeshAgent> agent;
  engine::Ref<engine::CapsuleCollider> capsuleCollider;
  engine::Ref<engine::GameObject> role_skin;
  engine::Ref<engine::Animator> m_animator;
  engine::Ref<AnimatorMono> m_animatorMono;
  engine::Ref<engine::GameObject> me;
  engine::Ref<engine::GameObject> emoji;
  engine::Ref<engine::GameObject> obj_emoji;
  float emojiTime = 5;
  float emojiTimer = 0;
  int hp = 1;
  float speed = 5;
  bool IsPause = true;
  bool IsSuper = false;
  engine::Ref<engine::GameObject> effect_move;
  std::shared_ptr<PropCfgItem> propCfgItem;
  engine::Ref<engine::GameObject> role_skin2;
  engine::Ref<Prop> m_prop;
  float ChangeTimer = 0;
  bool isChangePrompt = false;
  int immobilizeTime = 5;
  float immobilizeTimer = 0;
  float dis_zhui = 100;
  float speedUpTimer = 0;
  float AttackRange = 1;
  engine::Ref<PlayerBase> Target;
  engine::Ref<Prop> Target_Prop;
  float AreaDis = 8;
  SkillMgr skill;
  bool IsHide = false;

  // Properties.
  engine::Animator* animator();
  void SetAnimator(engine::Animator* a);
  AnimatorMono* animatorMono();
  void SetAnimatorMono(AnimatorMono* m);
  float Speed() const;
  void SetSpeed(float v) { speed = v; }
  float ViewRange() const { return 3; }
  float ChangeTime() const;

  // Set-up and movement.
  void Start_Camp1();
  void Start_Camp2();
  std::string GetRandomProp();
  void SwitchState(PlayerState state);
  glm::vec3 GetRandomPos();
  glm::vec3 SetRandomAreaPos();
  void Change(bool value);
  void SetEmoji(const std::string& url);

  // Targeting and combat.
  void FindPlayerTarget();
  void FindPropTarget();
  void Attack(int rate);
  void Look();
  void LookEnd();
  void AttackStart();
  void AttackEnd();
  void LaughStart();
  void LaughEnd();
  void OnStruckBy(PlayerBase* attacker);
  void Death();
  void ChangeCamp2(PlayerBase* attacker);
  void ChangeCamp();
  void ChangeWeapon();
  void FindZombieTarget();
  bool CheckTarget();

  void Awake() override;
  void Update() override;

 private:
  void UpdateCamp1();
  void UpdateCamp2();
  void StopAgent();
  void ResumeAgent();
  void ApplySpeed();  // animation "Speed" and the agent speed follow Speed()
  void SetDestination(glm::vec3 p);
  bool AgentArrived(float within) const;
  bool IsLocal() const;
  void Replace_role_skin(const std::string& path);
  engine::Routine DeathRoutine();
  // Computer characters that the crowd or the level holds up: how long the character has kept
  // to one spot while meant to move, and how long a hunter has chased its current target.
  void CountStill(float dt);
  bool BlockedFor(float seconds) const { return m_stillTimer >= seconds; }
  glm::vec3 m_stillFrom{0};
  float m_stillTimer = 0;
  float m_chaseTimer = 0;
  PlayerState m_timedState = PlayerState::idle;
  float m_stateFor = 0;
  const void* m_chased = nullptr;
  // Targets a hunter could not reach, left alone until a time of its own hunting clock.
  void Ignore(engine::Component* goal);
  bool Ignored(const engine::Component* goal) const;
  std::vector<std::pair<engine::Ref<engine::Component>, float>> m_ignored;
  float m_huntClock = 0;
};
