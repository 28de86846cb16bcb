#pragma once
// Timed sequences and tweens.  A sequence is a chain of intervals, callbacks and tweens played in
// scaled time (frozen while the time scale is 0) or, with SetUpdate(true), in unscaled time.
// Tweens bound to a transform stop by themselves when that transform is destroyed; a scene load
// kills every other tween of the old scene, so no callback outlives the objects it captured.
//
//   auto s = Tweens::Sequence();
//   s->AppendInterval(2)->AppendCallback([] { ... })->SetUpdate(true);
//   Tweens::LocalRotate(&t, {0, 0, -720}, 3, RotateMode::FastBeyond360);
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "engine/core/Transform.h"

namespace engine {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InSine, OutSine, InOutSine, OutBack };
float Evaluate(Ease ease, float t);

enum class RotateMode {
  Fast,           // the shortest way to the target rotation
  FastBeyond360,  // turns through the Euler angles as given: 720 is two full turns
};

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  virtual ~Tween() = default;
  Tween* SetUpdate(bool unscaled) { m_unscaled = unscaled; return this; }
  Tween* SetEase(Ease e) { m_ease = e; return this; }
  Tween* SetDelay(float d) { m_delay = d; return this; }
  Tween* OnComplete(std::function<void()> fn) { m_onComplete = std::move(fn); return this; }
  // Stops the tween; with complete, it first jumps to its end (callbacks run).
  void Kill(bool complete = false);
  void Pause() { m_paused = true; }
  void Play() { m_paused = false; }
  bool IsActive() const { return !m_killed; }
  bool IsPlaying() const { return !m_killed && !m_paused && !m_completed; }
  bool IsComplete() const { return m_completed; }
  bool unscaled() const { return m_unscaled; }
  virtual float Duration() const = 0;
  float Elapsed() const { return m_elapsed; }

  // Advances by dt (the manager calls this; sequences call it for their children).
  void Advance(float dt);

 protected:
  friend class Sequence;
  friend class Tweens;
  // Applies the state at time t (0..Duration()); `from` is the previous time, for callbacks.
  virtual void Goto(float from, float to) = 0;
  virtual void OnFirstStep() {}
  virtual bool TargetGone() const { return false; }
  // Only a tween of an object kept across scene loads outlives the scene it was started in.
  virtual bool SurvivesSceneLoad() const { return false; }

  float m_elapsed = 0;
  float m_delay = 0;
  Ease m_ease = Ease::OutQuad;
  bool m_unscaled = false;
  bool m_killed = false;
  bool m_paused = false;
  bool m_completed = false;
  bool m_started = false;
  bool m_nested = false;
  std::function<void()> m_onComplete;
};

class Sequence : public Tween {
 public:
  Sequence* AppendInterval(float seconds);
  Sequence* AppendCallback(std::function<void()> fn);
  Sequence* Append(std::shared_ptr<Tween> tween);
  Sequence* Join(std::shared_ptr<Tween> tween);  // runs with the last appended item
  Sequence* InsertCallback(float at, std::function<void()> fn);
  Sequence* SetUpdate(bool unscaled) { Tween::SetUpdate(unscaled); return this; }
  float Duration() const override { return m_duration; }

 protected:
  void Goto(float from, float to) override;

 private:
  struct Item {
    float at;
    std::function<void()> callback;
    std::shared_ptr<Tween> tween;
    float consumed = 0;  // how much sequence time this item has been given
    bool done = false;
  };
  std::vector<Item> m_items;
  float m_duration = 0;
  float m_lastStart = 0;
};

class Tweens {
 public:
  static std::shared_ptr<engine::Sequence> Sequence();
  static std::shared_ptr<Tween> Rotate(Transform* t, glm::vec3 euler, float duration, RotateMode mode = RotateMode::Fast);
  static std::shared_ptr<Tween> LocalRotate(Transform* t, glm::vec3 euler, float duration, RotateMode mode = RotateMode::Fast);
  static std::shared_ptr<Tween> Move(Transform* t, glm::vec3 to, float duration);
  static std::shared_ptr<Tween> LocalMove(Transform* t, glm::vec3 to, float duration);
  static std::shared_ptr<Tween> Scale(Transform* t, glm::vec3 to, float duration);
  // A float from `from` to `to`; `set` receives each value.
  static std::shared_ptr<Tween> To(float from, float to, float duration, std::function<void(float)> set);
  // Advances every playing tween (the frame loop does this after routines).
  static void Update(float scaledDt, float unscaledDt);
  static void KillAll();
  // Kills every tween but those moving objects that survive scene loads (a scene load calls this).
  static void KillSceneTweens();
  static size_t ActiveCount();
};

}  // namespace engine
