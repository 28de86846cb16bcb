#pragma once
// A small map for the navigation tests: a 20 x 20 floor on the "Map" layer with a wall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Template.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"

class NavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    engine::NavMesh::RemoveAllNavMeshData();
    m_logId = engine::Log::AddListener([this](const engine::LogMessage& m) {
      if (m.type != engine::LogType::Debug) logs.push_back(m.text);
    });
  }
  void TearDown() override {
    engine::Log::RemoveListener(m_logId);
    engine::Engine::ResetForTests();
    engine::NavMesh::RemoveAllNavMeshData();
  }
  engine::BoxCollider* Box(const std::string& name, glm::vec3 pos, glm::vec3 size, const char* layer = "Map") {
    auto* go = engine::GameObject::Create(name);
    go->layer = engine::Layers::NameToLayer(layer);
    go->transform().SetPosition(pos);
    auto* b = go->AddComponent<engine::BoxCollider>();
    b->size = size;
    return b;
  }
  // Floor with its top at y = 0, a wall across the middle with a gap at x > 6.
  void BuildMap() {
    Box("floor", {0, -0.5f, 0}, {20, 1, 20});
    Box("wall", {-2, 1, 0}, {16, 2, 1});
    auto* surf = engine::GameObject::Create("NavMesh")->AddComponent<engine::NavMeshSurface>();
    (void)surf;
    Frames(1);  // the surface bakes when it starts
  }
  engine::NavMeshAgent* Agent(const std::string& name, glm::vec3 pos) {
    auto* go = engine::GameObject::Create(name);
    go->transform().SetPosition(pos);
    return go->AddComponent<engine::NavMeshAgent>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Frame(1.0f / 30);
  }
  std::vector<std::string> logs;

 private:
  int m_logId = 0;
};
