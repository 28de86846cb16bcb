/*
 * Provides the components and the engine setup shared by the core tests. Recorder appends its
 * hooks to one global list, Calls(), which a test reads back to check order. EngineFixture resets
 * the engine and empties that list before a test, and its Frames() drives the loop at a fixed
 * step.
 */
#pragma once
// Small components that record what the frame loop did to them.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

// The static inside an inline function gives one list for the whole program, even when several
// test sources include this header.
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

class Recorder : public engine::Component {
 public:
  // Read at the moment a hook runs, so a label changed later does not rename earlier entries. With
  // label "a", an update is logged as "a.Update".
  std::string label = "r";
  void Awake() override { Calls().push_back(label + ".Awake"); }
  void OnEnable() override { Calls().push_back(label + ".OnEnable"); }
  void Start() override { Calls().push_back(label + ".Start"); }
  void Update() override { Calls().push_back(label + ".Update"); }
  void LateUpdate() override { Calls().push_back(label + ".LateUpdate"); }
  void FixedUpdate() override { Calls().push_back(label + ".FixedUpdate"); }
  void OnDisable() override { Calls().push_back(label + ".OnDisable"); }
  void OnDestroy() override { Calls().push_back(label + ".OnDestroy"); }
  // The entry is shortened to ".Quit", so tests must not look for the full hook name.
  void OnApplicationQuit() override { Calls().push_back(label + ".Quit"); }
  void Ping() { Calls().push_back(label + ".Ping"); }
  int Add(int a, int b) { return a + b; }
};

// A component with fields of every kind the registry copies.
class Holder : public engine::Component {
 public:
  int count = 0;
  float speed = 1;
  std::string title;
  glm::vec3 offset{0};
  engine::Ref<engine::GameObject> target;
  engine::Ref<Holder> peer;
  engine::Ref<engine::Transform> anchor;
  std::vector<engine::Ref<engine::GameObject>> list;
  std::vector<int> numbers;
  // Holder is pure data and overrides no frame hook.
  bool WantsFrameCalls() const override { return false; }
};

class Counter : public engine::Component {
 public:
  // Counts both hooks, so a frame that runs Update and LateUpdate adds 2.
  long long updates = 0;
  void Update() override { ++updates; }
  void LateUpdate() override { ++updates; }
};

class Thrower : public engine::Component {
 public:
  void Update() override { throw std::runtime_error("boom"); }
};

struct EngineFixture {
  EngineFixture() {
    engine::Engine::ResetForTests();
    engine::Time::fixedDeltaTime = 1.0f / 30;  // one fixed step per test frame
    Calls().clear();
  }
  // fixedDeltaTime is global, so it is put back here for tests that do not use this fixture.
  ~EngineFixture() {
    engine::Engine::ResetForTests();
    engine::Time::fixedDeltaTime = 0.02f;
  }
  // Each frame is 1/30 s, so Frames(15) covers half a second.
  static void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) engine::Engine::Frame(1.0f / 30);
  }
};
