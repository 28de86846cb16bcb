#pragma once
// Runs one match: who takes part on which side, the scene props, the camp choice, the hiders
// and then the hunters on stage, the clock, the counters, and the end of the match.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {
class Animator;
class Material;
class Sequence;
}  // namespace engine
class PlayerBase;
class Area;
class Prop;

class Battle : public engine::Component {
 public:
  static inline engine::Ref<Battle> Instance;

  engine::Ref<engine::Transform> PlayerParent;
  int PlayerNum = 0;
  int PlayerNum2 = 1;
  std::vector<engine::Ref<PlayerBase>> PlayerList;
  std::vector<engine::Ref<PlayerBase>> Camp2PlayerList;
  engine::Ref<PlayerBase> mPlayer;
  engine::Ref<engine::GameObject> MaxPos;
  engine::Ref<engine::GameObject> JiTanMask;
  engine::Ref<engine::GameObject> Weapon;
  bool IsStart = false;
  int gameTime = 0;
  int Countdown = 0;
  float timer = 0;
  bool IsEnd = false;
  bool WinOrFail = false;
  engine::Ref<engine::Transform> areaParent;
  std::vector<engine::Ref<Area>> AreaList;
  engine::Ref<engine::Transform> scenePropParent;
  int PropRate = 0;
  std::vector<engine::Ref<Prop>> PropList;
  int m_PropNum = 25;
  int m_HitCount = 8;
  int PlayerCamp = 0;
  int m_WeaponCamp = 2;
  int m_Camp1RoleNum = 5;
  int m_Camp2RoleNum = 0;
  std::shared_ptr<engine::Material> alphaMaterial;
  int Round = 1;
  int Stage = 1;
  int cangTime = 20;
  int zhaoTime = 50;

  int WaitTime() const;
  int GameTime() const { return gameTime; }
  void SetGameTime(int v) { gameTime = v; }
  int PropNum() const { return m_PropNum; }
  void SetPropNum(int v);
  int HitCount() const { return m_HitCount; }
  void SetHitCount(int v);
  int WeaponCamp() const { return m_WeaponCamp; }
  void SetWeaponCamp(int v) { m_WeaponCamp = v; }
  int Camp1RoleNum() const { return m_Camp1RoleNum; }
  void SetCamp1RoleNum(int v) { m_Camp1RoleNum = v; }
  int Camp2RoleNum() const { return m_Camp2RoleNum; }
  void SetCamp2RoleNum(int v);

  void RandomShowProp();
  void RemoveProp(int id);
  void ChooseCamp();
  void CreateCamp1Role();
  void CreateCamp2Role();
  void NextStage();
  void Countdown_5();
  void CoseHitCount() {}
  void StartSecondStage();
  void Transition();
  static std::string FormatTime(float seconds);
  glm::vec3 GetNavRandomPos();
  static void SimulateAnimatorTimeline(engine::Animator* animator, bool IgnoreTimeScale);
  static void SimulateTweenTimeline(engine::Sequence* sequence);
  static std::vector<int> GetRandomSequence(int arrayLength, int count);

  // Seconds of match clock that have ticked so far (all periods), for the match report.
  int clockElapsed() const { return m_clockElapsed; }
  // The end has been asked for (or the settlement has opened): nothing changes the result now.
  bool Decided() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void HuntersEnterAgain();
  int m_clockElapsed = 0;
  bool m_waitShown = false;  // the wait counter is up (hiders on stage, hunters not yet)
};
