#pragma once
// Animation clip and controller FORMATS: plain data loaded from the content.  The animation
// runtime (engine/anim) plays them; nothing here evaluates anything.
//
// Clip (".anim", JSON):
//   { "length": 1.0, "frameRate": 30, "loop": true,
//     "curves": [ { "path": "Body/Arm",                     // object path below the animated root
//                   "property": "localPosition",            // localPosition | localEulerAngles |
//                                                            // localRotation (quat x,y,z,w) | localScale |
//                                                            // active | <Component>.<field> (float)
//                   "interpolation": "linear",              // linear | step
//                   "keys": [ { "t": 0, "v": [0, 0, 0] }, { "t": 1, "v": [0, 1, 0] } ] } ],
//     "events": [ { "time": 0.4, "function": "OnHit", "int": 0, "float": 0, "string": "" } ] }
//
// Controller (".controller", JSON):
//   { "parameters": [ { "name": "Speed", "type": "float", "default": 0 } ],   // float|int|bool|trigger
//     "defaultState": "Idle",
//     "states": [ { "name": "Idle", "motion": "3D/Anims/idle.anim", "speed": 1,
//                   "speedParameter": "", "tag": "",
//                   "behaviours": [ { "type": "AttackState", "hitEffectId": 26 } ],
//                   "transitions": [ { "to": "Run", "hasExitTime": false, "exitTime": 0.9,
//                                      "duration": 0.1, "conditions": [
//                                        { "parameter": "Speed", "mode": "greater", "threshold": 0.1 } ] } ] } ],
//     "anyStateTransitions": [ <transition>, ... ] }
// Condition modes: if, ifNot, greater, less, equals, notEqual.
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Asset.h"

namespace engine {

struct Keyframe {
  float time = 0;
  glm::vec4 value{0};  // used components depend on the property (1, 3 or 4)
};

struct AnimationCurve {
  enum class Interpolation { Linear, Step };
  std::string path;
  std::string property;
  Interpolation interpolation = Interpolation::Linear;
  int components = 1;  // how many of Keyframe::value are meaningful
  std::vector<Keyframe> keys;  // sorted by time
};

struct AnimationEvent {
  float time = 0;
  std::string functionName;
  int intParameter = 0;
  float floatParameter = 0;
  std::string stringParameter;
};

class AnimationClip : public Asset {
 public:
  std::string name;
  float length = 0;
  float frameRate = 30;
  bool loop = false;
  std::vector<AnimationCurve> curves;
  std::vector<AnimationEvent> events;  // sorted by time

  static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& j, std::string* error = nullptr);
};

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
};

struct AnimatorTransition {
  std::string destination;
  std::vector<AnimatorCondition> conditions;  // all must hold
  bool hasExitTime = false;
  float exitTime = 1;     // normalised time of the source state
  float duration = 0;     // seconds of cross-fade
  bool canTransitionToSelf = false;  // any-state transitions only
};

struct AnimatorStateBehaviourData {
  std::string type;         // registered behaviour type name
  nlohmann::json fields;    // the other members of the entry, by field name
};

struct AnimatorState {
  std::string name;
  std::string motionUri;
  std::shared_ptr<AnimationClip> motion;  // resolved through AssetResolver when loaded; may be null
  float speed = 1;
  std::string speedParameter;  // multiplies speed when set
  std::string tag;
  std::vector<AnimatorStateBehaviourData> behaviours;
  std::vector<AnimatorTransition> transitions;
};

class AnimatorController : public Asset {
 public:
  std::string name;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorState> states;
  std::string defaultState;  // first state when empty
  std::vector<AnimatorTransition> anyStateTransitions;

  int FindState(const std::string& stateName) const;      // -1 when absent
  int FindParameter(const std::string& paramName) const;  // -1 when absent

  // Null (with `error`) when malformed or when a transition names an unknown state.
  static std::shared_ptr<AnimatorController> FromJson(const nlohmann::json& j, std::string* error = nullptr);
};

}  // namespace engine
