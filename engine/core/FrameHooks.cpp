#include "engine/core/FrameHooks.h"

#include <vector>

namespace engine {
namespace {
struct Hook {
  int id;
  FramePhase phase;
  std::function<void()> fn;
};
std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks;
  return hooks;
}
int g_nextId = 1;
}  // namespace

int FrameHooks::Add(FramePhase phase, std::function<void()> hook) {
  int id = g_nextId++;
  Hooks().push_back({id, phase, std::move(hook)});
  return id;
}

void FrameHooks::Remove(int id) {
  std::erase_if(Hooks(), [id](const Hook& h) { return h.id == id; });
}

void FrameHooks::Run(FramePhase phase) {
  auto snapshot = Hooks();  // a hook may add or remove hooks
  for (auto& h : snapshot)
    if (h.phase == phase) h.fn();
}

}  // namespace engine
