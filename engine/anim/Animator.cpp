/*
 * Runs a state machine over an AnimatorController and writes the resulting pose to the object. The
 * animation hook calls UpdateAll, which picks a time step for each enabled animator and passes it
 * to Update; that applies a pending Play, advances the clocks, fires clip events, completes a
 * fade, samples the pose and then looks for a transition. Parameters and behaviours are built on
 * first use by EnsureInit, and m_built records which controller they belong to. Game code runs
 * inside CallBehaviours and FireEvents and may destroy the animator or swap its controller; both
 * then return false, and the caller has to return without touching members.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FrameHooks.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

// A state just entered has "before zero" as its previous time: events and exit times at 0 fire.
constexpr float kBeforeStart = -1e-6f;

enum Which { kEnter = 0, kUpdate = 1, kExit = 2 };

// The list of enabled animators holds raw pointers, so OnDisable and the destructor both take the
// animator out. The function-local static is built on first call, whatever the order of static
// initialisation elsewhere.
std::vector<Animator*>& Registered() {
  static std::vector<Animator*> list;
  return list;
}

// The flag keeps the hook to one per process; a second one would advance each animator twice a
// frame.
void EnsureHook() {
  static bool added = false;
  if (added) return;
  added = true;
  FrameHooks::Add(FramePhase::Animation, [] { Animator::UpdateAll(); });
}

const char* KindName(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Trigger: return "trigger";
  }
  return "?";
}

}  // namespace

Animator::Animator() = default;
Animator::~Animator() { std::erase(Registered(), this); }

// 32-bit FNV-1a over the bytes of the name. The unsigned multiplication wraps by design, and the
// result can be negative as an int. Reading the bytes as unsigned char keeps non-ASCII names from
// being sign-extended, which would change their hash between platforms.
int Animator::StringToHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return int(h);
}

void Animator::OnEnable() {
  EnsureHook();
  // The search keeps an animator from being listed, and so updated, twice.
  if (std::find(Registered().begin(), Registered().end(), this) == Registered().end()) Registered().push_back(this);
  // Re-enabled: start over from the default state unless told to keep it (the behaviour
  // instances stay: game code may hold them).
  if (m_wasEnabledBefore && !keepAnimatorStateOnDisable && m_built) ResetState();
  m_wasEnabledBefore = true;
}

void Animator::OnDisable() { std::erase(Registered(), this); }

void Animator::UpdateAll() {
  // Works on a copy of weak references because Update runs game code that can enable, disable or
  // destroy animators and so change the registered list. One enabled during this pass gets its
  // first step in the next one.
  std::vector<Ref<Animator>> list(Registered().begin(), Registered().end());
  for (auto& ref : list) {
    Animator* a = ref.Get();
    if (!a || !a->isActiveAndEnabled()) continue;
    float dt = a->updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime : Time::deltaTime;
    // With the time scale at 0 a scaled animator is skipped whole: no pending enter, no events and
    // no transition checks until time moves again.
    if (dt > 0) a->Update(dt);
  }
}

// ---------------------------------------------------------------- set-up

bool Animator::EnsureInit() {
  if (!runtimeAnimatorController) return false;
  // The controller pointer is the cache key. Assigning another controller, or clearing m_built
  // through Rebind, makes the next call rebuild everything below, which also destroys the old
  // behaviour instances.
  if (m_built == runtimeAnimatorController) return true;
  m_built = runtimeAnimatorController;
  const AnimatorController& ctl = *m_built;
  m_params.clear();
  for (auto& p : ctl.parameters) {
    AnimatorControllerParameter q;
    q.name = p.name;
    q.nameHash = StringToHash(p.name);
    q.type = p.type;
    q.floatValue = p.defaultFloat;
    q.intValue = p.defaultInt;
    q.boolValue = p.type == AnimatorParameterType::Trigger ? false : p.defaultBool;
    m_params.push_back(q);
  }
  m_behaviours.clear();
  // Indexed like ctl.states. A behaviour that can't be created is left out of its state's inner
  // list, so the outer index still matches.
  m_behaviours.resize(ctl.states.size());
  std::string owner = gameObject() ? gameObject()->name : std::string();
  for (size_t i = 0; i < ctl.states.size(); ++i) {
    for (auto& bd : ctl.states[i].behaviours) {
      const TypeInfo* ti = Registry::Find(bd.type);
      std::unique_ptr<Component> comp = ti && ti->create ? ti->create() : nullptr;
      auto* smb = dynamic_cast<StateMachineBehaviour*>(comp.get());
      if (!smb) {
        Log::Error("Animator on \"" + owner + "\": state \"" + ctl.states[i].name + "\" has an unknown behaviour \"" +
                   bd.type + "\"");
        continue;
      }
      LoadContext ctx;
      ctx.root = gameObject();
      ctx.source = "behaviour " + bd.type + " of state " + ctl.states[i].name;
      if (bd.fields.is_object())
        for (auto it = bd.fields.begin(); it != bd.fields.end(); ++it) {
          const FieldInfo* f = ti->FindField(it.key());
          if (!f) {
            Log::Warning(ctx.source + ": no field \"" + it.key() + "\"");
            continue;
          }
          // A bad value costs only that field; the behaviour is still created with the rest.
          try {
            f->load(*comp, it.value(), ctx);
          } catch (const std::exception& e) {
            Log::Error(ctx.source + ": bad value for \"" + it.key() + "\": " + e.what());
          }
        }
      // Deferred work runs after the fields are loaded and while comp still owns the object.
      // Ownership moves to m_behaviours only after that, so an early exit would not leak it.
      for (auto& d : ctx.deferred) d();
      comp.release();
      m_behaviours[i].emplace_back(smb);
    }
    for (auto& t : ctl.states[i].transitions)
      if (!t.hasExitTime && t.conditions.empty())
        Log::Warning("Animator on \"" + owner + "\": a transition from \"" + ctl.states[i].name + "\" to \"" +
                     t.destination + "\" has neither conditions nor an exit time; it is never taken");
  }
  m_sampler.Clear();
  ResetState();
  return true;
}

// Needs m_built to be set. Puts parameters back to their defaults, drops a running fade and a
// pending Play, and runs no exit behaviours for the state that was active.
void Animator::ResetState() {
  const AnimatorController& ctl = *m_built;
  for (size_t i = 0; i < m_params.size() && i < ctl.parameters.size(); ++i) {
    const AnimatorParameter& p = ctl.parameters[i];
    m_params[i].floatValue = p.defaultFloat;
    m_params[i].intValue = p.defaultInt;
    m_params[i].boolValue = p.type == AnimatorParameterType::Trigger ? false : p.defaultBool;
  }
  int def = ctl.FindState(ctl.defaultState);
  // An unknown default state falls back to the first one. With no states at all the index stays
  // -1, and Update then returns at once.
  if (def < 0 && !ctl.states.empty()) def = 0;
  m_cur = StateRun{def, 0, kBeforeStart};
  m_next = -1;
  m_enterPending = def >= 0;
  m_pendingPlay = false;
}

// Only drops the cache key; the rebuild happens at the next call that goes through EnsureInit.
void Animator::Rebind() { m_built.reset(); }

// ---------------------------------------------------------------- parameters

AnimatorControllerParameter* Animator::Param(const std::string& name, AnimatorParameterType type) {
  if (!EnsureInit()) return nullptr;
  for (auto& p : m_params) {
    if (p.name != name) continue;
    if (p.type == type) return &p;
    if (m_warned.insert("type:" + name).second)
      Log::Warning("Parameter '" + name + "' is a " + KindName(p.type) + ", not a " + KindName(type) + " (on \"" +
                   (gameObject() ? gameObject()->name : std::string()) + "\")");
    return nullptr;
  }
  if (m_warned.insert(name).second)
    Log::Warning("Parameter '" + name + "' does not exist (on \"" + (gameObject() ? gameObject()->name : std::string()) +
                 "\")");
  return nullptr;
}

AnimatorControllerParameter* Animator::Param(int id, AnimatorParameterType type) {
  if (!EnsureInit()) return nullptr;
  for (auto& p : m_params)
    if (p.nameHash == id) return Param(p.name, type);
  if (m_warned.insert("#" + std::to_string(id)).second)
    Log::Warning("Parameter with hash " + std::to_string(id) + " does not exist");
  return nullptr;
}

void Animator::SetFloat(const std::string& n, float v) {
  if (auto* p = Param(n, AnimatorParameterType::Float)) p->floatValue = v;
}
void Animator::SetFloat(int id, float v) {
  if (auto* p = Param(id, AnimatorParameterType::Float)) p->floatValue = v;
}
float Animator::GetFloat(const std::string& n) {
  auto* p = Param(n, AnimatorParameterType::Float);
  return p ? p->floatValue : 0.0f;
}
float Animator::GetFloat(int id) {
  auto* p = Param(id, AnimatorParameterType::Float);
  return p ? p->floatValue : 0.0f;
}
void Animator::SetBool(const std::string& n, bool v) {
  if (auto* p = Param(n, AnimatorParameterType::Bool)) p->boolValue = v;
}
void Animator::SetBool(int id, bool v) {
  if (auto* p = Param(id, AnimatorParameterType::Bool)) p->boolValue = v;
}
bool Animator::GetBool(const std::string& n) {
  auto* p = Param(n, AnimatorParameterType::Bool);
  return p && p->boolValue;
}
bool Animator::GetBool(int id) {
  auto* p = Param(id, AnimatorParameterType::Bool);
  return p && p->boolValue;
}
void Animator::SetInteger(const std::string& n, int v) {
  if (auto* p = Param(n, AnimatorParameterType::Int)) p->intValue = v;
}
void Animator::SetInteger(int id, int v) {
  if (auto* p = Param(id, AnimatorParameterType::Int)) p->intValue = v;
}
int Animator::GetInteger(const std::string& n) {
  auto* p = Param(n, AnimatorParameterType::Int);
  return p ? p->intValue : 0;
}
int Animator::GetInteger(int id) {
  auto* p = Param(id, AnimatorParameterType::Int);
  return p ? p->intValue : 0;
}
// A trigger is a bool that stays set until a transition testing it is taken, ResetTrigger clears
// it or the state is reset. Setting it twice before that counts once.
void Animator::SetTrigger(const std::string& n) {
  if (auto* p = Param(n, AnimatorParameterType::Trigger)) p->boolValue = true;
}
void Animator::SetTrigger(int id) {
  if (auto* p = Param(id, AnimatorParameterType::Trigger)) p->boolValue = true;
}
void Animator::ResetTrigger(const std::string& n) {
  if (auto* p = Param(n, AnimatorParameterType::Trigger)) p->boolValue = false;
}
void Animator::ResetTrigger(int id) {
  if (auto* p = Param(id, AnimatorParameterType::Trigger)) p->boolValue = false;
}

// The pointer goes into m_params and is invalid once a controller change rebuilds that vector.
const AnimatorControllerParameter* Animator::FindParameter(const std::string& name) {
  if (!EnsureInit()) return nullptr;
  for (auto& p : m_params)
    if (p.name == name) return &p;
  return nullptr;
}

const std::vector<AnimatorControllerParameter>& Animator::parameters() {
  EnsureInit();
  return m_params;
}

// ---------------------------------------------------------------- states

float Animator::ClipLength(int state) const {
  if (state < 0 || !m_built) return 1;
  const auto& clip = m_built->states[state].motion;
  return clip && clip->length > 0 ? clip->length : 1.0f;  // a state without a clip lasts a second
}

// The state's speed times its speed parameter: 1.5 with a parameter of 2 gives 3. A name that
// matches no float parameter leaves the speed as it is.
float Animator::StateSpeed(int state) const {
  const AnimatorState& st = m_built->states[state];
  float s = st.speed;
  if (!st.speedParameter.empty())
    for (auto& p : m_params)
      if (p.name == st.speedParameter && p.type == AnimatorParameterType::Float) s *= p.floatValue;
  return s;
}

AnimatorStateInfo Animator::Info(const StateRun& s) const {
  AnimatorStateInfo info;
  if (s.index < 0 || !m_built) return info;
  const AnimatorState& st = m_built->states[s.index];
  info.name = st.name;
  info.tag = st.tag;
  info.shortNameHash = StringToHash(st.name);
  info.tagHash = StringToHash(st.tag);
  info.length = ClipLength(s.index);
  // Not wrapped for loops: 2.5 seconds into a one-second clip reads 2.5, so the whole part counts
  // finished rounds. Time below zero reads as 0.
  info.normalizedTime = std::max(0.0f, s.time) / info.length;
  info.speed = st.speed;
  info.loop = st.motion && st.motion->loop;
  return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int) {
  EnsureInit();
  return Info(m_cur);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int) {
  EnsureInit();
  return m_next >= 0 ? Info(m_nextRun) : AnimatorStateInfo{};
}

// Doesn't build the animator, so the result is empty until something else has called EnsureInit.
// The animator keeps ownership of the returned pointers.
std::vector<StateMachineBehaviour*> Animator::GetBehaviours(const std::string& stateName) const {
  std::vector<StateMachineBehaviour*> out;
  if (!m_built) return out;
  int i = m_built->FindState(stateName);
  if (i >= 0 && size_t(i) < m_behaviours.size())
    for (auto& b : m_behaviours[i]) out.push_back(b.get());
  return out;
}

void Animator::Play(const std::string& stateName, int, float normalizedTime) {
  if (!EnsureInit()) return;
  int i = m_built->FindState(stateName);
  if (i < 0) {
    Log::Warning("Animator.Play: no state \"" + stateName + "\"");
    return;
  }
  // Only records the request, so of several calls before the next Update the last one wins.
  m_pendingPlay = true;
  m_pendingPlayState = i;
  m_pendingPlayTime = normalizedTime;
}

void Animator::CrossFade(const std::string& stateName, float durationSeconds) {
  if (!EnsureInit()) return;
  int i = m_built->FindState(stateName);
  if (i < 0) {
    Log::Warning("Animator.CrossFade: no state \"" + stateName + "\"");
    return;
  }
  BeginTransition(i, durationSeconds, nullptr);
}

// All conditions must hold, and one that names an unknown parameter fails. An empty list passes,
// which is why FindTransition rejects transitions with neither conditions nor an exit time itself.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  for (auto& c : t.conditions) {
    const AnimatorControllerParameter* p = nullptr;
    for (auto& q : m_params)
      if (q.name == c.parameter) p = &q;
    if (!p) return false;
    float v = p->type == AnimatorParameterType::Float ? p->floatValue : float(p->intValue);
    bool b = p->boolValue;
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If: ok = b; break;
      case AnimatorConditionMode::IfNot: ok = !b; break;
      case AnimatorConditionMode::Greater: ok = v > c.threshold; break;
      case AnimatorConditionMode::Less: ok = v < c.threshold; break;
      case AnimatorConditionMode::Equals: ok = p->intValue == int(c.threshold); break;
      case AnimatorConditionMode::NotEqual: ok = p->intValue != int(c.threshold); break;
    }
    if (!ok) return false;
  }
  return true;
}

bool Animator::ExitTimeReached(const StateRun& s, const AnimatorTransition& t) const {
  float len = ClipLength(s.index);
  float prev = s.prevTime / len, cur = s.time / len;
  if (t.exitTime < 1) {
    // Below 1 the exit time comes round again every loop.
    return std::floor(cur - t.exitTime) > std::floor(prev - t.exitTime);
  }
  return prev < t.exitTime && cur >= t.exitTime;
}

const AnimatorTransition* Animator::FindTransition() const {
  auto ok = [&](const AnimatorTransition& t) {
    if (t.conditions.empty() && !t.hasExitTime) return false;
    // The crossing is seen only in the update that makes it. If the conditions fail then, an exit
    // time below 1 waits for the next round.
    if (t.hasExitTime && !ExitTimeReached(m_cur, t)) return false;
    return ConditionsHold(t);
  };
  // Any-state transitions come before those of the current state, and within each list the first
  // match wins, so their order in the controller is their priority.
  for (auto& t : m_built->anyStateTransitions) {
    int to = m_built->FindState(t.destination);
    if (to == m_cur.index && !t.canTransitionToSelf) continue;
    if (ok(t)) return &t;
  }
  for (auto& t : m_built->states[m_cur.index].transitions)
    if (ok(t)) return &t;
  return nullptr;
}

bool Animator::CallBehaviours(int state, int which, const StateRun& run) {
  if (state < 0 || size_t(state) >= m_behaviours.size()) return true;
  // The weak reference and the copied controller pointer are what the check after each call
  // compares with. The copy also keeps the old controller alive while its behaviours run.
  Ref<Animator> self(this);
  auto built = m_built;
  AnimatorStateInfo info = Info(run);
  std::vector<StateMachineBehaviour*> list;
  // Iterates over a copy of the pointers, since a call may rebuild m_behaviours under the loop.
  for (auto& b : m_behaviours[state]) list.push_back(b.get());
  for (StateMachineBehaviour* b : list) {
    try {
      if (which == kEnter)
        b->OnStateEnter(this, info, 0);
      else if (which == kUpdate)
        b->OnStateUpdate(this, info, 0);
      else
        b->OnStateExit(this, info, 0);
    } catch (const std::exception& e) {
      Log::Exception(std::string("state behaviour failed: ") + e.what());
    }
    // The behaviour may have destroyed this animator or swapped its controller.
    if (!self || m_built != built) return false;
  }
  return true;
}

void Animator::BeginTransition(int to, float duration, const AnimatorTransition* t) {
  // Taking a transition uses up the triggers it tests; triggers of transitions not taken stay set.
  // CrossFade passes null and uses up none.
  if (t)
    for (auto& c : t->conditions)
      for (auto& p : m_params)
        if (p.name == c.parameter && p.type == AnimatorParameterType::Trigger) p.boolValue = false;
  StateRun next{to, 0, kBeforeStart};
  if (m_next >= 0) {
    // Interrupted: the state being faded in is left at once.
    StateRun left = m_nextRun;
    m_next = -1;
    if (!CallBehaviours(left.index, kExit, left)) return;
  }
  if (duration <= 0) {
    // The old state is left before the new one is entered, so "end of strike" logic in an exit
    // runs before "start of strike" logic of the next state.
    StateRun old = m_cur;
    // The switch comes before the exit call, so game code asking for the current state in
    // OnStateExit already gets the new one, while the info passed to it describes the old.
    m_cur = next;
    if (!CallBehaviours(old.index, kExit, old)) return;
    CallBehaviours(to, kEnter, m_cur);
    return;
  }
  m_next = to;
  m_nextRun = next;
  m_transTime = 0;
  m_transDuration = duration;
  // In a fade the new state is entered at its start; the old one gets its exit call in Update,
  // when the fade is over.
  CallBehaviours(to, kEnter, m_nextRun);
}

// ---------------------------------------------------------------- events and pose

bool Animator::FireEvents(const StateRun& s) {
  if (s.index < 0) return true;
  const auto& clip = m_built->states[s.index].motion;
  if (!clip || clip->events.empty() || !(s.time > s.prevTime)) return true;
  Ref<Animator> self(this);
  auto built = m_built;
  std::vector<const AnimationEvent*> due;
  float len = clip->length;
  if (clip->loop && len > 0) {
    // Walks each round the step touches, so a long step misses none. With a one-second loop going
    // from 0.9 to 1.2, an event at 0.1 gives 0.1 in round 0, too early, and 1.1 in round 1, which
    // is due.
    for (float c = std::floor(s.prevTime / len); c <= std::floor(s.time / len); c += 1)
      for (auto& e : clip->events) {
        float t = c * len + e.time;
        if (t > s.prevTime && t <= s.time) due.push_back(&e);
      }
  } else {
    for (auto& e : clip->events)
      if (e.time > s.prevTime && e.time <= s.time) due.push_back(&e);
  }
  for (const AnimationEvent* e : due) {
    ValueList args;
    // One argument at most is passed: the string if it isn't empty, else the float if it isn't
    // zero, else the int. A method without parameters gets none.
    if (!e->stringParameter.empty())
      args.push_back(Value(e->stringParameter));
    else if (e->floatParameter != 0)
      args.push_back(Value(e->floatParameter));
    else
      args.push_back(Value(e->intParameter));
    std::vector<Ref<Component>> comps;
    // Weak references again, because a called method may remove components. The loop doesn't stop
    // at the first receiver; each component with the method is called.
    for (auto& c : gameObject()->components()) comps.emplace_back(c.get());
    bool received = false;
    for (auto& ref : comps) {
      Component* c = ref.Get();
      if (!c || !c->typeInfo()) continue;
      const MethodInfo* m = c->typeInfo()->FindMethod(e->functionName);
      if (!m) continue;
      received = true;
      c->CallMethod(e->functionName, m->arity == 0 ? ValueList{} : args);
      if (!self || m_built != built) return false;
    }
    if (!received && m_warned.insert("event:" + e->functionName).second)
      Log::Warning("AnimationEvent '" + e->functionName + "' has no receiver on \"" + gameObject()->name + "\"");
  }
  return true;
}

void Animator::Sample() {
  auto sample = [&](const StateRun& s, std::vector<SampledValue>& out) {
    out.clear();
    if (s.index < 0) return;
    const auto& clip = m_built->states[s.index].motion;
    if (!clip) return;
    float len = clip->length;
    float t = std::max(0.0f, s.time);
    // A loop wraps and other clips hold their last frame: at 2.5 s a one-second clip is sampled at
    // 0.5 or at 1.
    if (len > 0) t = clip->loop ? std::fmod(t, len) : std::min(t, len);
    m_sampler.Sample(gameObject(), *clip, t, out);
  };
  sample(m_cur, m_poseA);
  if (m_next >= 0) {
    sample(m_nextRun, m_poseB);
    // The weight is the elapsed share of the fade, for example 0.1 s of 0.4 s gives 0.25.
    ClipSampler::Apply(m_poseA, m_poseB, m_transDuration > 0 ? m_transTime / m_transDuration : 1.0f);
  } else {
    m_poseB.clear();
    ClipSampler::Apply(m_poseA, m_poseB, 0);
  }
}

// ---------------------------------------------------------------- the update

void Animator::Update(float deltaTime) {
  if (!EnsureInit() || m_cur.index < 0 || !gameObject()) return;
  Ref<Animator> self(this);
  if (m_pendingPlay) {
    m_pendingPlay = false;
    StateRun old = m_cur;
    // Play takes a normalized time, so 0.5 on a 2-second clip starts at 1 second.
    float len = ClipLength(m_pendingPlayState);
    m_cur = StateRun{m_pendingPlayState, m_pendingPlayTime * len, m_pendingPlayTime * len + kBeforeStart};
    m_next = -1;
    // If the old state's own enter is still pending it was never entered, so it gets no exit call
    // either.
    if (!m_enterPending && !CallBehaviours(old.index, kExit, old)) return;
    m_enterPending = true;
  }
  if (m_enterPending) {
    m_enterPending = false;
    if (!CallBehaviours(m_cur.index, kEnter, m_cur)) return;
  }
  float d = deltaTime * speed;
  m_cur.prevTime = m_cur.time;
  m_cur.time += d * StateSpeed(m_cur.index);
  if (m_next >= 0) {
    m_nextRun.prevTime = m_nextRun.time;
    m_nextRun.time += d * StateSpeed(m_next);
    // The fade clock follows the animator's speed but not the speed of either state.
    m_transTime += d;
  }
  if (fireEvents) {
    if (!FireEvents(m_cur)) return;
    if (m_next >= 0 && !FireEvents(m_nextRun)) return;
  }
  if (m_next >= 0 && m_transTime >= m_transDuration) {
    StateRun old = m_cur;
    // The faded-in state keeps the time it gathered during the fade instead of starting again at
    // 0.
    m_cur = m_nextRun;
    m_next = -1;
    if (!CallBehaviours(old.index, kExit, old)) return;
  }
  // The pose of this moment first: a clip that ends now shows its last frame.
  Sample();
  // Transitions are not looked for during a fade, so only CrossFade or Play can interrupt one. A
  // fade completed above can be followed by a new transition in this same update.
  if (m_next < 0)
    if (const AnimatorTransition* t = FindTransition()) {
      BeginTransition(m_built->FindState(t->destination), t->duration, t);
      if (!self) return;
    }
  if (m_cur.index < 0) return;
  // Runs after the transition check, so a state entered just now also gets its first update call
  // in this step. During a fade both states are updated, the current one first.
  if (!CallBehaviours(m_cur.index, kUpdate, m_cur)) return;
  if (m_next >= 0) CallBehaviours(m_next, kUpdate, m_nextRun);
}

}  // namespace engine
