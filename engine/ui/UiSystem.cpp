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
bool g_canvasDrawing = true;
const int s_hook = FrameHooks::Add(FramePhase::PostLateUpdate, [] { UiSystem::BuildFrame(); });
}  // namespace

void UiSystem::BuildFrame() {
  (void)s_hook;
  g_frame.clear();
  if (g_canvasDrawing) Canvas::BuildFrameDrawList(g_frame);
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
  GUI::EndFrame(g_frame);
}

const DrawList& UiSystem::FrameDrawList() { return g_frame; }
void UiSystem::SetCanvasDrawing(bool on) { g_canvasDrawing = on; }

}  // namespace engine
