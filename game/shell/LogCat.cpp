/*
 * Collects log text through a listener and draws it in a scrolling box. Start adds the listener
 * and fixes the layout, Update watches the touches, OnGUI draws while m_showLog is set, and
 * OnDestroy removes the listener. The text has its own mutex because messages arrive from other
 * threads.
 */
#include "game/shell/LogCat.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/input/Input.h"
#include "engine/ui/Screen.h"

HS_REGISTER_COMPONENT(LogCat, b.Field("m_showLog", &LogCat::m_showLog));

LogCat* LogCat::Init() {
  engine::GameObject* go = engine::GameObject::Create("LogCat");
  return go->AddComponent<LogCat>();
}

void LogCat::Start() {
  // The listener may run on any thread and may outlive this component by a moment: it holds
  // the buffer, not the component.
  std::weak_ptr<Shared> weak = m_log;
  m_listener = engine::Log::AddListener([weak](const engine::LogMessage& msg) {
    // The lock keeps the buffer alive during the append; once the component has gone it yields
    // null and the message is dropped.
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->mutex);
      s->text += msg.text;
      s->text += '\n';
    }
  });
  float w = float(engine::Screen::width()), h = float(engine::Screen::height());
  // Measured once: on a screen 1000 high the area is 900, of which the scroll view takes 820 and
  // the button 80.
  m_scrollViewRect = {0, 0, w, h * 0.9f};
  m_lblStyle.textColor = {1, 1, 1, 1};
  m_lblStyle.wordWrap = true;
  m_lblStyle.fontSize = 25;
}

void LogCat::Update() {
  // A press that begins while exactly four fingers are down toggles the viewer.
  if (engine::Input::touchCount() != 4) return;
  for (const engine::Touch& t : engine::Input::touches())
    if (t.phase == engine::TouchPhase::Began) {
      m_showLog = !m_showLog;
      // Stops at the first new touch, as two in one frame would toggle twice and change nothing.
      return;
    }
}

void LogCat::OnGUI() {
  if (!m_showLog) return;
  using engine::GUILayout;
  engine::GUI::Box(m_scrollViewRect);
  GUILayout::BeginArea(m_scrollViewRect);
  // The returned position must be kept and passed in next time, or scrolling would not last.
  m_scrollViewPos = GUILayout::BeginScrollView(m_scrollViewPos, {GUILayout::Height(m_scrollViewRect.height - 80)});
  // Draws from a copy, so the mutex is not held while the label is laid out.
  GUILayout::Label(logStr(), m_lblStyle);
  GUILayout::EndScrollView();
  if (GUILayout::Button("clear", {GUILayout::Height(80)})) Clear();
  GUILayout::EndArea();
}

void LogCat::OnDestroy() {
  if (m_listener) engine::Log::RemoveListener(m_listener);
  m_listener = 0;
}

std::string LogCat::logStr() const {
  std::lock_guard lock(m_log->mutex);
  return m_log->text;
}

void LogCat::Clear() {
  std::lock_guard lock(m_log->mutex);
  m_log->text.clear();
}
