/*
 * Passes animation events on to the character and fades its body in. Start gathers the materials
 * below the body and sets them dissolved; OnEnable arms the fade again, and Update lowers the
 * amount frame by frame until the body is fully shown. The last-point maps filled here are shared
 * with AttackState, which reads and moves them during a swing.
 */
#include "game/match/anim/AnimatorMono.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "engine/render/MeshRenderer.h"
#include "game/content/AudioMgr.h"
#include "game/match/battle/Battle.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/props/Bullet.h"
#include "game/shell/GameLogger.h"

using namespace engine;

HS_REGISTER_COMPONENT(AnimatorMono, b.Field("attack_points1", &AnimatorMono::attack_points1)
                                        .Field("attack_points2", &AnimatorMono::attack_points2)
                                        .Field("mesh", &AnimatorMono::mesh)
                                        .Field("mesh_CutOut", &AnimatorMono::mesh_CutOut)
                                        .Field("spine", &AnimatorMono::spine)
                                        .Field("_bullet", &AnimatorMono::_bullet)
                                        .Field("IsLook", &AnimatorMono::IsLook)
                                        .Method("Noise", &AnimatorMono::Noise)
                                        .Method("AttackBullet", &AnimatorMono::AttackBullet)
                                        .Method("Walk", &AnimatorMono::Walk)
                                        .Method("Walk2", &AnimatorMono::Walk2)
                                        .Method("AttackEnd", &AnimatorMono::AttackEnd)
                                        .Method("LookEnd", &AnimatorMono::LookEnd));
HS_REGISTER_COMPONENT(AnimationEventTrigger, b.Method("AniMsgStr", &AnimationEventTrigger::AniMsgStr));

namespace {
// Ends of the dissolve amount. At 0.07 a frame, going from 3 to -1 takes 58 updates.
constexpr float kShown = -1, kDissolved = 3;

void SetAll(std::vector<std::shared_ptr<Material>>& list, float v) {
  for (auto& m : list)
    if (m) m->SetFloat("_DisslveAmount", v);
}
}  // namespace

// Keys are indices into the point lists. An empty slot is skipped but keeps its index, so keys and
// points stay matched.
void AnimatorMono::RecordLastPoints() {
  for (size_t i = 0; i < attack_points1.size(); ++i)
    if (attack_points1[i]) dic_lastPoints1[static_cast<int>(i)] = attack_points1[i]->transform().position();
  for (size_t i = 0; i < attack_points2.size(); ++i)
    if (attack_points2[i]) dic_lastPoints2[static_cast<int>(i)] = attack_points2[i]->transform().position();
}

void AnimatorMono::Start() {
  RecordLastPoints();
  if (!mesh.empty()) {
    if (auto* skinned = gameObject()->GetComponentInChildren<SkinnedMeshRenderer>(true)) {
      auto& mats = skinned->materials();
      materials_skinMesh.assign(mats.begin(), mats.end());
      SetAll(materials_skinMesh, kDissolved);
    }
    for (MeshRenderer* r : gameObject()->GetComponentsInChildren<MeshRenderer>(true)) {
      // A skinned renderer also matches the MeshRenderer query. Its materials must not enter this
      // list too, or those gathered above would fade twice as fast.
      if (dynamic_cast<SkinnedMeshRenderer*>(r)) continue;
      for (auto& m : r->materials()) materials_mesh.push_back(m);
    }
    SetAll(materials_mesh, kDissolved);
    // Until this is set the material lists are not filled, so OnEnable leaves them alone.
    m_collected = true;
  }
  player = gameObject()->GetComponentInParent<PlayerBase>();
}

void AnimatorMono::OnEnable() {
  if (!mesh.empty() && m_collected) {
    SetAll(materials_skinMesh, kDissolved);
    SetAll(materials_mesh, kDissolved);
  }
  // Set even for a body without meshes; Update then returns at the check for empty lists.
  IsMeshAni = true;
}

void AnimatorMono::Update() {
  if (!IsMeshAni) return;
  if (materials_mesh.empty() && materials_skinMesh.empty()) return;
  auto step = [](std::vector<std::shared_ptr<Material>>& list) {
    // Clamping makes the amount land exactly on kShown, which the test for the end relies on.
    for (auto& m : list)
      if (m) m->SetFloat("_DisslveAmount", std::max(m->GetFloat("_DisslveAmount") - 0.07f, kShown));
  };
  step(materials_skinMesh);
  step(materials_mesh);
  auto done = [](const std::vector<std::shared_ptr<Material>>& list) {
    // The materials start at the same amount and step together, so the last one speaks for its
    // list. An empty list counts as done, so a body with just one kind of material can still
    // finish.
    return list.empty() || !list.back() || list.back()->GetFloat("_DisslveAmount") <= kShown;
  };
  if (done(materials_skinMesh) && done(materials_mesh)) IsMeshAni = false;
}

void AnimatorMono::AttackBullet() {
  if (!_bullet) return;
  const Transform& t = _bullet->transform();
  GameObject* go = Instantiate(_bullet->gameObject(), t.position(), t.rotation(), nullptr);
  if (!go) return;
  // The owner is set before the copy is activated, so the bullet knows who fired it from its first
  // active moment.
  if (auto* b = go->GetComponent<Bullet>()) b->m_player = player;
  go->SetActive(true);
}

// The further dis_zhui rises on Battle's mPlayer, the smaller the size passed on: 4 gives 0.6.
// Walk2 differs just in the sound file.
void AnimatorMono::Walk() {
  if (Battle::Instance && Battle::Instance->mPlayer)
    AudioMgr::instance().PlaySoundSize("run.wav", 1 - 0.1f * Battle::Instance->mPlayer->dis_zhui);
}

void AnimatorMono::Walk2() {
  if (Battle::Instance && Battle::Instance->mPlayer)
    AudioMgr::instance().PlaySoundSize("run2.wav", 1 - 0.1f * Battle::Instance->mPlayer->dis_zhui);
}

void AnimatorMono::AttackEnd() {
  if (player) player->AttackEnd();
}

void AnimatorMono::LookEnd() {
  if (player) player->LookEnd();
}

void AnimatorMono::ChangeCamera(bool is1st) {
  // A body without `mesh` entries has no parts to swap, so mesh_CutOut is left untouched as well.
  if (mesh.empty()) return;
  for (auto& m : mesh)
    if (m) m->SetActive(!is1st);
  for (auto& m : mesh_CutOut)
    if (m) m->SetActive(is1st);
}

void AnimatorMono::Hit(Transform*) { GameLogger::Log("Hit111"); }

void AnimatorMono::OnTriggerEnter(Component* other) {
  if (other) Hit(&other->transform());
}
