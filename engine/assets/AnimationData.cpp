/*
 * Builds animation clips and animator controllers from parsed JSON. Each FromJson fills a new
 * object entry by entry, with small helpers that translate property names, condition modes,
 * parameter types and transitions. Helpers and checks report bad input by throwing; FromJson
 * catches that, drops the half-built object and returns null with a prefixed message. A controller
 * is checked for unknown names only after all its states are read, so transitions may point
 * forward to later states.
 */
#include "engine/assets/AnimationData.h"

#include "engine/assets/Model.h"

#include <algorithm>
#include <stdexcept>

namespace engine {
namespace {
// "x.anim" is a clip file; "x.glb#Run" the clip "Run" of a model.
std::shared_ptr<AnimationClip> ResolveClip(const std::string& uri) {
  auto hash = uri.find('#');
  if (hash == std::string::npos)
    return std::dynamic_pointer_cast<AnimationClip>(AssetResolver::Resolve(uri, typeid(AnimationClip)));
  // The cast gives null both for a null asset and for one of another type, and the controller then
  // simply keeps a state without a motion.
  auto model = std::dynamic_pointer_cast<Model>(AssetResolver::Resolve(uri.substr(0, hash), typeid(Model)));
  return model ? model->FindClip(uri.substr(hash + 1)) : nullptr;
}
}  // namespace
namespace {

// The result decides how many numbers an array key must hold, so a new vector property has to be
// added here as well as where values are written.
int ComponentsOf(const std::string& property) {
  if (property == "localPosition" || property == "localEulerAngles" || property == "localScale") return 3;
  if (property == "localRotation") return 4;
  return 1;  // active, component fields
}

// Names are matched exactly, including case. The exception for an unknown one ends up as the error
// text of the controller being loaded.
AnimatorConditionMode ModeOf(const std::string& s) {
  static const std::pair<const char*, AnimatorConditionMode> kModes[] = {
      {"if", AnimatorConditionMode::If},           {"ifNot", AnimatorConditionMode::IfNot},
      {"greater", AnimatorConditionMode::Greater}, {"less", AnimatorConditionMode::Less},
      {"equals", AnimatorConditionMode::Equals},   {"notEqual", AnimatorConditionMode::NotEqual}};
  for (auto& [name, mode] : kModes)
    if (s == name) return mode;
  throw std::runtime_error("unknown condition mode \"" + s + "\"");
}

AnimatorParameterType ParamTypeOf(const std::string& s) {
  if (s == "float") return AnimatorParameterType::Float;
  if (s == "int") return AnimatorParameterType::Int;
  if (s == "bool") return AnimatorParameterType::Bool;
  if (s == "trigger") return AnimatorParameterType::Trigger;
  throw std::runtime_error("unknown parameter type \"" + s + "\"");
}

// Only "to" is required, along with "parameter" in each condition; the rest falls back to
// defaults. The names are not checked here, because the states they refer to may not have been
// read yet.
AnimatorTransition TransitionOf(const nlohmann::json& t) {
  AnimatorTransition tr;
  tr.destination = t.at("to").get<std::string>();
  tr.hasExitTime = t.value("hasExitTime", false);
  tr.exitTime = t.value("exitTime", 1.0f);
  tr.duration = t.value("duration", 0.0f);
  tr.canTransitionToSelf = t.value("canTransitionToSelf", false);
  if (auto it = t.find("conditions"); it != t.end())
    for (auto& c : *it) {
      AnimatorCondition cond;
      cond.parameter = c.at("parameter").get<std::string>();
      cond.mode = ModeOf(c.value("mode", std::string("if")));
      cond.threshold = c.value("threshold", 0.0f);
      tr.conditions.push_back(std::move(cond));
    }
  return tr;
}

}  // namespace

// Missing optional members take defaults, while a member of the wrong type throws inside the JSON
// library and fails the whole clip. The error pointer may be null.
std::shared_ptr<AnimationClip> AnimationClip::FromJson(const nlohmann::json& j, std::string* error) {
  try {
    if (!j.is_object()) throw std::runtime_error("a clip is a JSON object");
    auto clip = std::make_shared<AnimationClip>();
    clip->frameRate = j.value("frameRate", 30.0f);
    clip->loop = j.value("loop", false);
    // Greatest key time over all curves, used as the clip length when the JSON gives none.
    float last = 0;
    if (auto it = j.find("curves"); it != j.end())
      for (auto& c : *it) {
        AnimationCurve curve;
        curve.path = c.value("path", std::string());
        curve.property = c.at("property").get<std::string>();
        curve.components = ComponentsOf(curve.property);
        std::string interp = c.value("interpolation", std::string("linear"));
        if (interp == "step") curve.interpolation = AnimationCurve::Interpolation::Step;
        else if (interp != "linear") throw std::runtime_error("unknown interpolation \"" + interp + "\"");
        for (auto& k : c.at("keys")) {
          Keyframe key;
          key.time = k.at("t").get<float>();
          const auto& v = k.at("v");
          // A bare number or boolean lands in x, the component that scalar properties are read
          // from. A key of true becomes 1, which passes the 0.5 limit when "active" is written.
          if (v.is_number() || v.is_boolean()) {
            key.value.x = v.is_boolean() ? (v.get<bool>() ? 1.0f : 0.0f) : v.get<float>();
          } else {
            // An array must match the property exactly: "localRotation" takes four numbers, and an
            // "active" key written as an array takes one.
            if (!v.is_array() || int(v.size()) != curve.components)
              throw std::runtime_error("key of " + curve.property + " needs " + std::to_string(curve.components) + " numbers");
            for (int i = 0; i < curve.components; ++i) key.value[i] = v[std::size_t(i)].get<float>();
          }
          last = std::max(last, key.time);
          curve.keys.push_back(key);
        }
        // Evaluation does a binary search over the keys and needs them in time order. The stable
        // sort keeps keys of equal time in file order.
        std::stable_sort(curve.keys.begin(), curve.keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
        clip->curves.push_back(std::move(curve));
      }
    if (auto it = j.find("events"); it != j.end())
      for (auto& e : *it) {
        AnimationEvent ev;
        ev.time = e.at("time").get<float>();
        ev.functionName = e.at("function").get<std::string>();
        ev.intParameter = e.value("int", 0);
        ev.floatParameter = e.value("float", 0.0f);
        ev.stringParameter = e.value("string", std::string());
        clip->events.push_back(std::move(ev));
      }
    std::stable_sort(clip->events.begin(), clip->events.end(), [](auto& a, auto& b) { return a.time < b.time; });
    // An explicit length wins even if keys lie beyond it. Otherwise keys at 0, 0.5 and 1.2 give
    // 1.2; event times do not count.
    clip->length = j.value("length", last);
    return clip;
  } catch (const std::exception& e) {
    if (error) *error = std::string("bad animation clip: ") + e.what();
    return nullptr;
  }
}

// Linear search that returns the first match. It also works on a half-filled controller, which
// FromJson relies on to detect duplicate names.
int AnimatorController::FindState(const std::string& stateName) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == stateName) return int(i);
  return -1;
}

int AnimatorController::FindParameter(const std::string& paramName) const {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == paramName) return int(i);
  return -1;
}

// "states" must be present, though it may be empty; parameters and any-state transitions are
// optional. Nothing is returned until all references have been checked.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(const nlohmann::json& j, std::string* error) {
  try {
    if (!j.is_object()) throw std::runtime_error("a controller is a JSON object");
    auto ctl = std::make_shared<AnimatorController>();
    if (auto it = j.find("parameters"); it != j.end())
      for (auto& p : *it) {
        AnimatorParameter par;
        par.name = p.at("name").get<std::string>();
        par.type = ParamTypeOf(p.value("type", std::string("float")));
        if (auto d = p.find("default"); d != p.end()) {
          // A boolean default sets only defaultBool. A number sets all three forms whatever the
          // declared type: 2.5 gives float 2.5, int 2 and bool true.
          if (d->is_boolean()) par.defaultBool = d->get<bool>();
          else {
            par.defaultFloat = d->get<float>();
            par.defaultInt = int(par.defaultFloat);
            par.defaultBool = par.defaultFloat != 0;
          }
        }
        ctl->parameters.push_back(std::move(par));
      }
    for (auto& s : j.at("states")) {
      AnimatorState st;
      st.name = s.at("name").get<std::string>();
      st.motionUri = s.value("motion", std::string());
      if (!st.motionUri.empty()) st.motion = ResolveClip(st.motionUri);
      st.speed = s.value("speed", 1.0f);
      st.speedParameter = s.value("speedParameter", std::string());
      st.tag = s.value("tag", std::string());
      if (auto it = s.find("behaviours"); it != s.end())
        for (auto& b : *it) {
          AnimatorStateBehaviourData bd;
          bd.type = b.at("type").get<std::string>();
          // The whole entry is copied and "type" removed from the copy, so the remaining members
          // are exactly the field values and the source JSON stays untouched.
          bd.fields = b;
          bd.fields.erase("type");
          st.behaviours.push_back(std::move(bd));
        }
      if (auto it = s.find("transitions"); it != s.end())
        for (auto& t : *it) st.transitions.push_back(TransitionOf(t));
      // The test comes before the push, so the state is compared only with earlier ones and not
      // with itself.
      if (ctl->FindState(st.name) >= 0) throw std::runtime_error("duplicate state \"" + st.name + "\"");
      ctl->states.push_back(std::move(st));
    }
    if (auto it = j.find("anyStateTransitions"); it != j.end())
      for (auto& t : *it) ctl->anyStateTransitions.push_back(TransitionOf(t));
    // When the member is absent the first state is the default. A name that is given must exist,
    // which is tested below unless there are no states at all.
    ctl->defaultState = j.value("defaultState", ctl->states.empty() ? std::string() : ctl->states.front().name);
    auto check = [&](const AnimatorTransition& t) {
      if (ctl->FindState(t.destination) < 0) throw std::runtime_error("transition to unknown state \"" + t.destination + "\"");
      for (auto& c : t.conditions)
        if (ctl->FindParameter(c.parameter) < 0) throw std::runtime_error("condition on unknown parameter \"" + c.parameter + "\"");
    };
    for (auto& st : ctl->states)
      for (auto& t : st.transitions) check(t);
    for (auto& t : ctl->anyStateTransitions) check(t);
    if (!ctl->states.empty() && ctl->FindState(ctl->defaultState) < 0)
      throw std::runtime_error("unknown default state \"" + ctl->defaultState + "\"");
    return ctl;
  } catch (const std::exception& e) {
    if (error) *error = std::string("bad animator controller: ") + e.what();
    return nullptr;
  }
}

}  // namespace engine
