#pragma once
// Every strikeable prop: the scene props the match lays out and every hider's disguise.
#include "engine/core/Component.h"
#include "engine/physics/Rigidbody.h"

class PlayerBase;

class Prop : public engine::Component {
 public:
  int Id = 0;
  int Type = 1;  // 1 standing, 2 struck
  int AreaNum = 0;
  bool IsArea = true;
  bool IsLooked = false;
  int Rate = 0;
  engine::Ref<engine::Rigidbody> rigi;
  engine::Ref<engine::GameObject> obj;
  engine::Ref<PlayerBase> player;

  void Init(int area, float speed);
  void CheckArea();
  void OnStruckBy(PlayerBase* attacker);

  void Start() override;
  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }

 private:
  void FindPlayer();
};
