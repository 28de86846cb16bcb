#pragma once
// On-screen log viewer for developer builds: every log line from any thread, shown over the
// game when four fingers are on the screen and another press begins; a "clear" button empties it.
#include <glm/glm.hpp>
#include <memory>
#include <mutex>
#include <string>

#include "engine/assets/Sprite.h"  // engine::Rect
#include "engine/core/Component.h"
#include "engine/ui/GUI.h"

class LogCat : public engine::Component {
 public:
  // Creates the scene object "LogCat" carrying the viewer.
  static LogCat* Init();

  bool m_showLog = false;
  engine::Rect m_scrollViewRect;
  engine::GUIStyle m_lblStyle;
  glm::vec2 m_scrollViewPos{0};

  void Start() override;
  void Update() override;
  void OnGUI() override;
  void OnDestroy() override;

  // The collected text (a copy; appends from other threads are serialised).
  std::string logStr() const;
  void Clear();

 private:
  struct Shared {
    std::mutex mutex;
    std::string text;
  };
  std::shared_ptr<Shared> m_log = std::make_shared<Shared>();  // m_logStr, shared with the listener
  int m_listener = 0;
};
