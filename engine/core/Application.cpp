/*
 * Keeps the quit and pause flags and the callbacks that may veto a quit or hear a pause change.
 * Quitting only raises a flag, which others read through quitRequested(). Both callback lists take
 * ids from one counter, so no id occurs in both.
 */
#include "engine/core/Application.h"

#include <vector>

#include "engine/core/PlayerPrefs.h"

namespace engine {
namespace {
bool g_quit = false;
bool g_paused = false;
std::vector<std::pair<int, std::function<void(bool)>>>& PauseListeners() {
  static std::vector<std::pair<int, std::function<void(bool)>>> l;
  return l;
}
int g_nextId = 1;
std::vector<std::pair<int, std::function<bool()>>>& Handlers() {
  static std::vector<std::pair<int, std::function<bool()>>> h;
  return h;
}
}  // namespace

void Application::Quit() {
  // Works on a copy, so a handler may add or remove handlers while it runs; one removed meanwhile
  // is still asked.
  auto handlers = Handlers();
  for (auto& [id, fn] : handlers)
    if (fn && !fn()) return;
  // Reached only if no handler refused: the first false returns above, and later handlers are not
  // asked.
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

void Application::SetPaused(bool paused) {
  if (paused == g_paused) return;
  // Set before the listeners run, so isPaused() already gives them the new state.
  g_paused = paused;
  if (paused && PlayerPrefs::dirty()) PlayerPrefs::Save();
  auto listeners = PauseListeners();  // a listener may remove itself
  for (auto& [id, fn] : listeners)
    if (fn) fn(paused);
}

bool Application::isPaused() { return g_paused; }

int Application::AddPauseListener(std::function<void(bool)> listener) {
  int id = g_nextId++;
  PauseListeners().emplace_back(id, std::move(listener));
  return id;
}

void Application::RemovePauseListener(int id) {
  std::erase_if(PauseListeners(), [id](auto& p) { return p.first == id; });
}

}  // namespace engine
