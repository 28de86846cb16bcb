/*
 * Picks each screen dimension on its own: a positive override first, then the running platform,
 * then a fixed default.
 */
#include "engine/ui/Screen.h"

#include "engine/platform/Platform.h"

namespace engine {
namespace {
int g_width = 0, g_height = 0;  // 0: not overridden
}

int Screen::width() {
  if (g_width > 0) return g_width;
  if (Platform* p = Platform::Current()) return p->ScreenWidth();
  return 1920;
}

int Screen::height() {
  if (g_height > 0) return g_height;
  if (Platform* p = Platform::Current()) return p->ScreenHeight();
  return 1080;
}

void Screen::SetSize(int w, int h) {
  // Zero or less drops the override for that axis alone, so SetSize(800, 0) fixes just the width.
  g_width = w > 0 ? w : 0;
  g_height = h > 0 ? h : 0;
}

void Screen::ClearSize() { g_width = g_height = 0; }

}  // namespace engine
