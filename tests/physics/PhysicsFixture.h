/*
 * Gives every test a freshly reset engine and collects the log while it runs. Tests build
 * colliders with Make or Box, adjust their fields afterwards, and advance time with Frames.
 */
#pragma once
// Small scene-building helpers shared by the physics tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Template.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    engine::Physics::autoSimulation = true;
    m_logId = engine::Log::AddListener([this](const engine::LogMessage& m) {
      // Everything but Debug is kept, so tests can search the messages.
      if (m.type != engine::LogType::Debug) logs.push_back(m.text);
    });
  }
  void TearDown() override {
    // The listener holds this fixture's pointer, so it must go before the fixture does; removed
    // first, it also misses whatever the reset logs.
    engine::Log::RemoveListener(m_logId);
    engine::Engine::ResetForTests();
  }
  template <class T>
  T* Make(const std::string& name, glm::vec3 pos, int layer = 0) {
    auto* go = engine::GameObject::Create(name);
    go->transform().SetPosition(pos);
    go->layer = layer;
    return go->AddComponent<T>();
  }
  engine::BoxCollider* Box(const std::string& name, glm::vec3 pos, glm::vec3 size, int layer = 0) {
    auto* b = Make<engine::BoxCollider>(name, pos, layer);
    b->size = size;
    return b;
  }
  void Frames(int n) {
    // A fixed step, independent of the clock: 60 frames are two seconds.
    for (int i = 0; i < n; ++i) engine::Engine::Frame(1.0f / 30);
  }
  std::vector<std::string> logs;

 private:
  int m_logId = 0;
};
