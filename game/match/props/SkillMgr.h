#pragma once
// The local hider's three skills: hide, speed up, imprison.
class PlayerBase;

class SkillMgr {
 public:
  PlayerBase* m_player = nullptr;

  void Init(PlayerBase* player) { m_player = player; }
  float speed() const { return _speed; }
  // Stores the extra speed; a computer character's agent follows its new total speed.
  void SetSpeed(float value);
  // 1 hide, 2 speed up, 3 imprison; other ids nothing.
  void ReleaseSkill(int id);
  void Hide(int time);
  void SpeedUp(int time);
  void Imprison();

 private:
  float _speed = 0;
};
