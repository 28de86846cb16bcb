#!/bin/sh
# Runs a window test where a window can be opened: on the display there is, else under Xvfb,
# else on SDL's offscreen driver (a real GL context without any X server).
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ] || [ -n "$SDL_VIDEODRIVER" ]; then
  exec "$@"
fi
if command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" "$@"
fi
SDL_VIDEODRIVER=offscreen exec "$@"
