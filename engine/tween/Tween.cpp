/*
 * Runs timed changes of transforms and floats. The factories at the end build a tween and pass it
 * to Track, which stores it in one shared list and makes sure the frame hook is in place.
 * Tweens::Update then advances the listed tweens with scaled or unscaled time, and Advance uses up
 * the delay, lets the tween capture its start state, and calls Goto to apply the eased value. A
 * Sequence takes its children out of the list and advances them from its own Goto.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FrameHooks.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

std::vector<std::shared_ptr<Tween>>& Active() {
  static std::vector<std::shared_ptr<Tween>> list;
  return list;
}

// The flag makes repeated calls harmless: the hooks are added with the first tracked tween, and
// adding them twice would advance tweens twice a frame.
void EnsureHooked() {
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  FrameHooks::Add(FramePhase::AfterRoutines, [] { Tweens::Update(Time::deltaTime, Time::unscaledDeltaTime); });
  SceneManager::AddSceneUnloading([] { Tweens::KillSceneTweens(); });
}

template <class T>
std::shared_ptr<T> Track(std::shared_ptr<T> t) {
  EnsureHooked();
  Active().push_back(t);
  return t;
}

// A tween of a transform property between two values.
class TransformTween : public Tween {
 public:
  using Apply = std::function<void(Transform&, float)>;
  // The start value is captured on the first step, not here, so a delayed or sequenced tween
  // starts from wherever the transform is by then.
  TransformTween(Transform* t, float duration, std::function<void(Transform&)> capture, Apply apply)
      : m_target(t), m_duration(duration), m_capture(std::move(capture)), m_apply(std::move(apply)) {}
  float Duration() const override { return m_duration; }

 protected:
  void OnFirstStep() override {
    if (Transform* t = m_target.Get()) m_capture(*t);
  }
  void Goto(float, float to) override {
    Transform* t = m_target.Get();
    if (!t) return;
    // A duration of 0 jumps to the end instead of dividing by zero. At 0.5 s of 2 s, k is 0.25,
    // which OutQuad eases to 0.4375.
    float k = m_duration <= 0 ? 1.0f : std::clamp(to / m_duration, 0.0f, 1.0f);
    m_apply(*t, Evaluate(m_ease, k));
  }
  bool TargetGone() const override { return !m_target; }
  bool SurvivesSceneLoad() const override {
    Transform* t = m_target.Get();
    return t && t->root()->gameObject()->sceneHandle == -1;
  }

 private:
  Ref<Transform> m_target;
  float m_duration;
  std::function<void(Transform&)> m_capture;
  Apply m_apply;
};

class FloatTween : public Tween {
 public:
  FloatTween(float a, float b, float d, std::function<void(float)> set) : m_a(a), m_b(b), m_d(d), m_set(std::move(set)) {}
  float Duration() const override { return m_d; }

 protected:
  void Goto(float, float to) override {
    float k = m_d <= 0 ? 1.0f : std::clamp(to / m_d, 0.0f, 1.0f);
    m_set(m_a + (m_b - m_a) * Evaluate(m_ease, k));
  }

 private:
  float m_a, m_b, m_d;
  std::function<void(float)> m_set;
};

std::shared_ptr<Tween> RotateTween(Transform* t, glm::vec3 euler, float duration, RotateMode mode, bool local) {
  struct S {
    glm::vec3 startEuler{0};
    glm::quat startQ{1, 0, 0, 0};
  };
  // Both lambdas hold the same S, so what capture stores on the first step is what apply reads
  // later.
  auto s = std::make_shared<S>();
  auto capture = [s, local](Transform& tr) {
    s->startQ = local ? tr.localRotation() : tr.rotation();
    s->startEuler = QuatToEuler(s->startQ);
  };
  auto apply = [s, euler, mode, local](Transform& tr, float k) {
    glm::quat q;
    // Angles are interpolated as numbers here, so from 0 to -720 the halfway point is -360 and the
    // object turns twice. The slerp below sees only the final orientation, for which -720 is no
    // turn at all.
    if (mode == RotateMode::FastBeyond360) {
      q = EulerToQuat(s->startEuler + (euler - s->startEuler) * k);
    } else {
      q = glm::slerp(s->startQ, EulerToQuat(euler), k);
    }
    if (local)
      tr.SetLocalRotation(q);
    else
      tr.SetRotation(q);
  };
  return Track(std::make_shared<TransformTween>(t, duration, capture, apply));
}

std::shared_ptr<Tween> VecTween(Transform* t, glm::vec3 to, float duration, int which) {
  auto start = std::make_shared<glm::vec3>();
  auto capture = [start, which](Transform& tr) {
    *start = which == 0 ? tr.position() : which == 1 ? tr.localPosition() : tr.localScale();
  };
  auto apply = [start, to, which](Transform& tr, float k) {
    glm::vec3 v = *start + (to - *start) * k;
    if (which == 0) tr.SetPosition(v);
    else if (which == 1) tr.SetLocalPosition(v);
    else tr.SetLocalScale(v);
  };
  return Track(std::make_shared<TransformTween>(t, duration, capture, apply));
}

}  // namespace

// Maps progress 0..1 to eased progress, with each curve running from 0 to 1. OutBack overshoots on
// the way: at 0.5 it gives about 1.088, so callers must accept values above 1.
float Evaluate(Ease e, float t) {
  constexpr float kPi = 3.14159265358979f;
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { float u = t - 1; return u * u * u + 1; }
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::OutBack: {
      const float c1 = 1.70158f, c3 = c1 + 1;
      float u = t - 1;
      return 1 + c3 * u * u * u + c1 * u * u;
    }
  }
  return t;
}

void Tween::Kill(bool complete) {
  if (m_killed) return;
  if (complete && !m_completed) {
    // A tween killed before its first step still has to capture its start state, because Goto
    // interpolates from it.
    if (!m_started) {
      m_started = true;
      OnFirstStep();
    }
    float from = m_elapsed;
    m_elapsed = Duration();
    Goto(from, m_elapsed);
    m_completed = true;
    if (m_onComplete) m_onComplete();
  }
  m_killed = true;
}

void Tween::Advance(float dt) {
  if (m_killed || m_paused || m_completed) return;
  if (TargetGone()) {
    m_killed = true;
    return;
  }
  if (m_delay > 0) {
    // Time left over after the delay goes to the tween: with a delay of 0.3 and a dt of 0.5, it
    // moves on by 0.2 in this same step.
    float use = std::min(m_delay, dt);
    m_delay -= use;
    dt -= use;
    if (m_delay > 0) return;
  }
  if (!m_started) {
    m_started = true;
    OnFirstStep();
  }
  float from = m_elapsed;
  m_elapsed = std::min(Duration(), m_elapsed + dt);
  try {
    Goto(from, m_elapsed);
  } catch (const std::exception& e) {
    Log::Exception(std::string("tween callback failed: ") + e.what());
  }
  if (m_killed) return;  // killed from inside a callback
  if (m_elapsed >= Duration()) {
    // Set before the callback, so a Kill(true) from inside it does not run the completion again.
    m_completed = true;
    if (m_onComplete) {
      try {
        m_onComplete();
      } catch (const std::exception& e) {
        Log::Exception(std::string("tween completion failed: ") + e.what());
      }
    }
  }
}

Sequence* Sequence::AppendInterval(float seconds) {
  // A Join after this starts together with the interval, not after it.
  m_lastStart = m_duration;
  m_duration += std::max(0.0f, seconds);
  return this;
}

Sequence* Sequence::AppendCallback(std::function<void()> fn) {
  // m_lastStart stays as it was, so a later Join still lines up with the tween or interval before
  // this callback.
  m_items.push_back({m_duration, std::move(fn), nullptr});
  return this;
}

Sequence* Sequence::InsertCallback(float at, std::function<void()> fn) {
  m_items.push_back({at, std::move(fn), nullptr});
  m_duration = std::max(m_duration, at);
  return this;
}

Sequence* Sequence::Append(std::shared_ptr<Tween> tween) {
  if (!tween) return this;
  tween->m_nested = true;
  tween->m_killed = false;
  std::erase(Active(), tween);  // the sequence drives it now
  m_lastStart = m_duration;
  m_items.push_back({m_duration, nullptr, tween});
  // Duration and delay are read now, so set both before appending. A 2 s tween with a 0.5 s delay
  // added to a 3 s sequence starts at 3 and makes it 5.5 s long.
  m_duration += tween->Duration() + tween->m_delay;
  return this;
}

Sequence* Sequence::Join(std::shared_ptr<Tween> tween) {
  if (!tween) return this;
  tween->m_nested = true;
  std::erase(Active(), tween);
  m_items.push_back({m_lastStart, nullptr, tween});
  // Only a longer tween extends the sequence: joined to an item that runs from 3 to 5, a 4 s tween
  // ends it at 7, a 1 s tween leaves it at 5.
  m_duration = std::max(m_duration, m_lastStart + tween->Duration() + tween->m_delay);
  return this;
}

void Sequence::Goto(float, float to) {
  // Items run once, in order, when the play head reaches them.
  for (size_t i = 0; i < m_items.size() && !m_killed; ++i) {
    Item& it = m_items[i];
    // Skips rather than stops, since InsertCallback can put an early time after later ones in the
    // list.
    if (it.done || to < it.at) continue;
    if (it.callback) {
      // Marked first, so a callback that throws is not run again on the next step.
      it.done = true;
      it.callback();
    } else if (it.tween) {
      // The child gets only time past its own start: for an item at 3, a head at 3.4 gives 0.4,
      // and a head at 3.5 then gives 0.1.
      float give = (to - it.at) - it.consumed;
      it.consumed += give;
      it.tween->Advance(give);
      if (it.tween->IsComplete() || !it.tween->IsActive()) it.done = true;
    }
  }
}

std::shared_ptr<engine::Sequence> Tweens::Sequence() { return Track(std::make_shared<engine::Sequence>()); }

std::shared_ptr<Tween> Tweens::Rotate(Transform* t, glm::vec3 e, float d, RotateMode m) { return RotateTween(t, e, d, m, false); }
std::shared_ptr<Tween> Tweens::LocalRotate(Transform* t, glm::vec3 e, float d, RotateMode m) { return RotateTween(t, e, d, m, true); }
std::shared_ptr<Tween> Tweens::Move(Transform* t, glm::vec3 to, float d) { return VecTween(t, to, d, 0); }
std::shared_ptr<Tween> Tweens::LocalMove(Transform* t, glm::vec3 to, float d) { return VecTween(t, to, d, 1); }
std::shared_ptr<Tween> Tweens::Scale(Transform* t, glm::vec3 to, float d) { return VecTween(t, to, d, 2); }
std::shared_ptr<Tween> Tweens::To(float a, float b, float d, std::function<void(float)> set) {
  return Track(std::make_shared<FloatTween>(a, b, d, std::move(set)));
}

void Tweens::Update(float scaledDt, float unscaledDt) {
  auto& list = Active();
  auto snapshot = list;  // callbacks may start or kill tweens
  for (auto& t : snapshot) {
    // A callback earlier in this loop may have put the tween into a sequence, which now drives it.
    if (t->m_nested) continue;
    t->Advance(t->unscaled() ? unscaledDt : scaledDt);
  }
  std::erase_if(list, [](const std::shared_ptr<Tween>& t) { return !t->IsActive() || t->IsComplete() || t->m_nested; });
}

void Tweens::KillAll() {
  for (auto& t : Active()) t->Kill();
  Active().clear();
}

void Tweens::KillSceneTweens() {
  auto snapshot = Active();
  // A sequence uses the base answer, false, so it dies here whatever its children move. Kill
  // without complete runs no completion callbacks.
  for (auto& t : snapshot)
    if (!t->SurvivesSceneLoad()) t->Kill();
  std::erase_if(Active(), [](const std::shared_ptr<Tween>& t) { return !t->IsActive(); });
}

// Includes paused tweens and those killed since the last sweep, but not the children of sequences.
size_t Tweens::ActiveCount() { return Active().size(); }

}  // namespace engine
