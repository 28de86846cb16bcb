/*
 * Keeps handlers per event name and calls them in the order they were added. A handler registered
 * twice is called twice, and each UnRegist takes away one entry.
 */
#include "game/shell/EventDispatcher.h"

#include <algorithm>
#include <exception>

#include "game/shell/GameLogger.h"
#include "game/shell/StackTrace.h"

EventDispatcher& EventDispatcher::instance() {
  if (!s_instance) s_instance = new EventDispatcher();  // lives for the process
  return *s_instance;
}

void EventDispatcher::Regist(const std::string& evt, const MyEventHandler& handler) {
  if (!handler) return;
  listeners[evt].push_back(handler);
}

void EventDispatcher::UnRegist(const std::string& evt, const MyEventHandler& handler) {
  if (!handler) return;
  auto it = listeners.find(evt);
  if (it == listeners.end()) return;
  auto& list = it->second;
  // Searches from the back, so the latest of several equal handlers goes first.
  for (auto r = list.rbegin(); r != list.rend(); ++r) {
    if (*r == handler) {
      // base() points one past a reverse iterator's element, hence the step: removing A from A, B,
      // A leaves A, B.
      list.erase(std::next(r).base());
      break;
    }
  }
  if (list.empty()) listeners.erase(it);
}

void EventDispatcher::DispatchEvent(const std::string& evt, const engine::ValueList& objs) {
  auto it = listeners.find(evt);
  if (it == listeners.end()) return;
  std::vector<MyEventHandler> snapshot = it->second;  // changes take effect next dispatch
  // One try covers the whole loop: if the second of three handlers throws, the third is not
  // called.
  try {
    for (auto& h : snapshot) h(objs);
  } catch (const std::exception& e) {
    GameLogger::LogError(Format(szErrorMessage, evt, e.what(), StackTrace()));
  } catch (...) {
    GameLogger::LogError(Format(szErrorMessage, evt, "unknown error", StackTrace()));
  }
}

void EventDispatcher::ClearEvents(const std::string& key) { listeners.erase(key); }
