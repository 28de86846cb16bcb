/*
 * Turns a landed strike or a capture into a flash, a particle burst and a sound. Both entry points
 * ignore a null object, and the flash and the burst end on their own timers.
 */
#include "game/match/fx/StrikeFeedback.h"

#include "game/content/AudioMgr.h"
#include "game/match/fx/HitFlash.h"
#include "game/match/fx/ParticleManager.h"

namespace strike_feedback {

namespace {
void BurstAt(int effect, glm::vec3 at, float seconds) {
  // The position is set after PlayParticle has attached the effect to its root; a null effect is
  // skipped.
  if (engine::GameObject* fx = ParticleManager::instance().PlayParticle(effect, seconds, true)) fx->transform().SetPosition(at);
}
}  // namespace

void Struck(engine::GameObject* struck, glm::vec3 at) {
  if (!struck) return;
  HitFlash::Flash(struck, {1, 1, 1, 1}, 0.4f, 2);
  BurstAt(kHitEffect, at, 1.5f);
  AudioMgr::instance().PlaySound("hit.wav");
}

void Captured(engine::GameObject* caught) {
  if (!caught) return;
  HitFlash::Flash(caught, {1, 0.95f, 0.6f, 1}, 1.2f, 4);
  BurstAt(kCaptureEffect, caught->transform().position() + glm::vec3(0, 1, 0), 2.0f);
  AudioMgr::instance().PlaySound("capture.wav");
}

}  // namespace strike_feedback
