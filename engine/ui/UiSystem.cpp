#include "engine/ui/UiSystem.h"

#include <exception>

#include "engine/core/FrameHooks.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"

namespace engine {
namespace {
DrawList g_frame;
DrawList g_gui;  // this frame's immediate-mode items, drawn above the canvases
bool g_canvasDrawing = true;
bool g_listStale = false;
const int s_hook = FrameHooks::Add(FramePhase::PostLateUpdate, [] { UiSystem::BuildFrame(); });
}  // namespace

void UiSystem::BuildFrame() {
  (void)s_hook;
  g_frame.clear();
  g_gui.clear();
  // Layout runs every frame whether or not anyone draws: game code reads the rectangles.  The
  // draw items themselves are made only when the renderer (or a test) asks for them, so a
  // headless run never pays for text and image quads nobody sees.
  if (g_canvasDrawing)
    for (Canvas* c : Canvas::RootCanvases()) c->elements();
  GUI::BeginFrame();
  World::Get().ForEachActive([](Component* c) {
    if (!c->m_started || !c->IsAlive()) return;
    try {
      c->OnGUI();
    } catch (const std::exception& e) {
      Log::Exception("OnGUI of " + c->TypeName() + " failed: " + e.what());
    } catch (...) {
      Log::Exception("OnGUI of " + c->TypeName() + " failed");
    }
  });
  GUI::EndFrame(g_gui);
  g_listStale = true;
}

const DrawList& UiSystem::FrameDrawList() {
  if (g_listStale) {
    g_listStale = false;
    g_frame.clear();
    if (g_canvasDrawing) Canvas::BuildFrameDrawList(g_frame);
    g_frame.insert(g_frame.end(), g_gui.begin(), g_gui.end());
  }
  return g_frame;
}

void UiSystem::SetCanvasDrawing(bool on) { g_canvasDrawing = on; }

}  // namespace engine
