#include "engine/core/Application.h"

#include <vector>

namespace engine {
namespace {
bool g_quit = false;
int g_nextId = 1;
std::vector<std::pair<int, std::function<bool()>>>& Handlers() {
  static std::vector<std::pair<int, std::function<bool()>>> h;
  return h;
}
}  // namespace

void Application::Quit() {
  auto handlers = Handlers();
  for (auto& [id, fn] : handlers)
    if (fn && !fn()) return;
  g_quit = true;
}

void Application::ForceQuit() { g_quit = true; }
bool Application::quitRequested() { return g_quit; }
void Application::ResetQuit() { g_quit = false; }

int Application::AddWantsToQuit(std::function<bool()> handler) {
  int id = g_nextId++;
  Handlers().emplace_back(id, std::move(handler));
  return id;
}

void Application::RemoveWantsToQuit(int id) {
  std::erase_if(Handlers(), [id](auto& p) { return p.first == id; });
}

}  // namespace engine
