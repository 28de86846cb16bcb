#include "engine/core/FrameHooks.h"

#include <memory>
#include <vector>

namespace engine {
namespace {
struct Hook {
  int id;
  FramePhase phase;
  std::function<void()> fn;
};
// Shared so a run holds the hooks it started with while hooks add or remove others.
std::vector<std::shared_ptr<const Hook>>& Hooks() {
  static std::vector<std::shared_ptr<const Hook>> hooks;
  return hooks;
}
int g_nextId = 1;
}  // namespace

int FrameHooks::Add(FramePhase phase, std::function<void()> hook) {
  int id = g_nextId++;
  Hooks().push_back(std::make_shared<const Hook>(Hook{id, phase, std::move(hook)}));
  return id;
}

void FrameHooks::Remove(int id) {
  std::erase_if(Hooks(), [id](const std::shared_ptr<const Hook>& h) { return h->id == id; });
}

void FrameHooks::Run(FramePhase phase) {
  // A hook may add or remove hooks: the ones of this phase at the start all run.
  std::vector<std::shared_ptr<const Hook>> snapshot;
  for (const auto& h : Hooks())
    if (h->phase == phase) snapshot.push_back(h);
  for (const auto& h : snapshot) h->fn();
}

}  // namespace engine
