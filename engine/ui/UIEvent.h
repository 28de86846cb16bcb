#pragma once
// A list of handlers fired by a control (click, value change, end of editing).  Handlers run in
// the order they were added, over a snapshot, so a handler may add or remove handlers; one that
// fails is logged and the others still run.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

template <class... A>
class UIEvent {
 public:
  using Handler = std::function<void(A...)>;

  // Returns an id for RemoveListener.  An empty handler is kept and does nothing when fired.
  int AddListener(Handler h) {
    int id = ++m_nextId;
    m_handlers.push_back({id, std::move(h)});
    return id;
  }
  void RemoveListener(int id) {
    std::erase_if(m_handlers, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveAllListeners() { m_handlers.clear(); }
  int listenerCount() const { return static_cast<int>(m_handlers.size()); }

  void Invoke(A... args) const {
    auto snapshot = m_handlers;
    for (auto& e : snapshot) {
      if (!e.fn) continue;
      try {
        e.fn(args...);
      } catch (const std::exception& ex) {
        Log::Error(std::string("UI event handler failed: ") + ex.what());
      } catch (...) {
        Log::Error("UI event handler failed");
      }
    }
  }

 private:
  struct Entry {
    int id;
    Handler fn;
  };
  std::vector<Entry> m_handlers;
  int m_nextId = 0;
};

}  // namespace engine
